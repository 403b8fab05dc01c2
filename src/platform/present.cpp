// present.cpp -- palette indexes to 32-bit pixels through a table rebuilt when the DAC changes.
#include "platform/present.h"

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
