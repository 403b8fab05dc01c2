// program.h -- program entry: start-up, the endless game cycle, the frame loop, shut-down.
#pragma once

// Start-up, then the game cycle; returns only through shutDown or a failure.
[[noreturn]] void programMain();
[[noreturn]] void shutDown();
// The display went away under the game (the window's X server ended): the name being typed and the
// settings are saved, `why` is the one line on stderr, and the program ends with 1, without the farewell.
// The machine calls it on its own thread, never waiting for a window that cannot answer.
[[noreturn]] void quitOnLostDisplay(const char* why);
// Before the start: removes the temporary files of saves that were cut short (a kill, a power loss).
void removeStaleSaves();
// One game: frames until health runs out or Esc is held.
void playFrames();
// The start values of every game.
void resetGameState();
// Slots 0..14 spawned in order, counted in fireRequested itself.
void spawnAllFreaks();
