// typed_keys.h -- held keys read as typed characters of the game's own keyboard layout.
#pragma once

#include <cstdint>

extern const uint8_t ScanCharTable[256];

uint8_t readTypedKey();
