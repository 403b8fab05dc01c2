// sprites_fuzz.cpp -- sprites.dat of any contents: loaded, every sprite index drawn.
#include "display/sprites.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    runWithFile("sprites.dat", data, size, [] {
        takeSpriteSheet();
        loadSprites("sprites.dat");
        for (uint16_t i = 0; i < 110; i++)
            drawSprite(i, static_cast<uint16_t>(i * 37 % 700), static_cast<uint16_t>(i * 5));
    });
    return 0;
}
