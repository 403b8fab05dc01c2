// sprites.cpp -- the sprite sheet, its loader, and the 16 x 16 blitters that draw and erase every figure.
//
// sprites.dat, read from the current directory:
//   offset 0   1 byte              N, the number of sprites in the file (unsigned); only the first 100 are
//   read offset 1   256 x min(N, 100)   sprites 0, 1, ... in sheet order
// A sprite is 16 rows of 16 bytes, the top row first and in each row the leftmost pixel first; each byte is
// a palette index and 0 is transparent. Anything after the bytes read is ignored.
#include "display/sprites.h"

#include <cstring>

#include "display/vesa_screen.h"
#include "platform/runtime.h"
#include "platform/work_count.h"

uint8_t* SpriteSheet = nullptr;

namespace {

constexpr uint16_t SpriteBytes = 256;
constexpr uint16_t RowStep = 640 - 16;  // from the end of one block row to the start of the next

// Bit c set where column c of a sprite row is opaque (non-zero); every bit of an erased row.
uint16_t opaqueMask(const uint8_t* row) {
    if (!row) return 0xFFFF;
    uint16_t mask = 0;
    for (int column = 0; column < 16; column++)
        mask = static_cast<uint16_t>(mask | (row[column] != 0) << column);
    return mask;
}

// The one walk through a 16 x 16 block that both routines share. `source` is null for eraseCell, which
// writes 0 everywhere; otherwise its non-zero bytes are copied. Rows wholly inside the current granule
// skip the bank test; the block's first bank goes through the window function, further ones through the
// BIOS interrupt.
void writeBlock(uint16_t x, uint16_t y, const uint8_t* source) {
    uint32_t linear = linearAddress(x, y);
    uint16_t offset = windowOffset(linear);
    uint16_t bank = static_cast<uint16_t>(bankNumber(linear));
    int32_t bytesLeft = VesaScreen.granularity - offset;
    const uint16_t granuleLow = static_cast<uint16_t>(VesaScreen.granularity);
    selectBankDirect(0, bank);
    countWork(source ? WorkSpriteBlocks : WorkEraseBlocks, 1);
    for (int row = 0; row < 16; row++) {
        // Counted once per row, before the path is chosen: the tally is what the row writes.
        countBlitRow(opaqueMask(source));
        if (bytesLeft >= 16 && offset <= 65536 - 16) {
            // The row is one span of the window: copied through a pointer the compiler can keep.
            uint8_t* span = WindowA + offset;
            if (!source) {
                std::memset(span, 0, 16);
            } else {
                for (int column = 0; column < 16; column++)
                    if (source[column] != 0) span[column] = source[column];
                source += 16;
            }
            offset = static_cast<uint16_t>(offset + 16);
            bytesLeft -= 16;
        } else {
            // The row reaches the granule's end, or its offset wraps at the window's end (granules above
            // 64 KB, where the bank test below never fires): pixel by pixel.
            for (int column = 0; column < 16; column++) {
                if (bytesLeft <= 0) {
                    bytesLeft += VesaScreen.granularity;
                    bank = static_cast<uint16_t>(bank + 1);
                    // With 64 KB granules the offset has already wrapped to 0 and this takes away 0.
                    offset = static_cast<uint16_t>(offset - granuleLow);
                    selectBank(0, bank);
                }
                if (!source) {
                    writeWindow(offset, 0);
                } else if (uint8_t p = *source++; p != 0) {
                    writeWindow(offset, p);
                }
                offset = static_cast<uint16_t>(offset + 1);
                bytesLeft--;
            }
        }
        // With granules under 64 KB the offset may now point past the granule, into the rest of the window.
        offset = static_cast<uint16_t>(offset + RowStep);
        bytesLeft -= RowStep;
    }
}

}  // namespace

void takeSpriteSheet() {
    SpriteSheet = static_cast<uint8_t*>(heapAllocate(SpriteSheetBytes));
    if (!SpriteSheet) runtimeError(ErrorHeapOverflow, nullptr);
    // Cleared, so that slots a short file leaves empty draw nothing and every run is the same.
    std::memset(SpriteSheet, 0, SpriteSheetBytes);
}

void loadSprites(const char* fileName) {
    DataFile file;
    openDataFile(file, fileName, FileAccess::Read);
    uint8_t count = 0;
    readData(file, &count, 1);
    if (count > SpriteCapacity) count = SpriteCapacity;
    readData(file, SpriteSheet, static_cast<uint16_t>(count * SpriteBytes));
    closeData(file);
}

void drawSprite(uint16_t /*windowSegment: always A000h*/, uint16_t index, uint16_t x, uint16_t y) {
    // An index past the sheet would read beyond its 25,600 bytes: such a sprite draws nothing.
    if (index >= SpriteCapacity) return;
    writeBlock(x, y, SpriteSheet + static_cast<uint16_t>(index * SpriteBytes));
}

void eraseCell(uint16_t /*windowSegment: always A000h*/, uint16_t x, uint16_t y) {
    writeBlock(x, y, nullptr);
}
