// work_count.h -- tallies of the drawing work the game has done, kept where it is done, read by the machine.
//
// The period-cost model (machine_profile.h) turns these into the time a period PC would have spent. Each
// tally is one add per block, row, glyph or run, never a call per pixel, so that natively they cost nothing
// that matters. The work the machine does itself (bank moves, BIOS calls, DAC writes, key-handler runs) is
// counted by the emulated PC instead (backend.h).
#pragma once

#include <cstdint>

enum WorkKind : uint8_t {
    WorkSpriteBlocks,  // drawSprite: a 16 x 16 block whose 256 source bytes are each tested
    WorkEraseBlocks,   // eraseCell: a 16 x 16 block cleared
    WorkBlitBytes,     // bytes those blocks wrote through window A (opaque source bytes; all 256 of an erase)
    WorkGlyphs,        // drawGlyph: 256 pixels tested, each with its bank test
    WorkGlyphBytes,    // bytes the glyphs wrote
    WorkPicturePixels,  // showPicture: pixels decoded and written, each with its bank division
    WorkPixelWrites,    // plotPixel and clearScreen: one byte each, after a bank test
    WorkKinds
};

inline uint64_t WorkCount[WorkKinds] = {};

inline void countWork(WorkKind kind, uint32_t n) {
    WorkCount[kind] += n;
}

// The bytes one 16-byte row of a block writes: bit c of `opaqueMask` is set where column c is written.
// Counted by halves, not std::popcount, which without a POPCNT target is a library call per row.
inline uint32_t blitRowBytes(uint16_t opaqueMask) {
    uint32_t v = opaqueMask;
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0F0Fu;
    return (v + (v >> 8)) & 0x1Fu;
}

// Every blitter path (scalar, SIMD, WebAssembly) counts its rows through blitRowBytes with the mask it
// wrote by, so the tally is the same whichever path drew the row; a block may add its rows up first.
inline void countBlitRow(uint16_t opaqueMask) {
    WorkCount[WorkBlitBytes] += blitRowBytes(opaqueMask);
}
