// display_fd.h -- the descriptor on which the window's events arrive.
#pragma once

struct SDL_Window;

// The X server connection of `window`; -1 where the window system gives none (then SDL is polled).
int displayConnectionFd(SDL_Window* window);
