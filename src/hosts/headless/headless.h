// headless.h -- the headless machine: a virtual clock, scripted key events, frame dumps and a frame trace.
//
// Virtual time starts at 0 and moves only in waits and at poll points. A second clock, machineMs in the
// trace, adds the time the work done so far would have taken on the --machine profile's period PC. A wait of
// n ms moves it by n, taking every event that falls due on the way at its own time. A poll point moves it to
// the next event and takes what is due then; with no event left the run ends (125; a replay with 0, and
// then also at a wait once its clock has passed its last event), and past --max-time too (124). What
// --record writes is stamped by the game's own clock, the waits alone, as the window's recordings are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/headless/headless_options.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "port/session/script.h"

// Sets up the machine for a run: a fresh PC with the options' video BIOS and granularity, the events,
// the clock at 0, the dump folder and the trace file. False with `error` when a file cannot be made.
bool startHeadless(const HeadlessOptions& options, std::vector<ScriptEvent> events, std::string& error);

uint64_t headlessClockMs();
// The second clock: the game's clock plus the modelled work so far, in nanoseconds.
uint64_t headlessMachineNs();
// Called at the end of every game frame, after the trace line: for checks made in the process.
void setFrameObserver(void (*observer)(FrameEnd end));
uint64_t headlessFramesDone();
// Writes NAME.png, NAME.frame and NAME.dac of the present screen into `dir`.
bool writeSnap(const std::string& dir, const std::string& name);
