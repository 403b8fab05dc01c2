// replay.h -- a recording played again, by either program: read as --replay takes it, in a folder of its own.
//
// The folder is the one the caller names (ketralon-headless's --save-dir: one without save files, never
// removed), or else a fresh one, $TMPDIR/PREFIX.XXXXXX (/tmp when $TMPDIR is unset or empty), made private
// by mkdtemp and holding a locked .lock while its process lives. The recording's starting files are put
// there: written as its header gives them, removed where it says "absent". Only a folder made here is
// removed again, with all the game left in it: at the end, at a signal that ends the program
// (removeReplayFolderOnSignals), or by a later start when a kill left it behind unlocked.
#pragma once

#include <string>
#include <vector>

#include "port/session/script.h"

// The recording at `path`: its events and header. False with one line in `error` naming the file and
// line ("FILE line N: why") for a file that cannot be read, does not parse, is not a recording or names a
// starting file badly. A cut last line leaves header.warning for the caller to show (with inRecording).
bool readRecording(const std::string& path, std::vector<ScriptEvent>& events, ScriptHeader& header,
                   std::string& error);
// A script's message ("script line N: why") as one of the recording at `path` ("PATH line N: why").
std::string inRecording(const std::string& path, const std::string& message);

// The folder the replay plays in, into `folder`, with the starting files in place: `saveDir` (made when
// missing; refused when it already holds a save file, which the replay would replace) or, when it is "",
// a temporary one named PREFIX.XXXXXX. False with one line in `error`.
bool startReplayFolder(const std::string& saveDir, const char* prefix, const ScriptHeader& header,
                       std::string& folder, std::string& error);
// Removes the temporary folder startReplayFolder made, with every file in it; a folder it was given stays
// as it is. Safe to call more than once; it is also called at exit.
void removeReplayFolder();
// Removes the temporary folders of this user under $TMPDIR, of either program, that a kill no handler
// could answer left behind (SIGKILL, a power cut): ours by name, owner and lock file, and not locked.
// Called as a program starts.
void removeStaleReplayFolders();
// SIGTERM, SIGINT and SIGHUP remove the temporary folder first, then end the program as they would have
// (for a program that does not turn them into a quit of its own; one ignored stays ignored).
void removeReplayFolderOnSignals();
