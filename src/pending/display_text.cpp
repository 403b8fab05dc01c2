// display_text.cpp -- placeholders until the sprite, palette, picture and font code lands; deleted then.
#include "display/palette.h"
#include "display/pictures.h"
#include "display/sprites.h"
#include "text/font.h"

uint8_t* SpriteSheet = nullptr;
uint8_t Palette[768];
uint8_t pictureBuffer[PictureBufferSize];
Font16Record Font16;

void takeSpriteSheet() {}
void loadSprites(const char*) {}
void drawSprite(uint16_t, uint16_t, uint16_t, uint16_t) {}
void eraseCell(uint16_t, uint16_t, uint16_t) {}
void loadPalette(int32_t) {}
void applyPalette() {}
void blackOutDac() {}
void fadeIn() {}
void fadeOut() {}
void showPicture(int32_t, uint16_t) {}
void loadFont(const char*) {}
void freeFont() {}
void drawGlyph(uint16_t, uint16_t, uint8_t) {}
void drawText(uint16_t, uint16_t, const PString&, uint16_t) {}
