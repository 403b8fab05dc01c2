// script.h -- the script language of ketralon-headless and of recordings: timed key events, snaps and ends.
//
// One event a line, `AT ACTION [ARG]`: AT is a time in ms of the game's clock (`+N` after the line before)
// or a stamp `T:N`; the actions are press, release, tap, type, byte, snap, quit and display-lost. A `seed N`
// line before the first event gives the random seed; `#` starts a comment. A recording (recorder.h) is such a
// script whose first line says so and whose comments carry its starting files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "port/session/line_limit.h"

struct ScriptEvent {
    enum class Kind : uint8_t { Key, Snap, Quit, DisplayLost };
    uint64_t timeMs = 0;
    Kind kind = Kind::Key;
    uint8_t byte = 0;
    std::string name;  // of a snap
    int line = 0;
    // A stamped line's N (`T:N`): taken at the machine call that ends at T after N others ended there;
    // -1 for a line with a plain time, taken at the first call that reaches it.
    int64_t call = -1;
};

// What a script says besides its events: a `seed` line, and for a recording its header and its end.
struct ScriptHeader {
    bool seedGiven = false;
    uint64_t seed = 0;
    bool recording = false;  // the first line is a recording's
    bool complete = false;   // `# end of recording` was seen
    std::string warning;     // one line, for a recording whose last line was cut off
    // The starting files a recording names (`# start NAME HEX` or `# start NAME absent`).
    struct StartFile {
        std::string name;
        bool present = false;
        std::vector<uint8_t> bytes;
    };
    std::vector<StartFile> startFiles;
    std::string startError;  // why a starting file's line does not parse (naming its line)
};

// The script's lines as events in the order they are taken; false with one line in `error`
// (naming the line number) for a bad line.
bool parseScript(std::string_view text, std::vector<ScriptEvent>& events, std::string& error);
bool parseScript(std::string_view text, std::vector<ScriptEvent>& events, std::string& error,
                 ScriptHeader& header);
// The whole of a script file, pipe or device; false with one line in `error` for a folder, a read error,
// a line longer than ScriptLineLimit or more than ScriptSizeLimit bytes in all.
constexpr size_t ScriptSizeLimit = size_t{64} << 20;
bool readScriptText(const std::string& path, std::string& text, std::string& error);
// Script text as a message may echo it: control characters, bytes outside ASCII and backslashes as \xNN,
// cut to a readable length.
std::string shownText(std::string_view text);
// A code point as U+ and at least four hex digits.
std::string codePointName(uint32_t codePoint);
// The key that gives a typed character, as ScanCharTable has it; 0 for none.
uint8_t scanCodeForCharacter(uint32_t codePoint);
