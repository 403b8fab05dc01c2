// present_tests.cpp -- one present's conversion: DAC components to 8-bit channels, indexes to 32-bit pixels.
#include <gtest/gtest.h>

#include <vector>

#include "platform/present.h"

namespace {

TEST(Present, ColourTableWidensEachSixBitComponentByRepeatingItsTopBits) {
    // v << 2 | v >> 4, worked out by hand: 0 -> 0, 1 -> 4, 31 -> 125, 32 -> 130, 62 -> 251, 63 -> 255.
    struct Entry {
        int index;
        uint8_t r, g, b;
        uint32_t pixel;
    };
    const Entry entries[] = {
        {0, 0, 0, 0, 0xFF000000u},    {1, 63, 63, 63, 0xFFFFFFFFu},   {2, 1, 31, 32, 0xFF047D82u},
        {128, 62, 0, 1, 0xFFFB0004u}, {254, 32, 62, 31, 0xFF82FB7Du}, {255, 0, 63, 0, 0xFF00FF00u},
    };
    std::vector<uint8_t> dac(768, 0);
    for (const Entry& e : entries) {
        dac[e.index * 3] = e.r;
        dac[e.index * 3 + 1] = e.g;
        dac[e.index * 3 + 2] = e.b;
    }
    uint32_t table[256];
    buildColourTable(dac.data(), table);
    for (const Entry& e : entries)
        EXPECT_EQ(table[e.index], e.pixel) << "entry " << e.index;
    EXPECT_EQ(table[3], 0xFF000000u);  // an entry left black
}

TEST(Present, FrameGoesThroughTheTableRowByRowAndLeavesThePitchPaddingAlone) {
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; i++)
        table[i] = 0xFF000000u | i * 0x010203u;
    std::vector<uint8_t> frame(640 * 480);
    for (size_t p = 0; p < frame.size(); p++)
        frame[p] = static_cast<uint8_t>(p * 7 + p / 640);
    constexpr size_t Pitch = 650;
    constexpr uint32_t Untouched = 0x12345678u;
    std::vector<uint32_t> pixels(Pitch * 480, Untouched);
    convertFrame(frame.data(), table, pixels.data(), Pitch);
    for (size_t y = 0; y < 480; y++) {
        for (size_t x = 0; x < 640; x++) {
            uint8_t index = frame[y * 640 + x];
            ASSERT_EQ(pixels[y * Pitch + x], 0xFF000000u | index * 0x010203u) << x << "," << y;
        }
        for (size_t x = 640; x < Pitch; x++)
            ASSERT_EQ(pixels[y * Pitch + x], Untouched) << x << "," << y;
    }
}

}  // namespace
