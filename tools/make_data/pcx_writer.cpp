// pcx_writer.cpp -- PCX header, line-bound run-length coding with an exact byte budget, and the palette.
//
// PCX header, 128 bytes, little-endian:
//   0 manufacturer 0Ah   1 version 5   2 encoding 1 (RLE)   3 bits per pixel 8
//   4 xmin 0  6 ymin 0  8 xmax 639  10 ymax 479 (u16 each)   12 horizontal dpi  14 vertical dpi
//   16 48-byte 16-colour palette (unused at 8 bits, zero)    64 reserved 0   65 planes 1
//   66 bytes per line 640 (u16)   68 palette info 1 = colour (u16)   70 screen width  72 screen height (u16)
//   74..127 filler, zero
// Data: per line, a byte C0h|n (n = 1..63) followed by a value codes n pixels of that value; a byte below C0h
// is one pixel of itself. Runs never cross a line, and C0h (a run of 0) is never written. After the data come
// the byte 0Ch and 256 x (red, green, blue) of 8 bits.
//
// A run of n pixels of one value can be coded in many lengths: as runs of any split, or (for values below
// C0h) as single bytes too. That freedom is what lets a picture fill an exact number of bytes with nothing
// but pixel codes, so that the archive's fixed offsets fall where the game looks for them.
#include "pcx_writer.h"

#include <algorithm>

#include "data_error.h"

namespace {

constexpr int MaxRun = 63;
constexpr uint8_t RunFlag = 0xC0;

struct Run {
    uint8_t value;
    int length;  // pixels, within one line
};

std::vector<Run> runsOf(const Pixels& pixels) {
    std::vector<Run> runs;
    for (int y = 0; y < PictureHeight; ++y) {
        const uint8_t* line = &pixels[static_cast<size_t>(y) * PictureWidth];
        for (int x = 0; x < PictureWidth;) {
            int end = x + 1;
            while (end < PictureWidth && line[end] == line[x])
                ++end;
            runs.push_back({line[x], end - x});
            x = end;
        }
    }
    return runs;
}

bool literalAllowed(uint8_t value) {
    return value < RunFlag;
}

size_t minimalSize(const Run& run) {
    const size_t full = static_cast<size_t>(run.length / MaxRun),
                 rest = static_cast<size_t>(run.length % MaxRun);
    size_t size = full * 2;
    if (rest == 1) size += literalAllowed(run.value) ? 1 : 2;
    if (rest > 1) size += 2;
    return size;
}

size_t maximalSize(const Run& run) {
    return static_cast<size_t>(run.length) * 2;
}

void putRuns(std::vector<uint8_t>& out, uint8_t value, int pixels, int runs) {
    for (int i = 0; i < runs; ++i) {
        const int length = pixels / runs + (i < pixels % runs ? 1 : 0);
        out.push_back(static_cast<uint8_t>(RunFlag | length));
        out.push_back(value);
    }
}

// Codes one run in exactly `size` bytes; the caller keeps `size` within the run's possible lengths.
void putRun(std::vector<uint8_t>& out, const Run& run, size_t size) {
    const int n = run.length;
    if (!literalAllowed(run.value)) {
        putRuns(out, run.value, n, static_cast<int>(size / 2));
        return;
    }
    // size = singles + 2 x runs, where the runs hold the pixels that are not singles.
    for (int runs = 0; 2 * static_cast<size_t>(runs) <= size; ++runs) {
        const int singles = static_cast<int>(size) - 2 * runs;
        const int inRuns = n - singles;
        if (inRuns < 0) continue;
        if (runs == 0 ? inRuns == 0 : inRuns >= runs && inRuns <= MaxRun * runs) {
            out.insert(out.end(), static_cast<size_t>(singles), run.value);
            if (runs > 0) putRuns(out, run.value, inRuns, runs);
            return;
        }
    }
    throw DataError("internal: a run of " + std::to_string(n) + " pixels cannot be coded in " +
                    std::to_string(size) + " bytes");
}

void putU16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

size_t minimalRunLengthSize(const Pixels& pixels) {
    size_t size = 0;
    for (const Run& run : runsOf(pixels))
        size += minimalSize(run);
    return size;
}

std::vector<uint8_t> writePcx(const std::string& what, const Pixels& pixels,
                              const std::array<uint8_t, 768>& palette, size_t dataSize) {
    if (pixels.size() != static_cast<size_t>(PictureWidth) * PictureHeight)
        throw DataError(what + ": a picture must be 640 x 480 pixels");
    const std::vector<Run> runs = runsOf(pixels);
    size_t minimal = 0, maximal = 0;
    for (const Run& run : runs) {
        minimal += minimalSize(run);
        maximal += maximalSize(run);
    }
    if (dataSize == 0) dataSize = minimal;
    if (minimal > dataSize)
        throw DataError(what + ": its run-length data need at least " + std::to_string(minimal) +
                        " bytes, but the archive's fixed offsets leave exactly " + std::to_string(dataSize) +
                        " (" + std::to_string(minimal - dataSize) +
                        " too many): make the picture flatter, with fewer "
                        "dithered or textured areas");
    if (maximal < dataSize)
        throw DataError(what + ": even coded at 2 bytes a pixel its data take only " +
                        std::to_string(maximal) + " bytes, fewer than the " + std::to_string(dataSize) +
                        " the archive needs");

    std::vector<uint8_t> out(PcxHeaderSize, 0);
    out[0] = 0x0A;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    putU16(out, 8, PictureWidth - 1);
    putU16(out, 10, PictureHeight - 1);
    putU16(out, 12, 72);
    putU16(out, 14, 72);
    out[65] = 1;
    putU16(out, 66, PictureWidth);
    putU16(out, 68, 1);
    putU16(out, 70, PictureWidth);
    putU16(out, 72, PictureHeight);

    // Spread the extra bytes over the picture from the top, a run at a time; values from C0h up grow only in
    // steps of two, so an odd remainder waits for a run that can take one byte.
    size_t extra = dataSize - minimal;
    for (const Run& run : runs) {
        const size_t low = minimalSize(run);
        size_t grow = std::min(extra, maximalSize(run) - low);
        if (!literalAllowed(run.value)) grow &= ~static_cast<size_t>(1);
        extra -= grow;
        putRun(out, run, low + grow);
    }
    if (extra != 0)
        throw DataError(what + ": " + std::to_string(extra) +
                        " byte of the exact size is left over, since every "
                        "remaining pixel has a value from C0h up; give the picture a pixel below C0h");
    out.push_back(0x0C);
    out.insert(out.end(), palette.begin(), palette.end());
    return out;
}
