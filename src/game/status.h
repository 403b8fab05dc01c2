// status.h -- the health bar and the kill counter along the bottom edge.
#pragma once

void updateHealthBar();
void updateKillCounter();
