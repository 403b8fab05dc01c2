// palette_file.h -- 256-colour palettes read from the artist's text files under assets/palettes/.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// A named run of palette entries, darkest (or first) colour at `first`.
struct Ramp {
    int first = 0;
    int count = 1;
    int at(int step) const;  // entry `step` of the ramp, clamped to its ends
    int last() const { return first + count - 1; }
};

struct PaletteFile {
    std::string path;
    std::array<Rgb, 256> colours{};
    std::map<std::string, Ramp> ramps;  // single colours are ramps of one entry

    const Ramp& ramp(const std::string& name) const;  // DataError when the file has no such name
    int index(const std::string& name) const { return ramp(name).first; }
    // The 768 bytes of a PCX palette: red, green, blue per entry, 8 bits each.
    std::array<uint8_t, 768> bytes() const;
};

// File syntax, one entry a line; '#' starts a comment that runs to the end of the line:
//   ramp   NAME FIRST COUNT  R G B  R G B    COUNT entries blended from the first colour to the second
//   colour NAME INDEX        R G B
// Entries not named stay black. Later lines override earlier ones.
PaletteFile loadPaletteFile(const std::string& path);
