// grid_file.h -- the artist's text grids: 16 x 16 blocks, one character per palette entry, and their legend.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using Block = std::array<uint8_t, 256>;  // 16 rows of 16 palette indices, top row first; 0 is transparent

struct GridBlock {
    std::string where;                // "file:line" of the header, for messages
    std::vector<std::string> header;  // the header line's words after the keyword
    bool hasGrid = false;             // false for a header that stands alone (a mirror, a blank)
    Block pixels{};
};

// File syntax:
//   # comment line
//   legend C INDEX [what it is]     character C stands for palette entry INDEX (C is not '#')
//   KEYWORD words...                 starts a block; the next 16 lines are its rows, unless the block
//                                    stands alone (its next line is not a row of 16 legend characters)
std::vector<GridBlock> loadGridFile(const std::string& path, const std::string& keyword);

Block mirrorBlock(const Block& block);  // left-right mirror image
