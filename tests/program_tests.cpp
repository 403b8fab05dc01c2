// program_tests.cpp -- the game cycle's start values and the order of the steps of one frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/vesa_screen.h"
#include "game/blood.h"
#include "gameplay_fixtures.h"
#include "shell/settings.h"

namespace {

std::vector<FrameEnd> frameEnds;
void recordEnd(FrameEnd end) {
    frameEnds.push_back(end);
}

class OneFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        freshGame();
        frameEnds.clear();
        setFrameObserver(recordEnd);
        delayRatio = 3;
    }
};

TEST(GameCycle, EveryGameStartsFromItsValuesAndKeepsTheLastPlaces) {
    freshGame();
    std::memset(&GameState, 0x5A, sizeof GameState);
    resetGameState();
    const GameStateRecord& g = GameState;
    EXPECT_EQ(g.playerX, 320);
    EXPECT_EQ(g.playerY, 400);
    EXPECT_EQ(g.walkPhase, 0);
    EXPECT_EQ(g.facingLeft, 1);
    EXPECT_EQ(g.aimAngle, 0);
    EXPECT_EQ(g.nextDrop, 0);
    EXPECT_EQ(g.score, 0);
    EXPECT_EQ(g.shownScore, 1);
    EXPECT_EQ(g.health, 50);
    EXPECT_EQ(g.shownHealth, 0);
    // Where the last game drew the player and its gun stays, so the next game's first frame erases there.
    const int16_t kept = 0x5A5A;
    for (int16_t v : {g.prevPlayerX, g.prevPlayerY, g.prevGunDX, g.prevGunDY, g.gunDX, g.gunDY, g.prevFlashDX,
                      g.prevFlashDY, g.flashDX, g.flashDY, g.freaks[3].prevX, g.drops[7].prevY})
        EXPECT_EQ(v, kept);
}

TEST(GameCycle, TheSpawningLoopLeavesFourteenInFireRequested) {
    freshGame();
    GameState.fireRequested = 1;
    resetBlood();
    spawnAllFreaks();
    EXPECT_EQ(GameState.fireRequested, 14);
    EXPECT_EQ(GameState.freakCount, 15);
}

TEST_F(OneFrame, TheFirstFrameFiresNothingThoughSpaceAndEscAreHeld) {
    resetBlood();
    spawnAllFreaks();
    // A freak right at the player's anchor would be hit by any shot of this frame.
    GameState.freaks[0] = freakAt(320 * 32, 12800);
    KeyState[ScanSpace] = 1;
    KeyState[ScanEsc] = 1;
    playFrames();
    EXPECT_EQ(frameEnds, std::vector<FrameEnd>{FrameEnd::Esc}) << "Esc held ends the game after one frame";
    EXPECT_EQ(GameState.score, 0);
    EXPECT_EQ(GameState.freaks[0].dyingPhase, 0);
    EXPECT_EQ(GameState.nextDrop, 0);
    EXPECT_EQ(GameState.fireRequested, 1) << "the keys of the frame's end act in the next one";
}

TEST_F(OneFrame, HealthRunningOutEndsTheFrameBeforeTheShotTheBloodAndTheStatus) {
    resetBlood();
    GameState.health = 1;
    GameState.shownHealth = 1;
    GameState.shownScore = 0;
    GameState.fireRequested = 1;
    onlyFreaks({freakAt(320 * 32, 12800, 2)});
    GameState.drops[0].vx = 100;
    GameState.drops[0].y = 5000;
    KeyState[ScanEsc] = 1;
    uint64_t clock = headlessClockMs();
    playFrames();
    EXPECT_EQ(frameEnds, std::vector<FrameEnd>{FrameEnd::Health}) << "the health test comes before Esc's";
    EXPECT_EQ(GameState.health, 0);
    EXPECT_EQ(GameState.freaks[0].hitPoints, 2) << "no shot after the health test";
    EXPECT_EQ(GameState.drops[0].x, 0) << "no blood step after the health test";
    EXPECT_EQ(GameState.shownHealth, 1) << "the bar keeps its last length";
    EXPECT_EQ(headlessClockMs(), clock) << "no frame delay either";
    for (int row = 476; row < 480; row++)
        for (int col = 0; col < 4; col++)
            EXPECT_EQ(pixelAt(col, row), 0);
}

TEST(FrameOrder, AFrameWaitsTheDelayRatioBeforeItReadsTheKeys) {
    // Esc goes down 5 ms into the game: the first frame's keys are read after its 3 ms, the second's at 6 ms.
    freshMachineWith(HeadlessOptions{}, "5 press esc\n");
    VesaScreen = VesaScreenRecord{};
    setVesaMode(0x101);
    sheetAndBlankFont();
    buildSineTable();
    GameState = GameStateRecord{};
    resetGameState();
    std::memset(KeyState, 0, sizeof KeyState);
    resetBlood();
    onlyFreaks({freakAt(100 * 32, 12800)});
    frameEnds.clear();
    setFrameObserver(recordEnd);
    delayRatio = 3;
    installKeyboard();
    playFrames();
    removeKeyboard();
    EXPECT_EQ(frameEnds, (std::vector<FrameEnd>{FrameEnd::None, FrameEnd::Esc}));
    EXPECT_EQ(headlessClockMs(), 6u);
}

}  // namespace
