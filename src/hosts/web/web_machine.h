// web_machine.h -- the page's host beyond the backend seam: the calls the page's script makes, and what its
// files offer each other.
#pragma once

#include <cstdint>

#include "hosts/common/key_input.h"

extern "C" {
// Events of the page, queued for the core while the game sleeps (each ends the sleep, by the page's script):
// a key at its physical place (USB HID usage, as the page's table maps KeyboardEvent.code) pressed or let
// go, with the browser's auto-repeat and Alt; the page's window getting or losing the focus; the tab hidden
// or shown.
void web_key(int usage, int press, int repeat, int alt);
void web_focus(int focused);
void web_visibility(int hidden);
// The frame handed over last is on the canvas: the core may hand over another.
void web_painted();
// The bands of rows the last frame changed (the page puts those rows of the RGBA image on the canvas).
int web_band_first(int band);  // the band's first row
int web_band_end(int band);    // the row after its last
const uint8_t* web_frame_rgba();
// The game's clock (the sum of the waits it made) and the frames it played, for the tests and the figures.
double web_clock_ms();
double web_frames();
// The game's kill count, for the tests (web_probes.cpp, as the next two).
int web_score();
// The game's key-state entry for a set-1 code, for the latency figure.
int web_key_state(int code);
// The game's state as a line of the frame trace (port/trace.h) gives it, clock and frame numbers 0: for the
// test that compares it with the trace of the session's replay.
const char* web_game_state();
}

// The core over the page, started on the profile chosen (web_machine.cpp); before anything waits.
void startMachine();
// An input of the page's own controls (web_controls.cpp) for the core's next pass, as a key event is.
void queueInput(const HostInput& input);
// A frame and its DAC into the page's RGBA image, only the bands of rows that changed (web_present.cpp):
// how many bands, 0 when nothing changed.
int convertForPage(const uint8_t* frame, const uint8_t* dac, bool graphics);

// Saves: the files as the browser's storage holds them, under locks shared with the other tabs
// (web_saves.cpp; the locks are host.h's lockFile and closingFile).
void loadSaves();  // once, before the game starts: storage into the game's folder, the data files beside
// At every pass of the core and at the end: locks no handle holds are let go, the kept file stored if due.
void saveChores();
// Files of this tab's (the recordings) that go into storage under their own names with every save.
void keepWithSaves(const char* path);
void storeKeptSoon();  // the next saveChores stores it, a save or not

// The session's recording (web_session.cpp).
namespace web_session {
void start(const char* saveFolder);  // after loadSaves: the header, with the starting files there
uint64_t seed();                     // the game's random seed, in the header
void call(uint16_t ms);              // a wait of `ms`, or 0 for a poll point, begins
bool keyByte(uint8_t byte);          // the core's byte tap: recorded; true to deliver it
void gameEnded();
void end();  // at the program's end: the recording's last line, stored at the next sync
}  // namespace web_session

// A recording watched in place of the player's game (web_watch.cpp), with the browser's storage off: no
// saves are loaded or stored and no session is recorded while it is active.
namespace web_watch {
bool start(const char* path);  // before the game: the recording read, its folder made the current one
bool active();
uint64_t seed();                  // the recording's seed
void call(bool pollPoint);        // a machine call begins
bool fromKeyboard(uint8_t byte);  // the player's byte: never the game's (Esc stops)
void feed();                      // at every pass: the recorded bytes due now go to the game
void end();                       // at the program's end: the folder removed
}  // namespace web_watch
// The core's rules for watching (Space pauses, keys go on in a pause) and, while a watched recording is
// played out, the player's keys taken and the frame kept shown (web_machine.cpp).
void startWatching();
void idleWhileWatched();

// The measuring tool's run of waits instead of the game (web_measure.cpp).
bool measureWaitsRequested();
void measureWaits();
