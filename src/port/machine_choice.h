// machine_choice.h -- which period PC a real-time machine plays on: --machine, the remembered choice, F7/F8.
//
// A --machine NAME on the command line is used for that run and never saved; without one the port's config
// file's `machine = NAME` is used, and without that the 486. A choice made while playing (F7 slower, F8
// faster) is saved there, never in ketralon.dat; one made while watching a replay holds for that replay
// (the file is loaded read-only then). Portable: the window and the page share it.
#pragma once

#include <string>

#include "machine/period/machine_profiles.h"

constexpr const char* DefaultRealTimeProfile = "486";
constexpr const char* MachineConfigKey = "machine";

// The profile to start on; nullptr with `error` (one line naming the value) for an unknown --machine name.
// The config file must have been loaded; a bad value there is reported once and the default used, and
// the file gets the default at its next save.
const MachineProfile* startingMachineProfile(const std::string& optionName, std::string& error);
// One step towards the 386 or towards native; the end of the list stays where it is.
const MachineProfile& slowerMachineProfile(const MachineProfile& profile);
const MachineProfile& fasterMachineProfile(const MachineProfile& profile);
// Keeps `machine = NAME` for the next run (written at once; false when the file cannot be written).
bool rememberMachineProfile(const MachineProfile& profile);
// The window's title: "ketralon (486)", "ketralon (486, paused)".
std::string machineTitle(const MachineProfile& profile, bool paused);
