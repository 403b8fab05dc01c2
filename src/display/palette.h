// palette.h -- the working palette, its way to the VGA DAC, and the fades from and to black.
#pragma once

#include <cstdint>

extern uint8_t Palette[768];

void loadPalette(int32_t offset);
void applyPalette();
void blackOutDac();
void fadeIn();
void fadeOut();
// One frame of a fade, without its wait: every component sent as max(0, (value >> 2) - step).
void writeFadeFrame(int16_t step);
