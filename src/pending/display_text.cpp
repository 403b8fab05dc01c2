// display_text.cpp -- placeholders until the palette and picture code lands; deleted then.
#include "display/palette.h"
#include "display/pictures.h"

uint8_t Palette[768];
uint8_t pictureBuffer[PictureBufferSize];

void loadPalette(int32_t) {}
void applyPalette() {}
void blackOutDac() {}
void fadeIn() {}
void fadeOut() {}
void showPicture(int32_t, uint16_t) {}
