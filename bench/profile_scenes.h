// profile_scenes.h -- the frames the machine profiles are measured on (a quiet one and a busy one), and the
// pieces of game state the gameplay benchmarks build theirs from.
#pragma once

#include <cstring>
#include <optional>

#include "game/blood.h"
#include "game/freaks.h"
#include "game/player.h"
#include "game/shooting.h"
#include "game/status.h"
#include "game/world.h"
#include "input/keyboard.h"

namespace scenes {

inline Freak walker(int16_t pixelX, int16_t vx, int16_t hitPoints) {
    Freak f{};
    f.x = f.prevX = static_cast<int16_t>(pixelX * 32);
    f.y = f.prevY = 12800;
    f.vx = vx;
    f.vy = 10;
    f.hitPoints = hitPoints;
    f.kind = static_cast<uint8_t>(pixelX % 3);
    f.spriteBase = SpriteBaseByKind[f.kind];
    return f;
}

// Every drop slot in flight, spread over the screen, half going each way.
inline void dropsInFlight(GameStateRecord& g) {
    for (int i = 0; i < DropSlots; i++) {
        BloodDrop& d = g.drops[i];
        d.x = d.prevX = static_cast<int16_t>(600 + 97 * i);
        d.y = d.prevY = static_cast<int16_t>(4000 + 31 * i);
        d.vx = static_cast<int16_t>(i % 2 ? 150 : -150);
        d.vy = static_cast<int16_t>(i % 40 - 20);
        d.colour = 32;
    }
}

// Fifteen freaks walking on the floor, away from the player; nothing in the air, the gun not fired.
inline GameStateRecord quietGame() {
    GameStateRecord g{};
    g.playerX = g.prevPlayerX = 320;
    g.playerY = g.prevPlayerY = 400;
    g.health = g.shownHealth = 49;
    g.score = g.shownScore = 9;
    g.freakCount = FreakSlots;
    for (int16_t i = 0; i < FreakSlots; i++)
        g.freaks[i] =
            i < 8 ? walker(static_cast<int16_t>(420 + 25 * i), static_cast<int16_t>(i % 2 ? 7 : -7), 500)
                  : walker(static_cast<int16_t>(30 + 30 * (i - 8)), -5, 500);
    return g;
}

// The same with 200 drops in flight and a shot that kills the freak 100 pixels ahead (score and bar
// redrawn): the busiest kind of frame a game has.
inline GameStateRecord busyGame() {
    GameStateRecord g = quietGame();
    g.fireRequested = 1;
    g.freaks[0] = walker(420, 3, 1);
    dropsInFlight(g);
    return g;
}

// One frame in the game's order, with its wait of `delayMs`, or without one (the frame's work alone).
inline void playOneFrame(std::optional<uint16_t> delayMs) {
    drawPlayer();
    updateFreaks();
    if (GameState.health <= 0) return;
    if (GameState.fireRequested == 1) fireShot();
    updateBlood();
    updateHealthBar();
    updateKillCounter();
    if (delayMs) waitMs(*delayMs);
    readPlayerKeys();
}

}  // namespace scenes
