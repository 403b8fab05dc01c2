// grid_file.cpp -- parses legend lines and 16 x 16 grids of palette characters.
#include "grid_file.h"

#include <map>
#include <sstream>

#include "data_error.h"

// Tests against the legend as read so far, so a legend line must come before the first grid that
// uses its character.
static bool isGridRow(const std::string& line, const std::map<char, int>& legend) {
    if (line.size() != 16) return false;
    for (char c : line)
        if (!legend.count(c)) return false;
    return true;
}

// Drops the carriage return of Windows line ends too. No valid row gets shorter, since legend
// characters are read with >> and so are never white space.
static std::string trimRight(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
    return line;
}

std::vector<GridBlock> loadGridFile(const std::string& path, const std::string& keyword) {
    std::vector<std::string> lines;
    {
        std::istringstream text(readTextFile(path));
        std::string line;
        while (std::getline(text, line))
            lines.push_back(trimRight(line));
    }
    std::map<char, int> legend;
    std::vector<GridBlock> blocks;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string where = path + ":" + std::to_string(i + 1);
        std::istringstream words(lines[i]);
        std::string first;
        if (!(words >> first) || first[0] == '#') continue;
        if (first == "legend") {
            std::string symbol;
            int index = -1;
            // Words after INDEX are not read, which leaves room for a description.
            if (!(words >> symbol >> index) || symbol.size() != 1 || symbol[0] == '#' || index < 0 ||
                index > 255)
                throw DataError(
                    where + ": expected 'legend C INDEX' with one character C (not '#') and INDEX 0..255");
            if (legend.count(symbol[0]))
                throw DataError(where + ": legend character '" + symbol + "' is given twice");
            legend[symbol[0]] = index;
            continue;
        }
        if (first != keyword)
            throw DataError(where + ": expected 'legend' or '" + keyword + "', not '" + first + "'");
        GridBlock block;
        block.where = where;
        for (std::string word; words >> word;)
            block.header.push_back(word);
        size_t rows = 0;
        // Stops at the first line that is no row. A '#' line inside a grid also stops it, because
        // '#' can't be in the legend.
        while (rows < 16 && i + 1 + rows < lines.size() && isGridRow(lines[i + 1 + rows], legend))
            ++rows;
        if (rows != 0 && rows != 16) {
            const std::string& bad =
                i + 1 + rows < lines.size() ? lines[i + 1 + rows] : std::string("end of file");
            throw DataError(path + ":" + std::to_string(i + 2 + rows) + ": row " + std::to_string(rows + 1) +
                            " of the grid must be 16 legend characters, not '" + bad + "'");
        }
        block.hasGrid = rows == 16;
        // at() can't throw here, as isGridRow found each character, and the legend's 0..255 check
        // makes the cast lossless.
        for (size_t y = 0; y < rows; ++y)
            for (size_t x = 0; x < 16; ++x)
                block.pixels[y * 16 + x] = static_cast<uint8_t>(legend.at(lines[i + 1 + y][x]));
        // Skips the rows just read; the loop's own ++i then steps past the header.
        i += rows;
        blocks.push_back(block);
    }
    return blocks;
}

Block mirrorBlock(const Block& block) {
    Block out{};
    // Column 0 takes column 15 of the same row, so mirroring twice restores the block.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            out[y * 16 + x] = block[y * 16 + 15 - x];
    return out;
}
