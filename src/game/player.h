// player.h -- the player's figure with its gun tip and muzzle flash, and the keys that move it.
#pragma once

void drawPlayer();
void readPlayerKeys();
