// title_menu_tests.cpp -- the menu's keys in their order, the delay ratio's steps, the waits for release and
// the background a game starts on.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "display/pictures.h"
#include "display/vesa_screen.h"
#include "input/keyboard.h"
#include "shell/settings.h"
#include "shell/title_menu.h"
#include "support.h"
#include "text/font.h"

namespace {

class TitleMenu : public ::testing::Test {
  protected:
    // The menu on a fresh machine; its exit code (-1 when it returns to start a game).
    int run(int16_t ratio, const std::string& script) {
        freshMachine(65536, script);
        VesaScreen = VesaScreenRecord{};
        std::memset(KeyState, 0, sizeof KeyState);
        installKeyboard();
        loadFont("font16.dat");
        delayRatio = ratio;
        std::filesystem::remove(dir.file("ketralon.dat"));
        std::filesystem::remove(dir.file("highscor.dat"));
        ::testing::internal::CaptureStdout();
        int code = exitCodeOf(titleMenu);
        ::testing::internal::GetCapturedStdout();
        return code;
    }
    void SetUp() override { dir.copyDataFiles(); }
    void TearDown() override { removeKeyboard(); }
    std::vector<uint8_t> savedRatio(int16_t ratio) {
        return {static_cast<uint8_t>(ratio), static_cast<uint8_t>(static_cast<uint16_t>(ratio) >> 8)};
    }
    TempDir dir;
};

TEST_F(TitleMenu, DelayKeysStepOncePerPressWithinZeroToFifteen) {
    static const struct {
        const char* what;
        int16_t start;
        const char* script;
        int16_t saved;
    } cases[] = {
        {"up, up, down", 3, "3000 tap 4\n+200 tap 4\n+200 tap 3\n+200 tap 5\n", 4},
        {"a long hold counts once", 5, "3000 press 3\n+2000 release 3\n+100 tap 5\n", 4},
        {"at 0 key 3 neither lowers nor waits", 0, "3000 press 3\n+100 press 5\n", 0},
        {"at 15 key 4 neither raises nor waits", 15, "3000 press 4\n+100 press 5\n", 15},
        {"-1 from the file: 3 does nothing, 4 makes it 0", -1, "3000 tap 3\n+200 tap 4\n+200 tap 5\n", 0},
        {"20 from the file comes down", 20, "3000 tap 4\n+200 tap 3\n+200 tap 5\n", 19},
        {"Esc and other keys do nothing", 9,
         "3000 tap esc\n+100 tap a\n+100 tap 6\n+100 tap space\n+100 tap 5\n", 9},
        {"3 before 5 in one pass", 7, "3000 press 3\n+0 press 5\n+200 release 3\n", 6},
        {"4 before 5 in one pass", 7, "3000 press 4\n+0 press 5\n+200 release 4\n", 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.start, c.script), 0) << c.what;
        EXPECT_EQ(dir.read("ketralon.dat"), savedRatio(c.saved)) << c.what;
        EXPECT_FALSE(dir.exists("highscor.dat")) << c.what;
    }
}

TEST_F(TitleMenu, KeyOneStartsAtOnceWithoutWaitingForItsRelease) {
    EXPECT_EQ(run(3, "3000 press 1\n"), -1);
    EXPECT_GE(headlessClockMs(), 3000u);
    EXPECT_TRUE(pc::graphicsMode());
    EXPECT_EQ(delayRatio, 3);
    EXPECT_FALSE(dir.exists("ketralon.dat")) << "only quitting saves";

    EXPECT_EQ(run(7, "3000 press 1\n+0 press 3\n+100 release 3\n"), -1) << "3 comes before 1";
    EXPECT_EQ(delayRatio, 6);

    EXPECT_EQ(run(7, "3000 press 1\n+0 press 5\n"), 0) << "5 comes before 1";
}

TEST_F(TitleMenu, KeyTwoOpensTheHighScoresBeforeAnyOtherKey) {
    EXPECT_EQ(run(3, "3000 press 2\n+0 press 5\n+200 release 2\n8000 press esc\n"), 0);
    EXPECT_TRUE(dir.exists("highscor.dat")) << "the screen ran before the quit";
    EXPECT_GE(headlessClockMs(), 8000u) << "and waited for Esc";
}

// Key 2 still held when the screen returns opens it again: then key 5 is not seen until Esc.
TEST_F(TitleMenu, KeyTwoStillHeldOpensTheScreenAgain) {
    EXPECT_EQ(run(3, "3000 press 2\n8000 press esc\n+10 release esc\n20000 release 2\n22000 tap 5\n"),
              ExitScriptUsedUp);
    EXPECT_FALSE(dir.exists("ketralon.dat"));
}

}  // namespace

namespace {

// The two backgrounds as the picture decoder draws them, for telling a game's frame by its background.
std::vector<std::vector<uint8_t>> backgroundFrames() {
    std::vector<std::vector<uint8_t>> frames;
    for (int32_t offset : BackgroundOffsets) {
        freshScreen();
        showPicture(offset, WindowSegmentA);
        frames.emplace_back(pc::displayMemory(), pc::displayMemory() + pc::ScreenBytes);
    }
    return frames;
}

// Which background a frame shows: the one nine pixels in ten of it are (the figures cover a few), else -1.
int backgroundOf(const std::vector<uint8_t>& frame, const std::vector<std::vector<uint8_t>>& backgrounds) {
    for (size_t b = 0; b < backgrounds.size(); b++) {
        size_t same = 0;
        for (size_t i = 0; i < frame.size() && i < backgrounds[b].size(); i++)
            same += frame[i] == backgrounds[b][i];
        if (same * 10 >= backgrounds[b].size() * 9) return static_cast<int>(b);
    }
    return -1;
}

}  // namespace

// The background of a game is drawn at random: over eight seeds the game starts on each of the two (the
// seeds are fixed, so the run is the same every time; a fair coin gives one background in all eight only
// once in 128 choices of seeds).
TEST(GameStart, TheBackgroundVariesWithTheSeed) {
    TempDir dir;
    dir.copyDataFiles();
    const std::vector<std::vector<uint8_t>> backgrounds = backgroundFrames();
    ASSERT_NE(backgrounds[0], backgrounds[1]);
    std::filesystem::create_directories(dir.file("snaps"));
    int met[2] = {0, 0};
    for (int seed = 1; seed <= 8; seed++) {
        HeadlessRun run =
            runHeadless(dir.path(), "8000 tap 1\n+1500 snap start\n",
                        {"--seed", std::to_string(seed), "--dump", "snaps", "--max-time", "9600"});
        ASSERT_EQ(run.exitCode, 124) << run.err;
        const int shown = backgroundOf(dir.read("snaps/start.frame"), backgrounds);
        ASSERT_GE(shown, 0) << "seed " << seed << ": the frame shows neither background";
        met[shown]++;
    }
    EXPECT_GT(met[0], 0) << "the first background never came";
    EXPECT_GT(met[1], 0) << "the second background never came";
}
