// sprite_file.h -- the sprite sheet: sprites from assets/sprites.txt, checked and laid out as sprites.dat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "grid_file.h"
#include "palette_file.h"

// The cells the game draws.
constexpr int PlayerSprites = 12;  // 0..11: right/left x level/raised x 3 walk frames
constexpr int MuzzleFlashSprite = 12;
constexpr int GunTipSprite = 13;
constexpr int FreakBases[3] = {14, 26, 36};
constexpr int FreakFrames = 9;  // 3 walking right, 3 walking left, 3 of death
constexpr int MinSprites = 45;
constexpr int MaxSprites = 100;

std::vector<Block> loadSprites(const std::string& path, const PaletteFile& gamePalette);

// sprites.dat: one byte N, then N sprites of 256 bytes.
std::vector<uint8_t> spriteFileBytes(const std::vector<Block>& sprites);

bool isDrawnSprite(int index);
