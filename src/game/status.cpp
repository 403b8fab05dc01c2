// status.cpp -- the health bar (where health is capped) and the kill counter, redrawn only on a change.
#include "game/status.h"

#include "display/sprites.h"
#include "display/vesa_screen.h"
#include "game/world.h"
#include "text/font.h"

namespace {

constexpr int16_t MaxHealth = 50;
constexpr uint16_t BarTopRow = 476;
constexpr uint16_t BarBottomRow = 479;
constexpr uint8_t BarColour = 97;
constexpr uint16_t CounterX = 576;
constexpr uint16_t CounterY = 464;
constexpr int CounterCells = 4;

// Both ends included: after a rise the column `health` is lit, after a fall it is dark.
void paintColumns(int16_t from, int16_t to, uint8_t colour) {
    for (uint16_t row = BarTopRow; row <= BarBottomRow; row++)
        for (int16_t column = from; column <= to; column++)
            plotPixel(static_cast<uint16_t>(column), row, colour);
}

}  // namespace

void updateHealthBar() {
    GameStateRecord& g = GameState;
    if (g.health > MaxHealth) g.health = MaxHealth;
    if (g.shownHealth == g.health) return;
    if (g.shownHealth < g.health) paintColumns(g.shownHealth, g.health, BarColour);
    if (g.health < g.shownHealth) paintColumns(g.health, g.shownHealth, 0);
    g.shownHealth = g.health;
}

void updateKillCounter() {
    GameStateRecord& g = GameState;
    if (g.score == g.shownScore) return;
    // A fifth digit (10,000 kills) lands past the fourth cell and is never erased.
    for (int k = 0; k < CounterCells; k++)
        eraseCell(static_cast<uint16_t>(CounterX + 16 * k), CounterY);
    drawText(CounterX, CounterY, intToText(g.score), 0);
    g.shownScore = g.score;
}
