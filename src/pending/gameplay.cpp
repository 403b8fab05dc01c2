// gameplay.cpp -- placeholders until the player, freak, shot, blood and status code lands; deleted then.
#include "game/blood.h"
#include "game/freaks.h"
#include "game/player.h"
#include "game/shooting.h"
#include "game/status.h"
#include "game/world.h"

void drawPlayer() {}
void readPlayerKeys() {}
void spawnFreak(int16_t) {
    GameState.freakCount = 15;
}
void updateFreaks() {}
void fireShot() {}
void resetBlood() {}
void updateBlood() {}
void updateHealthBar() {}
void updateKillCounter() {}
