// key_input_tests.cpp -- keys and pads as the bytes the game takes: held, swallowed, let go at a pause or
// when the focus goes, dropped when pressed in a pause; the port's own keys never reach the game.
#include <gtest/gtest.h>

#include <vector>

#include "hosts/common/key_input.h"

namespace {

using Bytes = std::vector<uint8_t>;

// USB usages (keyboard page) and their set-1 codes, from the two standards' tables.
constexpr uint16_t A = 0x04, B = 0x05, Enter = 0x28, Esc = 0x29, Space = 0x2C, F7 = 0x40, F8 = 0x41,
                   F11 = 0x44, F12 = 0x45, Pause = 0x48, Up = 0x52, KeypadEnter = 0x58;
const Bytes MakeA{0x1E}, BreakA{0x9E}, MakeB{0x30}, BreakB{0xB0}, MakeSpace{0x39}, BreakSpace{0xB9},
    MakeEnter{0x1C}, BreakEnter{0x9C}, BreakEsc{0x81}, MakeUp{0xE0, 0x48}, BreakUp{0xE0, 0xC8},
    MakeLeft{0xE0, 0x4B}, BreakLeft{0xE0, 0xCB};

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

HostInput press(uint16_t usage) {
    return HostInput::key(usage, true);
}
HostInput repeat(uint16_t usage) {
    return HostInput::key(usage, true, true);
}
HostInput release(uint16_t usage) {
    return HostInput::key(usage, false);
}
HostInput padButton(uint8_t pad, PadButton button, bool down) {
    HostInput in = HostInput::state(HostInput::PadButton, down);
    in.pad = pad;
    in.code = static_cast<uint16_t>(button);
    return in;
}
HostInput padAxis(uint8_t pad, PadAxis axis, int16_t value) {
    HostInput in = HostInput::state(HostInput::PadAxis, false);
    in.pad = pad;
    in.code = static_cast<uint16_t>(axis);
    in.value = value;
    return in;
}

// Feeds inputs one after another into a fresh KeyInput and keeps all they gave.
class Keys : public testing::Test {
  protected:
    KeyInput::Taken& feed(std::initializer_list<HostInput> inputs) {
        taken = KeyInput::Taken{};
        for (const HostInput& in : inputs)
            keys.take(in, taken);
        return taken;
    }
    KeyInput keys;
    KeyInput::Taken taken;
};

TEST_F(Keys, AHeldKeyIsMadeRepeatedAndBrokenAsTheControllerDoes) {
    EXPECT_EQ(feed({press(A), repeat(A), release(A)}).bytes, MakeA + MakeA + BreakA);
    EXPECT_EQ(feed({press(Up), release(Up)}).bytes, MakeUp + BreakUp);
    EXPECT_TRUE(feed({release(B)}).bytes.empty()) << "a release without a press sends nothing";
    EXPECT_TRUE(feed({release(A)}).bytes.empty()) << "nor does a second release";
    EXPECT_TRUE(feed({HostInput::key(0x1FF, true), HostInput::key(0x4000, true)}).bytes.empty())
        << "a usage a PC keyboard lacks, or beyond every table, is nothing";
}

TEST_F(Keys, ThePortsOwnKeysNeverReachTheGame) {
    struct Case {
        uint16_t usage;
        bool alt;
        PortKey port;
    } cases[] = {{Pause, false, PortKey::Pause},          {F7, false, PortKey::SlowerMachine},
                 {F8, false, PortKey::FasterMachine},     {F11, false, PortKey::Fullscreen},
                 {F12, false, PortKey::Screenshot},       {Enter, true, PortKey::Fullscreen},
                 {KeypadEnter, true, PortKey::Fullscreen}};
    for (const Case& c : cases) {
        KeyInput fresh;
        KeyInput::Taken got;
        for (const HostInput& in :
             {HostInput::key(c.usage, true, false, c.alt), HostInput::key(c.usage, true, true),
              HostInput::key(c.usage, true, true), HostInput::key(c.usage, false)})
            fresh.take(in, got);
        EXPECT_TRUE(got.bytes.empty()) << c.usage;
        EXPECT_EQ(got.portKeys, std::vector<PortKey>{c.port}) << c.usage << ": acted on once, repeats not";
        EXPECT_EQ(portKeyOf(c.usage, c.alt), c.port);
    }
    EXPECT_EQ(feed({press(Enter), release(Enter)}).bytes, MakeEnter + BreakEnter) << "Enter without Alt";
    EXPECT_TRUE(taken.portKeys.empty());
    EXPECT_EQ(portKeyOf(A, true), PortKey::None);
}

TEST_F(Keys, ASwallowedKeysReleaseIsSwallowedWhateverCameBetween) {
    // Alt+Enter toggles fullscreen; Alt goes up first, then Enter: its release still stays from the game.
    feed({HostInput::key(Enter, true, false, true), release(Enter)});
    EXPECT_TRUE(taken.bytes.empty());
    // Once released it is an ordinary key again.
    EXPECT_EQ(feed({press(Enter), release(Enter)}).bytes, MakeEnter + BreakEnter);
}

TEST_F(Keys, APauseLetsGoOfTheHeldKeysAndDropsTheKeysPressedInIt) {
    feed({press(Up), press(A), press(Pause)});
    EXPECT_EQ(taken.bytes, MakeUp + MakeA + BreakA + BreakUp) << "let go in the order of their usages";
    EXPECT_TRUE(taken.pauseChanged);
    EXPECT_TRUE(keys.paused());
    // Their releases were sent already; keys pressed now never reach the game, nor their releases.
    feed({release(A), release(Up), press(B), repeat(B), release(B), press(Space)});
    EXPECT_TRUE(taken.bytes.empty());
    EXPECT_FALSE(taken.pauseChanged);
    feed({release(Pause), press(Pause), release(Pause)});
    EXPECT_FALSE(keys.paused());
    EXPECT_TRUE(taken.pauseChanged);
    EXPECT_TRUE(feed({release(Space)}).bytes.empty()) << "pressed in the pause: never held";
    EXPECT_EQ(feed({press(B), release(B)}).bytes, MakeB + BreakB) << "after the pause keys go through again";
}

// As a key: a pad's button or stick pressed in a pause never reaches the game, nor does its release, and
// it holds nothing that would keep the same key from a press after the pause.
TEST_F(Keys, APadPressedInAPauseIsDroppedWithItsRelease) {
    struct Case {
        const char* pause;
        std::vector<HostInput> begin, end;
    } cases[] = {
        {"the Pause key", {press(Pause), release(Pause)}, {press(Pause), release(Pause)}},
        {"the focus",
         {HostInput::state(HostInput::Focus, false)},
         {HostInput::state(HostInput::Focus, true)}},
    };
    for (const Case& c : cases) {
        std::vector<HostInput> inputs = c.begin;
        inputs.insert(inputs.end(),
                      {padButton(0, PadButton::South, true), padButton(0, PadButton::South, false),
                       padButton(0, PadButton::DpadLeft, true), padButton(1, PadButton::East, true),
                       padAxis(1, PadAxis::LeftY, 30000)});
        inputs.insert(inputs.end(), c.end.begin(), c.end.end());
        inputs.insert(inputs.end(), {padButton(1, PadButton::East, false), padAxis(1, PadAxis::LeftY, 0),
                                     padAxis(0, PadAxis::LeftX, -30000)});
        KeyInput fresh;
        KeyInput::Taken got;
        for (const HostInput& in : inputs)
            fresh.take(in, got);
        EXPECT_FALSE(fresh.paused());
        EXPECT_EQ(got.bytes, MakeLeft) << c.pause << ": only the stick pushed after the pause";
        got = KeyInput::Taken{};
        for (const HostInput& in : {padButton(0, PadButton::DpadLeft, false), padAxis(0, PadAxis::LeftX, 0)})
            fresh.take(in, got);
        EXPECT_EQ(got.bytes, BreakLeft) << c.pause << ": let go by the last to hold it";
    }
}

TEST_F(Keys, LosingTheFocusLetsGoEvenWithoutAPauseBeginning) {
    feed({press(A), HostInput::state(HostInput::Focus, false)});
    EXPECT_EQ(taken.bytes, MakeA + BreakA);
    EXPECT_TRUE(taken.pauseChanged);
    EXPECT_TRUE(feed({release(A), HostInput::state(HostInput::Focus, true)}).bytes.empty());
    EXPECT_FALSE(keys.paused());
    // Paused by the Pause key already, the focus going still lets go of the pads (and any key).
    feed({padButton(0, PadButton::South, true), press(Pause)});
    EXPECT_EQ(taken.bytes, MakeSpace + BreakSpace);
    feed({HostInput::state(HostInput::Focus, false), HostInput::state(HostInput::Focus, true)});
    EXPECT_TRUE(taken.bytes.empty());
    EXPECT_FALSE(taken.pauseChanged) << "the Pause key's pause went on throughout";
    EXPECT_TRUE(keys.paused());
}

TEST_F(Keys, MinimisingHidingOrARequestPauseAndLetGoToo) {
    for (HostInput::Kind kind : {HostInput::Minimised, HostInput::Hidden, HostInput::Request}) {
        KeyInput fresh;
        KeyInput::Taken got;
        for (const HostInput& in :
             {press(A), padButton(1, PadButton::East, true), HostInput::state(kind, true), press(B),
              padButton(1, PadButton::North, true), release(A)})
            fresh.take(in, got);
        EXPECT_EQ(got.bytes, MakeA + Bytes{0x01} + BreakA + BreakEsc) << "kind " << int{kind};
        EXPECT_TRUE(fresh.paused());
        got = KeyInput::Taken{};
        fresh.take(HostInput::state(kind, false), got);
        EXPECT_FALSE(fresh.paused());
        EXPECT_TRUE(got.pauseChanged);
        fresh.take(release(B), got);
        EXPECT_TRUE(got.bytes.empty()) << "pressed in the pause: dropped with its release";
    }
}

TEST_F(Keys, WatchingAReplaySpacePausesAndKeysGoOnInThePause) {
    keys.setWatching(true);
    feed({press(A), press(Space)});
    EXPECT_TRUE(keys.paused());
    EXPECT_EQ(keys.pauseCauses(), PauseState::Request);
    EXPECT_EQ(taken.bytes, MakeA + BreakA + MakeSpace) << "let go, then Space itself goes on to the reader";
    feed({release(Space), press(Esc), repeat(Space), padButton(0, PadButton::South, true)});
    EXPECT_EQ(taken.bytes, BreakSpace + Bytes{0x01} + MakeSpace) << "a pad is still dropped in a pause";
    EXPECT_TRUE(keys.paused()) << "a repeat does not go on";
    feed({release(Space), press(Space)});
    EXPECT_FALSE(keys.paused());
}

TEST_F(Keys, ForgottenKeysAreNeitherReleasedNorSwallowedLater) {
    feed({press(A), press(F11), HostInput::state(HostInput::KeysLost, true)});
    EXPECT_EQ(taken.bytes, MakeA);
    EXPECT_FALSE(keys.held(A));
    EXPECT_TRUE(feed({release(A), release(F11)}).bytes.empty());
    EXPECT_EQ(feed({press(F11)}).portKeys, std::vector<PortKey>{PortKey::Fullscreen})
        << "F11's release was forgotten with it: the next press is a press";
}

TEST_F(Keys, AQuitIsTakenAsSuch) {
    EXPECT_FALSE(feed({press(A)}).quit);
    EXPECT_TRUE(feed({HostInput::state(HostInput::Quit, true)}).quit);
    EXPECT_TRUE(taken.bytes.empty());
}

}  // namespace
