// highscore_screen_tests.cpp -- the table shown until Esc goes down; the file is read, never rewritten.
#include <gtest/gtest.h>

#include <cstring>

#include "display/vesa_screen.h"
#include "input/keyboard.h"
#include "score_fixtures.h"
#include "scores/highscore_screen.h"
#include "support.h"
#include "text/font.h"

namespace {

// Shows the high score table on a scripted machine and checks when the screen returns and what it
// leaves on disk. Each test puts its score file in place, calls start with a key script, then runs
// highScoreScreen through exitCodeOf, where -1 means a normal return. The wait depends on the Esc
// entry of KeyState, which the script or the test itself sets.
class HighScoreScreen : public ::testing::Test {
  protected:
    void start(const std::string& script) {
        freshMachine(65536, script);
        VesaScreen = VesaScreenRecord{};
        setVesaMode(0x101);
        std::memset(KeyState, 0, sizeof KeyState);
        installKeyboard();
        loadFont("font16.dat");
    }
    void SetUp() override { dir.copyDataFiles(); }
    void TearDown() override { removeKeyboard(); }
    TempDir dir;
};

TEST_F(HighScoreScreen, ShowingTheTableLeavesTheFileAsItWas) {
    std::vector<std::string> names(10, "someone");
    // Saving would alter this table, with its overlong name, "junk" and "0101", so unchanged bytes
    // prove that nothing was written.
    names[2] = std::string(40, 'l');
    names[3] = "";
    std::vector<uint8_t> bytes =
        scoreFileBytes({names, {"0000", "-7", " 3", "junk", "", "0", "2147483647", "99", "100", "0101"}});
    bytes.push_back(0x5A);  // never read, and not dropped either: nothing is written
    dir.write("highscor.dat", bytes);
    start("8000 press esc\n");
    EXPECT_EQ(exitCodeOf(highScoreScreen), -1);
    EXPECT_EQ(dir.read("highscor.dat"), bytes);
    EXPECT_TRUE(otherFiles(dir.path(), {"highscor.dat", "pic.dat", "font16.dat", "sprites.dat"}).empty());
}

TEST_F(HighScoreScreen, MissingFileIsCreatedWithTheDefaults) {
    start("8000 press esc\n");
    EXPECT_EQ(exitCodeOf(highScoreScreen), -1);
    EXPECT_EQ(dir.read("highscor.dat"),
              scoreFileBytes({defaultNamesByEntry(), std::vector<std::string>(10, "0000")}));
}

// The wait ends when Esc goes down; one held all along ends it without a single poll.
TEST_F(HighScoreScreen, EscGoingDownEndsTheWait) {
    start("8000 press esc\n9000 release esc\n");
    EXPECT_EQ(exitCodeOf(highScoreScreen), -1);
    // The clock stops at the press; the release at 9000 is not waited for.
    EXPECT_EQ(headlessClockMs(), 8000u);

    start("");
    // Set after start, which clears KeyState.
    KeyState[ScanEsc] = 1;
    EXPECT_EQ(exitCodeOf(highScoreScreen), -1) << "the empty script would end a poll";

    start("100 press a\n+10 press 1\n+10 press enter\n");
    KeyState[ScanEsc] = 2;  // not exactly 1: not held
    EXPECT_EQ(exitCodeOf(highScoreScreen), ExitScriptUsedUp) << "other keys do not end it";
}

TEST_F(HighScoreScreen, ShortFileStopsTheProgram) {
    // Ten names but nine scores: the file ends cleanly between records, and the missing last one
    // still stops the program.
    std::vector<uint8_t> bytes =
        scoreFileBytes({std::vector<std::string>(10, "x"), std::vector<std::string>(9, "1")});
    dir.write("highscor.dat", bytes);
    start("8000 press esc\n");
    EXPECT_EQ(exitCodeOf(highScoreScreen), ErrorReadPastEnd);
    EXPECT_EQ(dir.read("highscor.dat"), bytes);
}

}  // namespace
