// sprite_file.cpp -- builds and checks the sprite sheet; left-facing frames may be mirrors of right-facing
// ones.
//
// sprites.dat:
//   0  u8   N, the number of sprites (the game reads at most 100)
//   1  N x 256 sprites, 16 rows of 16 palette indices, top row first; 0 is transparent
// Each figure stands on the bottom-left corner of its cell, so its feet are on the bottom row.
#include "sprite_file.h"

#include <map>

#include "data_error.h"

namespace {

// Turns the sprite text file into a gapless list of 16 x 16 blocks and packs that list into the
// bytes of sprites.dat. loadSprites works in two passes: the first records each header by index,
// the second resolves mirrors and checks the resulting pixels. The split lets a mirror name a
// sprite that comes later in the file. Any broken rule ends the load with a DataError, so
// spriteFileBytes can rely on the count fitting its single byte when given that list.
int parseIndex(const GridBlock& block, const std::string& word) {
    try {
        size_t used = 0;
        const int value = std::stoi(word, &used);
        // stoi accepts leading digits and ignores the rest, so the used length is compared to
        // refuse words like '12x'. Words it cannot convert throw, and end in the same error as
        // indices out of range.
        if (used == word.size() && value >= 0 && value < MaxSprites) return value;
    } catch (const std::exception&) {
    }
    throw DataError(block.where + ": '" + word + "' is not a sprite index 0..99");
}

bool standsOnBottomRow(const Block& sprite) {
    for (int x = 0; x < 16; ++x)
        if (sprite[15 * 16 + x] != 0) return true;
    return false;
}

bool isEmpty(const Block& sprite) {
    for (uint8_t p : sprite)
        if (p != 0) return false;
    return true;
}

}  // namespace

// True for 0..13 and for the nine frames from each base: 14..22, 26..34 and 36..44. The gaps
// 23..25 and 35, and everything from 45 up, may therefore be blank.
bool isDrawnSprite(int index) {
    if (index < GunTipSprite + 1) return true;
    for (int base : FreakBases)
        if (index >= base && index < base + FreakFrames) return true;
    return false;
}

std::vector<Block> loadSprites(const std::string& path, const PaletteFile& gamePalette) {
    struct Entry {
        const GridBlock* block;
        int mirrorOf = -1;
    };
    // The entries keep pointers into this vector, so it must stay alive and unchanged until the
    // second pass is done.
    const std::vector<GridBlock> blocks = loadGridFile(path, "sprite");
    std::map<int, Entry> entries;
    for (const GridBlock& block : blocks) {
        if (block.header.empty()) throw DataError(block.where + ": a sprite header needs its index");
        const int index = parseIndex(block, block.header[0]);
        if (entries.count(index))
            throw DataError(block.where + ": sprite " + std::to_string(index) + " is given twice");
        Entry entry{&block};
        const bool mirror = block.header.size() >= 2 && block.header[1] == "mirror";
        const bool blank = block.header.size() >= 2 && block.header[1] == "blank";
        if (mirror) {
            if (block.header.size() < 3)
                throw DataError(block.where + ": 'mirror' needs the index it mirrors");
            entry.mirrorOf = parseIndex(block, block.header[2]);
        }
        // Equal values are the two bad cases: a mirror or blank that brings a grid, and an
        // ordinary sprite without one.
        if ((mirror || blank) == block.hasGrid)
            throw DataError(block.where + (block.hasGrid
                                               ? ": a mirrored or blank sprite takes no grid"
                                               : ": the sprite needs 16 rows of 16 legend characters"));
        entries[index] = entry;
    }
    if (entries.empty()) throw DataError(path + ": no sprites");
    // The map is sorted, so its last key is the highest index. Indices stop at 99, which keeps the
    // count at 100 or less; holes below the highest index are caught in the loop.
    const int count = entries.rbegin()->first + 1;
    if (count < MinSprites)
        throw DataError(path + ": " + std::to_string(count) + " sprites, but the game draws indices up to " +
                        std::to_string(MinSprites - 1));
    std::vector<Block> sprites(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto found = entries.find(i);
        if (found == entries.end()) throw DataError(path + ": sprite " + std::to_string(i) + " is missing");
        const Entry& entry = found->second;
        if (entry.mirrorOf >= 0) {
            auto source = entries.find(entry.mirrorOf);
            // Requiring a grid at the source rules out mirrors of mirrors, of blanks and of
            // themselves, so one look-up is enough and the order of resolving does not matter.
            if (source == entries.end() || !source->second.block->hasGrid)
                throw DataError(entry.block->where + ": sprite " + std::to_string(entry.mirrorOf) +
                                " to mirror must be drawn as a grid");
            sprites[static_cast<size_t>(i)] = mirrorBlock(source->second.block->pixels);
        } else {
            sprites[static_cast<size_t>(i)] = entry.block->pixels;  // a blank block stays all 0
        }
        const Block& sprite = sprites[static_cast<size_t>(i)];
        const std::string where = entry.block->where + ": sprite " + std::to_string(i);
        if (isDrawnSprite(i) && isEmpty(sprite))
            throw DataError(where + " is drawn by the game and must not be blank");
        // Picks out 0..11 and the frames of the three bases. The muzzle flash (12) and gun tip
        // (13) are exempt from the floor rule, as are the cells the game does not draw.
        const bool figure = i < PlayerSprites || (isDrawnSprite(i) && i > GunTipSprite);
        if (figure && !standsOnBottomRow(sprite))
            throw DataError(where + " is a figure standing on the floor: its feet must touch the bottom row");
        // Index 0 is exempt because it means transparent. The test compares colours, so an entry
        // the palette file explicitly sets to 0 0 0 is refused as well.
        for (uint8_t p : sprite)
            if (p != 0 && gamePalette.colours[p] == Rgb{})
                throw DataError(where + " uses palette entry " + std::to_string(p) +
                                ", which the game palette leaves black");
    }
    return sprites;
}

// The result is 1 + 256 * N bytes, for example 11521 for 45 sprites. The count byte holds at most
// 255, which lists from loadSprites never reach.
std::vector<uint8_t> spriteFileBytes(const std::vector<Block>& sprites) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(sprites.size()));
    for (const Block& sprite : sprites)
        out.insert(out.end(), sprite.begin(), sprite.end());
    return out;
}
