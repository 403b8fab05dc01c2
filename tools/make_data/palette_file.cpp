// palette_file.cpp -- reads the palette text files and answers ramp look-ups by name.
#include "palette_file.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "data_error.h"

// Turns a palette text file into 256 colours and a table of named runs of entries. loadPaletteFile
// takes the whole text from readTextFile, then parses, checks and blends it line by line; a bad
// line ends the load with a DataError that gives the path and line number. Callers then look names
// up through ramp, or take the colours as flat bytes.
std::string readTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DataError("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Steps outside the ramp give its end entries: with first 16 and count 4, at(-1) is 16 and at(9)
// is 19.
int Ramp::at(int step) const {
    if (step < 0) step = 0;
    if (step >= count) step = count - 1;
    return first + step;
}

const Ramp& PaletteFile::ramp(const std::string& name) const {
    auto found = ramps.find(name);
    if (found == ramps.end())
        throw DataError(path + ": the pictures need a colour or ramp named '" + name + "'");
    return found->second;
}

std::array<uint8_t, 768> PaletteFile::bytes() const {
    std::array<uint8_t, 768> out{};
    for (int i = 0; i < 256; ++i) {
        out[i * 3] = colours[i].r;
        out[i * 3 + 1] = colours[i].g;
        out[i * 3 + 2] = colours[i].b;
    }
    return out;
}

static uint8_t component(const std::string& where, int value) {
    if (value < 0 || value > 255) throw DataError(where + ": colour components must lie in 0..255");
    return static_cast<uint8_t>(value);
}

PaletteFile loadPaletteFile(const std::string& path) {
    PaletteFile palette;
    palette.path = path;
    std::istringstream text(readTextFile(path));
    std::string line;
    int lineNumber = 0;
    while (std::getline(text, line)) {
        ++lineNumber;
        const std::string where = path + ":" + std::to_string(lineNumber);
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);  // a comment to the line's end
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind)) continue;
        std::string name;
        int first = 0, count = 1;
        std::vector<int> rgb;
        if (kind == "ramp") {
            words >> name >> first >> count;
        } else if (kind == "colour") {
            words >> name >> first;
        } else {
            throw DataError(where + ": a palette line starts with 'ramp' or 'colour', not '" + kind + "'");
        }
        int value = 0;
        // Stops at the first word that is not a number, or at once if a field above failed to
        // read. The eof test below then tells a finished line from one with a stray word.
        while (words >> value)
            rgb.push_back(value);
        const size_t wanted = kind == "ramp" ? 6 : 3;
        if (!words.eof() || rgb.size() != wanted || name.empty())
            throw DataError(where + ": expected '" + kind +
                            (kind == "ramp" ? " NAME FIRST COUNT R G B R G B'" : " NAME INDEX R G B'"));
        if (count < 1 || first < 0 || first + count > 256)
            throw DataError(where + ": entries " + std::to_string(first) + ".." +
                            std::to_string(first + count - 1) + " do not lie within 0..255");
        if (rgb.size() == 3) rgb.insert(rgb.end(), {rgb[0], rgb[1], rgb[2]});
        for (int i = 0; i < count; ++i) {
            // Adding half the divisor rounds to the nearest integer: 0 to 10 over 4 entries gives
            // 0, 3, 7, 10. A single entry takes the first colour, which also avoids dividing by
            // zero.
            auto blend = [&](int a, int b) {
                const int mixed =
                    count == 1 ? a : (a * (count - 1 - i) + b * i + (count - 1) / 2) / (count - 1);
                return component(where, mixed);
            };
            palette.colours[first + i] = {blend(rgb[0], rgb[3]), blend(rgb[1], rgb[4]),
                                          blend(rgb[2], rgb[5])};
        }
        // Ramps and single colours share one set of names. Entries may overlap, though: a later
        // line repaints them, and the earlier name then finds the new colours.
        if (palette.ramps.count(name)) throw DataError(where + ": the name '" + name + "' is used twice");
        palette.ramps[name] = Ramp{first, count};
    }
    return palette;
}
