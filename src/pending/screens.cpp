// screens.cpp -- placeholders until the menu, intro and score screens land; deleted then.
#include "scores/game_over.h"
#include "scores/highscore_file.h"
#include "scores/highscore_screen.h"
#include "shell/intro.h"
#include "shell/title_menu.h"

void titleMenu() {}
void playIntro() {}
void gameOverScreen() {}
