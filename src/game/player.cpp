// player.cpp -- the player's figure, gun tip and muzzle flash on the floor line, and the keys that move them.
#include "game/player.h"

#include "display/sprites.h"
#include "game/world.h"
#include "input/keyboard.h"

namespace {

constexpr uint16_t GunTipSprite = 13;
constexpr uint16_t MuzzleFlashSprite = 12;
constexpr int16_t RaisedAimDivisor = 35;  // aimAngle div 35 is 0 while the gun counts as level
constexpr int16_t AimStep = 4;
constexpr int16_t HighestAim = -60;
constexpr uint16_t WalkStep = 4;
constexpr uint16_t WalkCycle = 96;

// A cell's corner as the blitter takes it: 16-bit, negative values wrap (the address rule clips nothing).
uint16_t screenCoord(int value) {
    return static_cast<uint16_t>(value);
}

void takeWalkStep() {
    GameState.walkPhase = static_cast<uint16_t>(GameState.walkPhase + WalkStep);
    if (GameState.walkPhase >= WalkCycle) GameState.walkPhase = 0;
}

}  // namespace

void drawPlayer() {
    GameStateRecord& g = GameState;
    int16_t raised = static_cast<int16_t>(g.aimAngle / RaisedAimDivisor);  // truncated toward zero
    uint16_t body =
        static_cast<uint16_t>(3 * g.facingLeft + g.walkPhase / 32 + 6 * (raised < 0 ? -raised : raised));

    // The flash's cell is erased every frame, whether or not a flash was drawn there.
    eraseCell(screenCoord(g.prevPlayerX), screenCoord(g.prevPlayerY - 16));
    eraseCell(screenCoord(g.prevPlayerX + g.prevGunDX), screenCoord(g.prevPlayerY + g.prevGunDY - 16));
    eraseCell(screenCoord(g.prevPlayerX + g.prevFlashDX), screenCoord(g.prevPlayerY + g.prevFlashDY - 16));

    int16_t c = SineTable[g.aimAngle + 90];
    int16_t s = SineTable[g.aimAngle];
    // Facing left negates before the shift, so the left tip lies one further out when c is not a multiple
    // of 8.
    g.gunDX = g.facingLeft ? asr(static_cast<int16_t>(-c), 3) : asr(c, 3);
    g.gunDY = asr(s, 3);
    g.flashDX = g.facingLeft ? -7 : 7;
    g.flashDY = raised == 0 ? -1 : -5;

    drawSprite(body, screenCoord(g.playerX), screenCoord(g.playerY - 16));
    drawSprite(GunTipSprite, screenCoord(g.playerX + g.gunDX), screenCoord(g.playerY - 16 + g.gunDY));
    if (g.fireRequested == 1)
        drawSprite(MuzzleFlashSprite, screenCoord(g.playerX + g.flashDX),
                   screenCoord(g.playerY + g.flashDY - 16));

    g.prevGunDX = g.gunDX;
    g.prevGunDY = g.gunDY;
    g.prevPlayerX = g.playerX;
    g.prevPlayerY = g.playerY;
    g.prevFlashDX = g.flashDX;
    g.prevFlashDY = g.flashDY;
}

void readPlayerKeys() {
    GameStateRecord& g = GameState;
    g.fireRequested = 0;
    // Each key is tested on its own: Left and Right together both step, Left first. The player stays
    // in 63..577.
    if (keyHeld(ScanLeft) && g.playerX >= 64) {
        g.playerX--;
        g.facingLeft = 1;
        takeWalkStep();
    }
    if (keyHeld(ScanRight) && g.playerX <= 576) {
        g.playerX++;
        g.facingLeft = 0;
        takeWalkStep();
    }
    if (keyHeld(ScanUp) && g.aimAngle > HighestAim) g.aimAngle = static_cast<int16_t>(g.aimAngle - AimStep);
    if (keyHeld(ScanDown) && g.aimAngle < 0) g.aimAngle = static_cast<int16_t>(g.aimAngle + AimStep);
    if (keyHeld(ScanSpace)) g.fireRequested = 1;
}
