// icon_file.h -- the desktop icon: a figure of the sprite sheet, scaled by whole multiples, as PNG files.
#pragma once

#include <string>
#include <vector>

#include "grid_file.h"
#include "palette_file.h"

// The sizes a desktop looks for in the hicolor theme; each is a whole multiple of a sprite's 16 pixels.
constexpr int IconSizes[] = {16, 32, 48, 64, 128, 256};

// Writes DIR/ketralon-N.png for every size: `sprite` in `palette`'s colours, its transparent cells clear.
void writeIcons(const std::string& directory, const Block& sprite, const PaletteFile& palette);
