// game_over.h -- the game-over screen: the kill count, the place in the table, the name entry.
#pragma once

#include <cstdint>

#include "platform/runtime.h"

constexpr int16_t NameInputLimit = 19;

void gameOverScreen();
PString readPlayerName();
