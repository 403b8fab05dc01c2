// pictures.h -- the three full-screen pictures, drawn in code from the named parameters in their files.
#pragma once

#include "canvas.h"
#include "palette_file.h"

// Rows every figure of the game moves in: they erase to colour 0 there, so the backgrounds keep them dark.
constexpr int PlayBandTop = 280;
constexpr int FloorRow = 400;        // the row under the player's feet
constexpr int StatusStripTop = 460;  // health bar and kill counter sit below this row

Canvas drawIntroPicture(const PaletteFile& intro);
Canvas drawCityBackground(const PaletteFile& game);  // background 0
Canvas drawHallBackground(const PaletteFile& game);  // background 1
