// world.cpp -- the game state, the kind tables and the building of the sine table.
#include "game/world.h"

#include <cmath>

GameStateRecord GameState;
SineTableRecord SineTable;

const uint16_t SpriteBaseByKind[3] = {14, 26, 36};
const uint8_t BloodColourByKind[3] = {32, 100, 32};

void buildSineTable() {
    // The divisor is 57.3, not 180/pi: the table is what the game always played with.
    for (int i = -360; i <= 450; i++) {
        double v = std::sin(static_cast<double>(i) / 57.3) * 256.0;
        SineTable.entries[i + 360] = static_cast<int16_t>(std::round(v));  // halves away from zero
    }
}
