// freaks.h -- the fifteen enemies: spawning, falling, walking, touching the player, dying, respawning.
#pragma once

#include <cstdint>

void spawnFreak(int16_t slot);
void updateFreaks();
