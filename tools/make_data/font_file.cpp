// font_file.cpp -- builds and checks the font: one block per glyph, each header naming the characters it
// draws.
//
// font16.dat:
//   0    u16  N, the number of glyphs (1..255), least significant byte first
//   2    256  glyph index for each character code (code page 437); 0 means "no glyph" except for A and a
//   258  N x 256 glyphs, 16 rows of 16 palette indices, top row first; 0 is transparent
#include "font_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "data_error.h"

namespace {

constexpr int Backspace = 8;
constexpr int Enter = 13;
constexpr int MaxGlyphs = 255;

// A header word is one character, or 0xNN for a character that is awkward to type.
int characterCode(const GridBlock& block, const std::string& word) {
    if (word.size() == 1) return static_cast<unsigned char>(word[0]);
    if (word.size() == 4 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X') && std::isxdigit(word[2]) &&
        std::isxdigit(word[3]))
        return std::stoi(word.substr(2), nullptr, 16);
    throw DataError(block.where + ": '" + word + "' is neither one character nor a code written 0xNN");
}

std::string describe(int code) {
    char text[32];
    if (code > 32 && code < 127)
        std::snprintf(text, sizeof text, "'%c' (%02Xh)", code, code);
    else
        std::snprintf(text, sizeof text, "%02Xh", code);
    return text;
}

bool isBlank(const Block& block) {
    for (uint8_t p : block)
        if (p != 0) return false;
    return true;
}

}  // namespace

const std::string& requiredFontCharacters() {
    static const std::string required = [] {
        std::string s = "abcdefghijklmnopqrstuvwxyz0123456789 .*()/:!?,-#";
        s += static_cast<char>(0x86);  // a with ring above
        s += static_cast<char>(0x84);  // a with diaeresis
        s += static_cast<char>(0x94);  // o with diaeresis
        return s;
    }();
    return required;
}

FontData loadFont(const std::string& path, const PaletteFile& gamePalette) {
    const std::vector<GridBlock> blocks = loadGridFile(path, "glyph");
    std::map<int, std::string> assignedAt;  // character code -> where its glyph is
    std::vector<std::pair<Block, std::vector<int>>> glyphs;
    for (const GridBlock& block : blocks) {
        if (!block.hasGrid) throw DataError(block.where + ": a glyph needs 16 rows of 16 legend characters");
        if (block.header.empty())
            throw DataError(block.where + ": a glyph must name the characters it draws");
        std::vector<int> codes;
        for (const std::string& word : block.header) {
            int code = characterCode(block, word);
            if (code == Backspace || code == Enter)
                throw DataError(block.where +
                                ": characters 08h and 0Dh must keep map entry 0, since the name entry "
                                "takes every character with a glyph as typed text");
            codes.push_back(code);
            if (code >= 'a' && code <= 'z')
                codes.push_back(code - 'a' + 'A');  // upper case draws as lower case
        }
        for (int code : codes) {
            if (assignedAt.count(code))
                throw DataError(block.where + ": character " + describe(code) + " already has a glyph at " +
                                assignedAt[code]);
            assignedAt[code] = block.where;
        }
        const bool isSpace = codes.size() == 1 && codes[0] == ' ';
        if (isSpace != isBlank(block.pixels))
            throw DataError(block.where +
                            (isSpace ? ": the space glyph must be blank" : ": the glyph is blank"));
        for (uint8_t p : block.pixels)
            if (p != 0 && gamePalette.colours[p] == Rgb{})
                throw DataError(block.where + ": the glyph uses palette entry " + std::to_string(p) +
                                ", which the game palette leaves black");
        glyphs.push_back({block.pixels, codes});
    }

    FontData font;
    // Glyph 0 must be the letter A: a map entry of 0 means "no glyph" for every other character.
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const auto& codes = glyphs[i].second;
        if (std::find(codes.begin(), codes.end(), 'a') != codes.end()) {
            std::rotate(glyphs.begin(), glyphs.begin() + static_cast<long>(i),
                        glyphs.begin() + static_cast<long>(i) + 1);
            break;
        }
    }
    if (glyphs.empty() ||
        glyphs[0].second.end() == std::find(glyphs[0].second.begin(), glyphs[0].second.end(), 'a'))
        throw DataError(path + ": the font needs a glyph for the letter a, which becomes glyph 0");
    if (glyphs[0].second.size() != 2)
        throw DataError(path + ": glyph 0 (the letter a) must draw only a and A");
    if (glyphs.size() > MaxGlyphs)
        throw DataError(path + ": " + std::to_string(glyphs.size()) +
                        " glyphs, but a font holds at most 255");
    for (size_t g = 0; g < glyphs.size(); ++g) {
        font.glyphs.push_back(glyphs[g].first);
        for (int code : glyphs[g].second)
            font.map[static_cast<size_t>(code)] = static_cast<uint8_t>(g);
    }
    for (char c : requiredFontCharacters()) {
        const int code = static_cast<unsigned char>(c);
        if (code != 'a' && font.map[static_cast<size_t>(code)] == 0)
            throw DataError(path + ": character " + describe(code) +
                            " needs a glyph (the game's texts or the "
                            "name entry use it)");
    }
    return font;
}

std::vector<uint8_t> fontFileBytes(const FontData& font) {
    // The file's size is known from the start: the count, the map, the glyphs. Laid out in place, it needs
    // no growing (whose reallocation GCC 12 at -O3 wrongly reports as out of bounds).
    const size_t n = font.glyphs.size();
    std::vector<uint8_t> out(2 + font.map.size() + n * sizeof(Block));
    out[0] = static_cast<uint8_t>(n & 0xFF);
    out[1] = static_cast<uint8_t>(n >> 8);
    auto at = std::copy(font.map.begin(), font.map.end(), out.begin() + 2);
    for (const Block& glyph : font.glyphs)
        at = std::copy(glyph.begin(), glyph.end(), at);
    return out;
}
