// host.h -- the calls every host answers for the emulated PC: the window, the headless machine, the page.
//
// The PC (machine/pc/) answers the game's calls of machine.h by itself, except what only the program
// around it can answer: time, the end of a frame, a change of video mode and the last words before the
// end. Those it passes on here. Each program links exactly one host that defines them: hosts/sdl/ (the
// window), hosts/headless/ (virtual time, scripted keys, the trace) or hosts/web/ (the browser page).
//
// Threads. Every call comes on the thread that runs the game, from inside one of the game's own calls into
// the machine, one at a time. In the window that is the program's main thread; SDL has a window thread of
// its own, which only hands key bytes and quits over and paints the frames it is given, and never calls
// into the PC. The headless machine has one thread. The page runs the game on the browser's only thread:
// Asyncify turns a wait or a poll point into a return to the browser, whose key events then run on that
// same thread while the game is asleep in the call.
//
// What a wait or a poll point may do besides passing time: hand key bytes to pc::keyByte (the game's
// keyboard handler then runs at once, inside the call, as the interrupt would), look at the frame and the
// DAC to show them (never write display memory or the DAC), take up another machine profile, hold the
// game while it is paused (the time spent paused is not the game's), and end the program through
// exitProgram (a quit asked for, a script used up, a time limit). It calls nothing else of the game.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace backend {

// After a mode set: `graphics` for VBE mode 101h (display memory cleared unless the call kept it), false
// for text mode 03h. The window opens or closes here; a window that cannot be opened ends the program
// (exitProgram(1)). The other hosts ignore it.
void videoModeChanged(bool graphics);

// The run-time's Delay. The window and the page return once the modelled work since the last wait or poll
// point (period::takeWorkNs) and then `ms` have passed on the real clock; the headless machine moves its
// virtual clock on by `ms` and keeps the modelled work apart (its trace's machine time).
void wait(uint16_t ms);

// The end of a pass of a loop that spins on KeyState without a wait. Returns once the pass's modelled
// work has passed; it may wait a little for input first (how long is the host's: about 1 ms in the window,
// up to 500 ms in the page; the headless machine moves its clock on to the next scripted key, and ends
// the run when there is none) but returns without any too, and is then called again.
void poll();

// The time of day as the random generator's seed (DOS function 2Ch): the clock, or the seed a script or
// a recording gives.
uint64_t seed();

// The end of one game frame (machine.h's frameDone): the headless machine writes its trace line here and
// may end the run (--max-frames); the window writes its trace line, when it keeps one; the page counts it.
void frameDone(FrameEnd end);

// The machine's last words, from exitProgram once the exit procedure has run, before the process ends
// with `code` (or a test's ProgramExit is thrown): flush the records, close the window. It may never
// return: the headless machine ends the process with 1 when its trace cannot be written, the window with
// `code` at once when its display is gone, and the page hands the end to the browser and is never resumed.
// It must not call exitProgram.
void beforeExit(int code);

// ---- The saves' locks: one folder shared by several copies of the game ------------------------------
// Two copies of the game may use one set of save files: two programs on one system, or two tabs of one
// browser, whose files live in the browser's storage and in each tab's folder in memory. fileOpenLocked
// (machine.h) holds a file's lock from its open until its handle is closed, shared to read the table,
// alone to save a file (a save also takes it for a name that names no file yet: fileLockAbsent). Every copy
// then reads a file only as another left it after a whole save, and a save rereads the file under its lock
// (the high-score table's result is placed by the game's own rule into the table as it is then). The lock
// is made of two parts: the system's lock on the open file itself (flock, os::lockChecked), which the PC
// takes on the descriptor it opened and which ends with its close, and the host's lock of the file's name,
// taken through the two calls below. The window and the headless machine share the system's folder and
// its flock with any other program, and answer them at once; the page answers them with navigator.locks.
//
// Before fileOpenLocked opens `path` (as the PC names it on this system), and for fileLockAbsent: returns once
// this copy holds the name's lock, shared or alone (`exclusive`), and `path` in the PC's folder is the file
// as every copy sees it now (the page reloads it from the browser's storage, or removes it when storage
// has none). A copy that holds the lock already in that mode or a stronger one holds it again at once;
// one that holds it shared and asks for it alone lets go first. 0; EWOULDBLOCK when it is not held within
// `waitMs` (0: only when free at once); or the reason the file cannot be opened now (the page: EFBIG for a
// stored file larger than it reads, EIO for an entry that is no file), the lock then let go.
uint16_t lockFile(const char* path, bool exclusive, uint32_t waitMs);

// Before the PC closes one of its handles. When the file it is open on is the file a locked name names
// now (the handle fileOpenLocked gave; for a save, its new file once renamed over the name), the host
// lets go of that name's lock: the page first stores the file, saved under a lock held alone, and lets go
// once storage has it. A lock whose name names no such file at a wait or a poll point, or at the end, is
// let go there (the game keeps no locked file open across one).
void closingFile(int fd);

}  // namespace backend
