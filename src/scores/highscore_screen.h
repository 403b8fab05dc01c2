// highscore_screen.h -- the high-score table on screen until Esc is held.
#pragma once

void highScoreScreen();
