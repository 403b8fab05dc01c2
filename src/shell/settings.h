// settings.h -- the delay ratio, the one setting, and its file ketralon.dat.
#pragma once

#include <cstdint>

extern int16_t delayRatio;

void loadSettings();
void saveSettings();
