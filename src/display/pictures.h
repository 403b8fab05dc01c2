// pictures.h -- the picture archive pic.dat and its run-length decoder.
#pragma once

#include <cstdint>

constexpr const char* PictureArchive = "pic.dat";
constexpr int32_t IntroPictureOffset = 0;
constexpr int32_t IntroPaletteOffset = 156278;
constexpr int32_t GamePaletteOffset = 296092;
constexpr int32_t BackgroundOffsets[2] = {157046, 296860};
constexpr int32_t PictureHeaderSize = 128;
constexpr int32_t ScreenPixels = 307200;
constexpr uint16_t PictureBufferSize = 32000;

extern uint8_t pictureBuffer[PictureBufferSize];

void showPicture(int32_t offset, uint16_t windowSegment);
