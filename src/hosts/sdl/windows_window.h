// windows_window.h -- the window's Windows parts: the end of the session and a closed console as a quit.
#pragma once

#ifdef _WIN32
// Calls `quit` (as a SIGHUP handler is called) when the console the game was started from is closed, or
// Ctrl+Break is pressed in it, or the Windows session ends; then waits, while the game saves and ends.
void watchSessionEnd(void (*quit)(int));
#endif
