// game_over_tests.cpp -- the end of a game: the place in the table, the shift, the name entry, the save.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "display/vesa_screen.h"
#include "game/world.h"
#include "input/keyboard.h"
#include "score_fixtures.h"
#include "scores/game_over.h"
#include "support.h"
#include "text/font.h"

namespace {

// A font of our own: a..z are glyphs 0..25 (a is glyph 0, as in the real font), then digits, space, a few
// signs and two of the Nordic letters; '#', '?' and o-umlaut have none.
uint8_t TestGlyphs[48 * 256];

// Glyph g is painted in colour g + 1, so that 0 stays free to mean an empty pixel. Characters left
// unmapped hold 0 in glyphMap, the same as 'a', so the map value alone does not tell them apart.
void useTestFont() {
    std::memset(&Font16, 0, sizeof Font16);
    for (int g = 0; g < 48; g++)
        std::memset(TestGlyphs + g * 256, g + 1, 256);
    for (int c = 'a'; c <= 'z'; c++)
        Font16.glyphMap[c] = static_cast<uint8_t>(c - 'a');
    for (int c = '0'; c <= '9'; c++)
        Font16.glyphMap[c] = static_cast<uint8_t>(26 + c - '0');
    const uint8_t signs[] = {' ', '.', '!', ':', '*', ',', '/', 0x86, 0x84};
    for (size_t i = 0; i < std::size(signs); i++)
        Font16.glyphMap[signs[i]] = static_cast<uint8_t>(36 + i);
    Font16.glyphCount = 48;
    Font16.glyphBlock = TestGlyphs;
    Font16.fontLoaded = 1;
}

// start() deletes the score file, so a test that needs its own table has to write it after
// start(). Calling start() again in a loop sets up the machine, screen, keys, font and score anew.
class GameOver : public ::testing::Test {
  protected:
    void start(const std::string& script, int32_t score) {
        freshMachine(65536, script);
        VesaScreen = VesaScreenRecord{};
        setVesaMode(0x101);
        std::memset(KeyState, 0, sizeof KeyState);
        installKeyboard();
        useTestFont();
        GameState.score = score;
        std::filesystem::remove(dir.file("highscor.dat"));
    }
    void TearDown() override { removeKeyboard(); }
    ScoreFile stored() {
        bool ok = false;
        ScoreFile file = decodeScoreFile(dir.read("highscor.dat"), ok);
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(ok) << "highscor.dat is not 20 records";
        return file;
    }
    TempDir dir;
};

std::vector<std::string> texts(const std::vector<int32_t>& scores) {
    std::vector<std::string> out;
    for (int32_t s : scores)
        out.push_back(std::to_string(s));
    return out;
}

// Each name carries its entry number, so a shift shows directly in the result.
const std::vector<std::string> EntryNames = {"e0", "e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9"};

// The result 0 is not above the lowest default, also 0, so no name is asked for, but the table is
// still written to the file that start() removed.
TEST_F(GameOver, NoKillsAgainstTheDefaultsAsksNothingAndRewritesTheFile) {
    start("", 0);
    EXPECT_EQ(exitCodeOf(gameOverScreen), -1) << "no prompt: the empty script would end a key wait";
    EXPECT_EQ(dir.read("highscor.dat"),
              scoreFileBytes({defaultNamesByEntry(), std::vector<std::string>(10, "0")}));
    EXPECT_EQ(dir.read("highscor.dat").size(), 220u);
}

// Entry 0 is the lowest and entry 9 the best. Entries below the result move down one, the old
// entry 0 drops out and the result takes the gap: with 15, both 10s move to entries 0 and 1 and
// bob lands in entry 2. The comparison is strict, so a result of 10 passes the 5 alone and takes
// entry 0.
TEST_F(GameOver, ResultTakesItsPlaceTiesGoingToTheOlderEntries) {
    static const struct {
        const char* what;
        std::vector<int32_t> scores;
        int32_t result;
        std::vector<std::string> names;  // after the game, entry 0 first; "bob" is the new one
        std::vector<int32_t> after;
    } cases[] = {
        {"a tie with the lowest two stays below them",
         {5, 10, 10, 20, 30, 40, 50, 60, 70, 80},
         10,
         {"bob", "e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9"},
         {10, 10, 10, 20, 30, 40, 50, 60, 70, 80}},
        {"15 goes above both 10s, the 5 is lost",
         {5, 10, 10, 20, 30, 40, 50, 60, 70, 80},
         15,
         {"e1", "e2", "bob", "e3", "e4", "e5", "e6", "e7", "e8", "e9"},
         {10, 10, 15, 20, 30, 40, 50, 60, 70, 80}},
        {"best of all: everything moves down one",
         {5, 10, 10, 20, 30, 40, 50, 60, 70, 80},
         81,
         {"e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9", "bob"},
         {10, 10, 20, 30, 40, 50, 60, 70, 80, 81}},
        {"above the lowest only: it alone is replaced",
         {5, 10, 10, 20, 30, 40, 50, 60, 70, 80},
         6,
         {"bob", "e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", "e9"},
         {6, 10, 10, 20, 30, 40, 50, 60, 70, 80}},
        {"scores compare signed",
         {-3, -2, -1, 0, 0, 7, 8, 9, 10, 11},
         0,
         {"e1", "e2", "bob", "e3", "e4", "e5", "e6", "e7", "e8", "e9"},
         {-2, -1, 0, 0, 0, 7, 8, 9, 10, 11}},
        {"the largest score ties the top entry",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 2147483647},
         2147483647,
         {"e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8", "bob", "e9"},
         {2, 3, 4, 5, 6, 7, 8, 9, 2147483647, 2147483647}},
    };
    for (const auto& c : cases) {
        // The doubled backslash reaches the script as an escape, the typed Enter; the plain
        // newline ends the script line.
        start("5000 type bob\\n\n", c.result);
        dir.write("highscor.dat", scoreFileBytes({EntryNames, texts(c.scores)}));
        EXPECT_EQ(exitCodeOf(gameOverScreen), -1) << c.what;
        ScoreFile file = stored();
        EXPECT_EQ(file.names, c.names) << c.what;
        EXPECT_EQ(file.scores, texts(c.after)) << c.what;
    }
}

// Without a prompt the scores still go through numbers and back, so "010" is stored as "10" and
// "+80" as "80".
TEST_F(GameOver, ResultNotAboveTheLowestChangesNothingButTheTexts) {
    for (int32_t result : {0, 4, 5}) {
        start("", result);
        dir.write(
            "highscor.dat",
            scoreFileBytes({EntryNames, {"5", "010", "10", "20", "30", "40", "50", "60", "70", "+80"}}));
        EXPECT_EQ(exitCodeOf(gameOverScreen), -1) << result;
        ScoreFile file = stored();
        EXPECT_EQ(file.names, EntryNames);
        EXPECT_EQ(file.scores, texts({5, 10, 10, 20, 30, 40, 50, 60, 70, 80}))
            << "shortest form on the way back";
    }
}

// A typed name holds at most 19 characters: further keys are ignored until a backspace makes room,
// so after it x fits and y does not. Backspace on an empty name does nothing, characters without a
// glyph are skipped, and an empty name becomes noname.
TEST_F(GameOver, TypedNameIsEditedAndStored) {
    static const struct {
        const char* typed;
        std::string name;
    } cases[] = {
        {"abc\\b\\n", "ab"},
        {"\\b\\bab\\n", "ab"},
        {"\\n", "noname"},
        {"\\b\\n", "noname"},
        {"ab\\b\\bz\\n", "z"},
        {"abcdefghijklmnopqrstu\\n", "abcdefghijklmnopqrs"},
        {"aaaaaaaaaaaaaaaaaaa\\bxy\\n", "aaaaaaaaaaaaaaaaaax"},
        {"a#b?c\\n", "abc"},
        {"mr. 7 / å*ä,ö\\n", "mr. 7 / \x86*\x84,"},
    };
    for (const auto& c : cases) {
        start(std::string("5000 type ") + c.typed + "\n", 1);  // beats every default 0: the top row
        EXPECT_EQ(exitCodeOf(gameOverScreen), -1) << c.typed;
        ScoreFile file = stored();
        EXPECT_EQ(file.names[9], c.name) << c.typed;
        EXPECT_EQ(file.scores[9], "1");
        // The defaults are listed in reverse: entry i starts with DefaultHighScoreNames[9 - i], so
        // after the shift entry 0 has what was in entry 1.
        EXPECT_EQ(file.names[0], DefaultHighScoreNames[8]) << "the old entry 0 is gone";
    }
}

// The test font paints glyph g in colour g + 1 all over its cell, so a cell's centre tells its character.
uint8_t cellColour(int x, int y) {
    return pixelAt(x + 8, y + 8);
}

// Cells are 16 wide. In the message the 1 has index 16, is glyph 27 and so has colour 28. The
// prompt has 17 characters and ends at x = 271; after one empty cell the name starts at 288.
TEST_F(GameOver, MessagePromptAndTypedCellsOnTheScreen) {
    start("5000 type ab#c\\b\\n\n", 1234);
    EXPECT_EQ(exitCodeOf(gameOverScreen), -1);
    // "you have killed 1234 freaks!": 28 glyphs, the last one ending at x = 447.
    EXPECT_EQ(cellColour(0, 0), 'y' - 'a' + 1);
    EXPECT_EQ(cellColour(16 * 16, 0), 26 + 1 + 1) << "the 1 of 1234";
    EXPECT_EQ(cellColour(27 * 16, 0), 38 + 1) << "the ! at x = 432..447";
    EXPECT_EQ(pixelAt(448, 8), 0);
    // "enter your name :" at y = 63, then the name from x = 288: a, b, and c erased again.
    EXPECT_EQ(cellColour(0, 63), 'e' - 'a' + 1);
    EXPECT_EQ(cellColour(256, 63), 39 + 1) << "the colon";
    EXPECT_EQ(pixelAt(280, 71), 0) << "one empty cell before the name";
    EXPECT_EQ(cellColour(288, 63), 'a' - 'a' + 1);
    EXPECT_EQ(cellColour(304, 63), 'b' - 'a' + 1) << "# has no glyph and takes no cell";
    for (int x = 320; x < 336; x++)
        for (int y = 63; y < 79; y++)
            ASSERT_EQ(pixelAt(x, y), 0) << x << "," << y;
    EXPECT_EQ(stored().names[9], "ab");
}

TEST_F(GameOver, NoPlaceNoPrompt) {
    start("", 0);
    EXPECT_EQ(exitCodeOf(gameOverScreen), -1);
    for (int x = 0; x < 640; x++)
        for (int y = 63; y < 79; y++)
            ASSERT_EQ(pixelAt(x, y), 0) << x << "," << y;
}

// Keys still marked from the game are not typed.
TEST_F(GameOver, KeysHeldFromTheGameAreForgotten) {
    start("5000 type hi\\n\n", 3);
    // Set after start(), which clears KeyState itself.
    KeyState[ScanSpace] = 1;
    KeyState[ScanLeft] = 1;
    KeyState[128] = 1;
    EXPECT_EQ(exitCodeOf(gameOverScreen), -1);
    EXPECT_EQ(stored().names[9], "hi");
    EXPECT_EQ(KeyState[ScanSpace], 0);
    EXPECT_EQ(KeyState[128], 0);
}

// Entry 0 is not cleared: it answers '#' every 130 ms, which has no glyph, and a key held that long still
// gets through.
TEST_F(GameOver, EntryZeroStaysAndOnlyGetsInTheWay) {
    // Enter is held from 5000 to 5130, a full period of 130 ms, so it is seen even while entry 0
    // keeps answering; no character was taken before it, hence noname.
    start("5000 press enter\n5130 release enter\n", 3);
    KeyState[0] = 1;
    EXPECT_EQ(exitCodeOf(gameOverScreen), -1);
    EXPECT_EQ(stored().names[9], "noname");
    EXPECT_EQ(KeyState[0], 1);
}

// Stored names may have 20 characters, one more than can be typed, and a longer one is cut on the
// way through even when there is no new entry.
TEST_F(GameOver, NamesAreCutToTwentyCharacters) {
    start("", 0);
    std::vector<std::string> names = EntryNames;
    names[4] = std::string(25, 'w');
    dir.write("highscor.dat", scoreFileBytes({names, std::vector<std::string>(10, "0")}));
    EXPECT_EQ(exitCodeOf(gameOverScreen), -1);
    names[4] = std::string(20, 'w');
    EXPECT_EQ(stored().names, names);
}

// The last record is one byte short. A score of 5 would beat all the 1s, so the unchanged bytes
// show that the program ended before anything was saved.
TEST_F(GameOver, UnreadableTableStopsTheProgramAndStaysAsItWas) {
    start("", 5);
    std::vector<uint8_t> bytes = scoreFileBytes({EntryNames, std::vector<std::string>(10, "1")});
    bytes.pop_back();
    dir.write("highscor.dat", bytes);
    EXPECT_EQ(exitCodeOf(gameOverScreen), ErrorReadPastEnd);
    EXPECT_EQ(dir.read("highscor.dat"), bytes);
}

}  // namespace
