// font_file.h -- the 16 x 16 font: glyphs from assets/font16.txt, checked and laid out as font16.dat.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "grid_file.h"
#include "palette_file.h"

struct FontData {
    std::vector<Block> glyphs;       // glyph 0 is the letter A
    std::array<uint8_t, 256> map{};  // glyph index per code page 437 character code
};

// Reads the font source and checks every rule the game relies on; a broken rule is a DataError.
FontData loadFont(const std::string& path, const PaletteFile& gamePalette);

// font16.dat: u16 glyph count (little-endian), the 256-byte map, then 256 bytes per glyph.
std::vector<uint8_t> fontFileBytes(const FontData& font);

// The characters every text of the game and every typed character need a glyph for.
const std::string& requiredFontCharacters();
