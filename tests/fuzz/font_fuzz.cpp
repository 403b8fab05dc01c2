// font_fuzz.cpp -- font16.dat of any contents: loaded, every character drawn, released.
#include "fuzz_support.h"
#include "text/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    runWithFile("font16.dat", data, size, [] {
        loadFont("font16.dat");
        for (int c = 0; c < 256; c++)
            drawGlyph(static_cast<uint16_t>(c * 16 % 640), static_cast<uint16_t>(c / 40 * 16),
                      static_cast<uint8_t>(c));
        freeFont();
    });
    return 0;
}
