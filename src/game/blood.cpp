// blood.cpp -- the ring of 200 one-pixel drops: gravity, the screen's sides, top and floor, and their pixels.
#include "game/blood.h"

#include "display/vesa_screen.h"
#include "game/world.h"

namespace {

// A drop on the floor row lies still whatever its vy (any vy >= 1 is clamped back to the row), so its vy
// stops growing here: 12799 + 256 cannot wrap, where a vy left to grow for ever would.
constexpr int16_t RestingFallSpeed = 256;

void moveDrop(BloodDrop& d) {
    plotPixel(static_cast<uint16_t>(toPixel(d.prevX)), static_cast<uint16_t>(toPixel(d.prevY)), 0);
    if (d.y < FloorRowY || d.vy < RestingFallSpeed) d.vy++;
    d.x = static_cast<int16_t>(d.x + d.vx);
    d.y = static_cast<int16_t>(d.y + d.vy);
    // A drop that lands keeps falling in place: it stays on the floor row, never beyond it.
    if (d.y >= FloorRowY) {
        d.y = FloorRowY;
        d.vx = 0;
    }
    if (d.x <= 0) {
        d.x = 0;
        d.vx = 0;
    }
    if (d.x >= RightEdgeX) {
        d.x = RightEdgeX;
        d.vx = 0;
    }
    if (d.y <= 0) {
        d.y = 0;
        d.vy = 0;
    }
    plotPixel(static_cast<uint16_t>(toPixel(d.x)), static_cast<uint16_t>(toPixel(d.y)), d.colour);
    d.prevX = d.x;
    d.prevY = d.y;
}

}  // namespace

void resetBlood() {
    // prevX and prevY are kept: the first update of a game erases the last game's drops there.
    for (BloodDrop& d : GameState.drops) {
        d.x = 0;
        d.y = FloorRowY;
        d.vx = 0;
        d.vy = 0;
        d.colour = 0;
    }
}

void updateBlood() {
    for (BloodDrop& d : GameState.drops)
        moveDrop(d);
}
