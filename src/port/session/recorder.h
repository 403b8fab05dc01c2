// recorder.h -- a session written down as it is played: the game's clock, stamped key bytes, how it ended.
//
// A recording is a script of ketralon-headless, so that `--script` plays it and a person can read it:
//
//   # ketralon recording                        the first line, exactly
//   # game 1.0, port 1.0.0                      versions, the date, the machine profile: comments only
//   # recorded 2026-12-23T20:00:00Z
//   # start highscor.dat 0a1b2c...|absent       the files the session started from, in hex; not-readable
//   # start ketralon.dat 0300|absent             for a pipe, a device, a folder or a failed read, too-large
//                                               past StartingFileLimit (such a recording cannot be
//                                               replayed exactly, and a comment line says so)
//   seed 1234567890                             the random seed, before any event
//   16000:0 byte 0x05                           a key byte the game took, stamped T:N
//   16050:3 byte 0x85
//   92345:0 quit                                the window closed or a signal came (or display-lost)
//   # end of recording                          written at every end of the program
//
// T is the game's clock: the sum of the game's own waits (no modelled work, no pauses), read after the
// machine call that took the byte (for a wait, at its end). N counts the earlier machine calls that ended
// at that same clock: every wait, a 0 ms wait too, and every poll point. The headless machine takes the
// line at exactly that call. Lines are flushed as they are made, so a kill loses at most the last one; an
// output that refuses a line is told once and then left alone while the game goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "port/session/game_clock.h"
#include "port/session/line_limit.h"

constexpr const char* RecordingFirstLine = "# ketralon recording";
constexpr const char* RecordingEndLine = "# end of recording";
// What the window says when its display goes away; a replay of `display-lost` says the same.
constexpr const char* LostDisplayLine = "ketralon: the connection to the display was lost; settings saved";
// In a `# start` line in place of the hex: a file that was there but could not be kept. A reader that
// knows neither word finds bytes that do not parse and refuses the recording.
constexpr const char* StartNotReadable = "not-readable";
constexpr const char* StartTooLarge = "too-large";

struct RecordingHeader {
    uint64_t seed = 0;
    std::string machine;  // the machine profile's name, "" for none
    std::string folder;   // where the game's files are, to read their starting bytes ("" for here)
};

namespace recorder {

// Opens one more file the session goes to; with `lock` (the game's own last-session file), a file another
// copy holds is left alone (false, nothing written), and so is anything but a regular file, without waiting
// for a pipe's reader. False with `error` when the file cannot be made.
bool addOutput(const std::string& path, bool lock, std::string& error);
// The first of `files` that `path` names too, links followed: the same device and inode, or for a file not
// made yet the same name in the same folder. "" when none is.
std::string sameFileAs(const std::string& path, const std::vector<std::string>& files);
// The line that refuses `path` as a recording's file when it is one of `gameFiles` (sameFileAs); "" when
// it is none of them.
std::string refusedOutput(const std::string& path, const std::vector<std::string>& gameFiles);
// What the line that tells of an output that cannot be written starts with: the program's name.
void setMessagePrefix(const std::string& prefix);
// A line could not be written to some output (told on standard error when it happened): the program's
// exit status is to say so.
bool failed();
bool recording();
// Writes the header to every output: the first line, versions, date, starting files, the seed.
void writeHeader(const RecordingHeader& header);
// The machine call starting now: a wait of `ms`, or 0 for a poll point. Stamps its key bytes.
void call(uint16_t ms);
// The machine call that ended now at `ms` of the game's clock, the `n`th to end there: for the headless
// machine, which keeps that clock itself beside its virtual one (which also moves at poll points).
void callEnded(uint64_t ms, uint64_t n);
const GameClock& clock();
void keyByte(uint8_t byte);
void quit();
void displayLost();
// The last line; closes the outputs. Safe to call more than once.
void finish();

}  // namespace recorder
