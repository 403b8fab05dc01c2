// pcx_writer.h -- writes a 640 x 480 256-colour PCX file whose length is fixed in advance.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

constexpr int PictureWidth = 640;
constexpr int PictureHeight = 480;
constexpr size_t PcxHeaderSize = 128;
constexpr size_t PcxPaletteTrailerSize = 1 + 768;  // the 0Ch marker and the palette

using Pixels = std::vector<uint8_t>;  // PictureWidth x PictureHeight palette indices, row by row

// The fewest bytes of run-length data the picture can be coded in.
size_t minimalRunLengthSize(const Pixels& pixels);

// The whole PCX file. With `dataSize` 0 the data are coded as tightly as possible; otherwise they are coded
// in exactly `dataSize` bytes, by the choice of codings alone, or a DataError naming `what` is thrown.
std::vector<uint8_t> writePcx(const std::string& what, const Pixels& pixels,
                              const std::array<uint8_t, 768>& palette, size_t dataSize);
