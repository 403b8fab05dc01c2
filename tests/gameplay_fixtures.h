// gameplay_fixtures.h -- what the gameplay tests share: a fresh game on a fresh screen, freaks placed by
// hand.
#pragma once

#include <cmath>
#include <cstring>

#include "display/sprites.h"
#include "game/world.h"
#include "input/keyboard.h"
#include "platform/runtime.h"
#include "shell/program.h"
#include "support.h"
#include "text/font.h"

// As at start-up, a sprite sheet and a font in place before anything is drawn: the sheet as taken (all
// clear) and a font of one blank glyph, so figures and digits draw nothing.
inline void sheetAndBlankFont() {
    takeSpriteSheet();
    Font16 = Font16Record{};
    Font16.glyphCount = 1;
    Font16.glyphBlock = allocateParagraphs(16);
    std::memset(Font16.glyphBlock, 0, 256);
    Font16.fontLoaded = 1;
}

// Mode 101h set, the sine table built, the game state as a new game's before its freaks come, no key held.
inline void freshGame() {
    freshScreen();
    sheetAndBlankFont();
    buildSineTable();
    GameState = GameStateRecord{};
    resetGameState();
    std::memset(KeyState, 0, sizeof KeyState);
    seedRandom(1);
}

// A living freak of kind 0 standing at (x, y) in world units, last drawn there.
inline Freak freakAt(int16_t x, int16_t y, int16_t hitPoints = 1, int16_t vx = 1) {
    Freak f{};
    f.prevX = x;
    f.prevY = y;
    f.x = x;
    f.y = y;
    f.vy = 10;
    f.spriteBase = 14;
    f.vx = vx;
    f.hitPoints = hitPoints;
    return f;
}

// Only the given freaks are in play, in slots 0, 1, ...
inline void onlyFreaks(std::initializer_list<Freak> freaks) {
    int16_t n = 0;
    for (const Freak& f : freaks)
        GameState.freaks[n++] = f;
    GameState.freakCount = n;
}

// 256 sin(degrees / 57.3), halves away from zero: the sine table's rule, computed here on its own.
inline int sineOf(int degrees) {
    double v = std::sin(degrees / 57.3) * 256.0;
    return v >= 0 ? static_cast<int>(std::floor(v + 0.5)) : -static_cast<int>(std::floor(-v + 0.5));
}
// Division by 2^n rounded toward minus infinity.
inline int floorShift(int v, int n) {
    return static_cast<int>(std::floor(v / std::pow(2.0, n)));
}
