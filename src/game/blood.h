// blood.h -- the ring of 200 one-pixel blood drops.
#pragma once

void resetBlood();
void updateBlood();
