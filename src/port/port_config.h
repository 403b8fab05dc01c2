// port_config.h -- the port's own settings file, $XDG_CONFIG_HOME/ketralon/ketralon.conf, beside the game's.
//
// The game keeps its one setting in ketralon.dat, whose bytes never change here. What the port adds
// (the machine profile, fullscreen, the window's size, ...) lives in this small text file instead:
//
//   # a comment: from '#' to the end of the line, on a line of its own or after a value
//   key = value   # why
//
// Reading never stops the game: it never waits on a pipe or a device and reads only a regular file (or a
// link to one) of at most MaxConfigBytes; anything else is reported in one line, the defaults are used and
// the file is left as it is for the whole run. Unknown keys are ignored, and a value its user refuses is
// reported once on stderr and replaced by that user's default.
//
// Writing changes only the keys this copy set since it read the file: under a lock on the file, it reads
// the file again (another copy may have saved meanwhile), puts those keys' values into the lines found
// there (keeping comments, unknown keys and order; a new key is appended), and replaces the file in one
// step through a temporary file of its own beside it (the rule of the game's saves, whose leftovers from a
// save cut short are removed). A link is written through, to the file it names, which keeps its mode.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace portconfig {

// A few lines of text; a larger file is no settings file of ours.
constexpr size_t MaxConfigBytes = 64 * 1024;

// The file's path: $XDG_CONFIG_HOME/ketralon/ketralon.conf, with $HOME/.config when the variable is unset,
// empty or not absolute; "" when neither gives an absolute folder.
std::string defaultPath();

// ReadOnly: what is set holds for this run only and save writes nothing (a replay leaves the player's file
// as it is).
enum class Use { ReadAndWrite, ReadOnly };

// Reads the file at `path` (a missing file reads as empty; one refused is reported once).
void load(const std::string& path, Use use = Use::ReadAndWrite);
const std::string& path();

// The value of `key` as the file gave it (or as set since), spaces around it and its comment left out.
std::optional<std::string> get(const std::string& key);
// Reports, once per key and run, that the file's value for `key` was refused and `fallback` used.
void reportBadValue(const std::string& key, const std::string& value, const std::string& fallback);

// Sets `key` for the next save; true when that changes what the file says.
bool set(const std::string& key, const std::string& value);
// Writes what was set that the file does not say yet; its folder is made as needed. False when it cannot
// be written, said in one line on stderr once a run (and not at all for a file refused when read).
bool save();

// A value of decimal digits alone from `min` to `max` (no sign, no spaces); nullopt for anything else.
std::optional<int> wholeNumber(std::string_view text, int min, int max);

// What the file holds now, line by line (for tests).
std::vector<std::string> lines();

}  // namespace portconfig
