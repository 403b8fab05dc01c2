// pictures_fuzz.cpp -- pic.dat of any contents, through both palettes and all three pictures.
#include "display/palette.h"
#include "display/pictures.h"
#include "fuzz_support.h"

namespace {
const uint8_t* input;
size_t inputSize;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    input = data;
    inputSize = size;
    // The first byte picks the entry, so that short inputs reach every offset's failure path.
    runWithFile("pic.dat", data, size, [] {
        switch (inputSize ? input[0] % 5 : 0) {
            case 0:
                showPicture(IntroPictureOffset, 0xA000);
                break;
            case 1:
                loadPalette(IntroPaletteOffset);
                break;
            case 2:
                showPicture(BackgroundOffsets[0], 0xA000);
                break;
            case 3:
                loadPalette(GamePaletteOffset);
                break;
            default:
                showPicture(BackgroundOffsets[1], 0xA000);
                break;
        }
        applyPalette();
    });
    return 0;
}
