// title_menu.h -- the screen between games: the choices, the delay ratio, a background to start on.
#pragma once

void titleMenu();
