// present.cpp -- palette indexes to 32-bit pixels through a table rebuilt when the DAC changes.
#include "platform/present.h"

#include <cstring>
#include <vector>

#include "platform/backend.h"

void buildColourTable(const uint8_t* dac, uint32_t (&table)[256]) {
    for (size_t i = 0; i < 256; i++) {
        const uint8_t* c = dac + i * 3;
        table[i] = 0xFF000000u | uint32_t{pc::dacTo8Bit(c[0])} << 16 | uint32_t{pc::dacTo8Bit(c[1])} << 8 |
                   pc::dacTo8Bit(c[2]);
    }
}

void convertFrame(const uint8_t* frame, const uint32_t (&table)[256], uint32_t* pixels, size_t pitchPixels) {
    for (size_t y = 0; y < 480; y++) {
        const uint8_t* in = frame + y * 640;
        uint32_t* out = pixels + y * pitchPixels;
        for (size_t x = 0; x < 640; x++)
            out[x] = table[in[x]];
    }
}

void scaleImage(const uint32_t* image, uint32_t* pixels, size_t pitchPixels, int w, int h) {
    if (w <= 0 || h <= 0) return;
    std::vector<uint16_t> column(static_cast<size_t>(w));
    for (int x = 0; x < w; x++)
        column[x] = static_cast<uint16_t>(static_cast<int64_t>(x) * 640 / w);
    int lastRow = -1;
    for (int y = 0; y < h; y++) {
        uint32_t* out = pixels + static_cast<size_t>(y) * pitchPixels;
        int row = static_cast<int>(static_cast<int64_t>(y) * 480 / h);
        if (row == lastRow) {
            // A row that repeats the one above is a copy of it.
            std::memcpy(out, out - pitchPixels, static_cast<size_t>(w) * sizeof(uint32_t));
            continue;
        }
        lastRow = row;
        const uint32_t* in = image + static_cast<size_t>(row) * 640;
        for (int x = 0; x < w; x++)
            out[x] = in[column[x]];
    }
}
