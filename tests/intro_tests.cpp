// intro_tests.cpp -- the intro on the virtual clock: two fades of 65 steps, up to 3,000 waits, Esc's two
// loops.
#include <gtest/gtest.h>

#include <cstring>

#include "display/vesa_screen.h"
#include "input/keyboard.h"
#include "shell/intro.h"
#include "support.h"

namespace {

constexpr uint64_t FadeMs = 65 * 10;
constexpr uint64_t HoldMs = 3000;

class Intro : public ::testing::Test {
  protected:
    // The intro on a fresh machine with the game's data files; the virtual time it took.
    uint64_t play(const std::string& script) {
        freshMachine(65536, script);
        VesaScreen = VesaScreenRecord{};
        setVesaMode(0x101);
        std::memset(KeyState, 0, sizeof KeyState);
        installKeyboard();
        uint64_t before = headlessClockMs();
        EXPECT_EQ(exitCodeOf(playIntro), -1);
        return headlessClockMs() - before;
    }
    void SetUp() override { dir.copyDataFiles(); }
    void TearDown() override { removeKeyboard(); }
    TempDir dir;
};

TEST_F(Intro, WithoutKeysTwoFadesAndThreeSeconds) {
    EXPECT_EQ(play(""), FadeMs + HoldMs + FadeMs);
    const uint8_t* dac = pc::dac();
    for (int i = 0; i < 768; i++)
        ASSERT_EQ(dac[i], 0) << "the intro ends on a black DAC";
    EXPECT_EQ(play("100 tap a\n+100 tap space\n2000 tap 1\n"), FadeMs + HoldMs + FadeMs)
        << "other keys do nothing";
}

TEST_F(Intro, EscDuringTheHoldEndsItAtTheNextTest) {
    EXPECT_EQ(play("2000 press esc\n2500 release esc\n"), 2000 + FadeMs);
    EXPECT_EQ(play("1000 tap esc\n"), 1000 + FadeMs) << "a tap within the hold is seen";
}

TEST_F(Intro, EscHeldThroughTheFadeInMustBeLetGoFirst) {
    // Held from 100 to 2000: nothing happens until it is released, then the full three seconds.
    EXPECT_EQ(play("100 press esc\n2000 release esc\n"), 2000 + HoldMs + FadeMs);
    // Pressed again during those three seconds: the hold ends there.
    EXPECT_EQ(play("100 press esc\n2000 release esc\n3000 press esc\n"), 3000 + FadeMs);
}

TEST_F(Intro, EscTappedWithinTheFadeInIsMissed) {
    EXPECT_EQ(play("100 tap esc\n"), FadeMs + HoldMs + FadeMs);
}

// Any non-zero Esc entry keeps the first loop waiting; only exactly 1 ends the hold.
TEST_F(Intro, OnlyAnExactOneIsHeld) {
    freshMachine(65536, "5000 press a\n");
    VesaScreen = VesaScreenRecord{};
    setVesaMode(0x101);
    std::memset(KeyState, 0, sizeof KeyState);
    installKeyboard();
    KeyState[ScanEsc] = 2;
    EXPECT_EQ(exitCodeOf(playIntro), ExitScriptUsedUp) << "the release loop waits on a 2";
}

}  // namespace
