// session.h -- the window game's session around its machine: the recording, the trace, and watching a
// recording again in place of the player's keys.
#pragma once

#include <cstdint>
#include <string>

#include "machine/machine.h"
#include "hosts/sdl/window_options.h"
#include "port/file_places.h"

// Before the game starts, on the machine profile `machineName`, with the game's files in `places`: opens
// the trace, or for --replay reads the recording and makes the temporary folder it plays in. A --record
// naming one of the game's files is refused before anything is written. On failure one line in `error` and
// the exit code (64 for a bad replay file or option).
bool startSession(const WindowOptions& options, const char* machineName, const Places& places,
                  std::string& error, int& exitCode);
// Once the window machine has started (a start without a display leaves the last session as it was): opens
// the recordings, --record's and last-session.replay in the save folder, and writes their header. Without
// the data files the game is about to end: no last session is kept, nor one that is one of the game's
// files. False with one line in `error` when --record's file cannot be written.
bool startRecording(std::string& error);
// The folder the game's save files are in for this session: `saveFolder`, or a replay's own.
const std::string& sessionSaveFolder();

namespace session {

uint64_t seed();
bool replaying();
// A machine call begins: a wait of `ms`, or 0 for a poll point.
void call(uint16_t ms, bool pollPoint);
// A byte from the keyboard. False when it is not the game's (while watching: Esc, Space and the rest).
bool fromKeyboard(uint8_t byte);
// While watching: the recorded events due at this call, each handed to `give` (bytes) or acted on. While
// paused, holds the call here, calling `idle` to keep the window going.
void feed(void (*give)(uint8_t byte), void (*idle)());
// The window was closed or a signal came: true when the game is to shut down (false: watching stops).
bool quit();
// The display went away: recorded before the game quits for it.
void displayLost();
// The end of a game frame: its trace line. A trace that cannot be written is told in one line on stderr
// and stops there.
void frameDone(FrameEnd end);
// Every end of the program: the recording's last line, the trace closed, the temporary folder removed.
void end();
// The trace or a recording could not be written in full: the program ends with 1 whatever the game's own
// end, as the headless machine does.
bool failed();

}  // namespace session
