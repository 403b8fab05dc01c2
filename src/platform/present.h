// present.h -- the visible frame through the DAC as 32-bit pixels: the work of one present of the window.
#pragma once

#include <cstddef>
#include <cstdint>

// The 256 DAC entries (768 six-bit components) as 0xFFRRGGBB, each component v shown as v << 2 | v >> 4.
void buildColourTable(const uint8_t* dac, uint32_t (&table)[256]);
// The 640 x 480 frame of palette indexes into `pixels`, rows `pitchPixels` apart.
void convertFrame(const uint8_t* frame, const uint32_t (&table)[256], uint32_t* pixels, size_t pitchPixels);
// The 640 x 480 pixels `image` (rows 640 apart) into a w x h rectangle of `pixels` (rows `pitchPixels`
// apart), nearest-neighbour: at a whole multiple every pixel becomes a square block.
void scaleImage(const uint32_t* image, uint32_t* pixels, size_t pitchPixels, int w, int h);
