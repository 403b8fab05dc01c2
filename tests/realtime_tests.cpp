// realtime_tests.cpp -- the real-time core over a fake host: what a pass does and in which order, the tap,
// a pause held until its cause ends and a quit that goes through it, frames handed over when due, the
// profile stepped and taken up, the host's own idle sleep.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/common/realtime.h"
#include "input/keyboard.h"
#include "support.h"

namespace {

constexpr int64_t Ms = 1'000'000;
constexpr uint16_t A = 0x04, B = 0x05, Space = 0x2C, Left = 0x50, F7 = 0x40, F8 = 0x41, F11 = 0x44,
                   F12 = 0x45, Pause = 0x48;

// A clock that moves only when slept on; a sleep ends at its target or at the next input planned, whichever
// comes first. Every call the core makes that a test looks at is written into `log`.
class FakeHost : public RealTimeHost {
  public:
    struct Planned {
        int64_t at;
        HostInput input;
    };
    std::vector<Planned> planned;  // in time order
    int64_t now = 0;
    int64_t idleNs = 1 * Ms;
    int64_t periodNs = 16 * Ms;
    bool shows = false;
    bool ready = true;
    std::vector<std::string> log;
    std::vector<int64_t> presents;
    std::string lastPresent;
    int64_t choresSawQuitAt = -1;
    RealTimeMachine* machine = nullptr;
    void (*onChores)(FakeHost&) = nullptr;

    void at(int64_t t, HostInput input) { planned.push_back({t, input}); }

    int64_t nowNs() override { return now; }
    void sleepUntilNs(int64_t until) override {
        int64_t wake = until;
        for (const Planned& p : planned)
            if (p.at > now) wake = std::min(wake, p.at);
        if (wake == INT64_MAX) throw std::logic_error("a sleep that nothing ends");
        now = std::max(now, wake);
    }
    void takeInput(std::vector<HostInput>& into) override {
        auto due = [this](const Planned& p) { return p.at <= now; };
        for (const Planned& p : planned)
            if (due(p)) into.push_back(p.input);
        planned.erase(std::remove_if(planned.begin(), planned.end(), due), planned.end());
        if (!into.empty()) log.push_back("input");
    }
    int64_t idlePollNs() override { return idleNs; }
    bool showsFrames() override { return shows; }
    bool readyForFrame() override { return ready; }
    int64_t refreshPeriodNs() override { return periodNs; }
    void present(const uint8_t* frame, const uint8_t* dac) override {
        presents.push_back(now);
        lastPresent = "present " + std::to_string(frame[0]) + " " + std::to_string(dac[3]);
        log.push_back(lastPresent);
    }
    void chores() override {
        log.push_back("chores");
        if (machine && machine->quitAsked() && choresSawQuitAt < 0) choresSawQuitAt = now;
        if (onChores) onChores(*this);
    }
    void portKey(PortKey key) override { log.push_back("port " + std::to_string(static_cast<int>(key))); }
    void stateChanged() override {
        log.push_back(std::string("state ") + (machine && machine->paused() ? "paused " : "running ") +
                      (machine ? MachineProfiles[machine->chosenProfile()].name : ""));
    }
    void profileTaken(const MachineProfile& p) override { log.push_back(std::string("taken ") + p.name); }
};

std::vector<uint8_t> tapped;
bool tapAll(uint8_t byte) {
    tapped.push_back(byte);
    return false;
}

class RealTime : public testing::Test {
  protected:
    void SetUp() override {
        freshScreen();
        tapped.clear();
        host.machine = &machine;
        machine.setByteTap(tapAll);
        machine.startProfile(*findMachineProfile("486"));
        host.log.clear();
    }
    FakeHost host;
    RealTimeMachine machine{host};
};

// Within a pass: the input (bytes to the tap, the profile stepped), the host's chores, the frame, and only
// then the profile taken up.
TEST_F(RealTime, APassTakesTheInputThenTheChoresThenTheFrameThenTheProfile) {
    host.shows = true;
    writeWindow(0, 7);
    host.at(0, HostInput::key(F8, true));
    host.at(0, HostInput::key(A, true));
    machine.wait(3);
    EXPECT_EQ(host.now, 3 * Ms);
    EXPECT_EQ(tapped, std::vector<uint8_t>{0x1E});
    const std::vector<std::string> expected = {"input",       "state running pentium", "chores",
                                               "present 7 0", "taken pentium",         "chores"};
    EXPECT_EQ(host.log, expected);
    EXPECT_EQ(&period::profile(), findMachineProfile("pentium"));
}

int gameKeys[8];
int gameKeyCount = 0;
void gameHandler() {
    if (gameKeyCount < 8) gameKeys[gameKeyCount++] = readPort(0x60);
    writePort(0x20, 0x20);
}
bool keepA(uint8_t byte) {
    return byte != 0x1E && byte != 0x9E;
}

TEST_F(RealTime, TheTapDecidesWhichBytesReachTheKeyboardController) {
    gameKeyCount = 0;
    setInterruptVector(KeyboardInterrupt, gameHandler);
    machine.setByteTap(keepA);
    for (uint16_t usage : {A, uint16_t{0x05}}) {
        host.at(0, HostInput::key(usage, true));
        host.at(1 * Ms, HostInput::key(usage, false));
    }
    machine.poll();
    machine.poll();
    ASSERT_EQ(gameKeyCount, 2);
    EXPECT_EQ(gameKeys[0], 0x30) << "B's make";
    EXPECT_EQ(gameKeys[1], 0xB0);
    machine.setByteTap(nullptr);
    host.at(host.now, HostInput::key(A, true));
    machine.poll();
    ASSERT_EQ(gameKeyCount, 3) << "without a tap every byte goes on";
    EXPECT_EQ(gameKeys[2], 0x1E);
}

// What the game's keyboard handler made of the bytes so far: the entries of A, B and the left arrow.
std::string heldKeys() {
    std::string held;
    for (uint8_t code : {uint8_t{0x1E}, uint8_t{0x30}, ScanLeft})
        held += KeyState[code] == 1 ? '1' : '0';
    return held;
}

// Keys whose press and release come in one batch (a window thread that was busy, software that types):
// each key is held as the game next looks, and let go at its next wait or poll point, the bytes in the
// order the keys came, so a recording of them holds each at the call that took it.
TEST_F(RealTime, AKeyPressedAndLetGoInOneBatchIsSeenBeforeItIsLetGo) {
    std::memset(KeyState, 0, sizeof KeyState);
    installKeyboard();
    for (uint16_t usage : {A, B, Left}) {
        host.at(0, HostInput::key(usage, true));
        host.at(0, HostInput::key(usage, false));
    }
    struct Step {
        bool poll;
        const char* held;
        std::vector<uint8_t> bytes;  // all tapped so far
    } steps[] = {{true, "100", {0x1E}},
                 {false, "010", {0x1E, 0x9E, 0x30}},
                 {true, "001", {0x1E, 0x9E, 0x30, 0xB0, 0xE0, 0x4B}},
                 {true, "000", {0x1E, 0x9E, 0x30, 0xB0, 0xE0, 0x4B, 0xE0, 0xCB}}};
    machine.setByteTap([](uint8_t byte) {
        tapped.push_back(byte);
        return true;
    });
    for (const Step& s : steps) {
        if (s.poll)
            machine.poll();
        else
            machine.wait(1);
        EXPECT_EQ(heldKeys(), s.held) << (s.poll ? "poll" : "wait");
        EXPECT_EQ(tapped, s.bytes) << s.held;
    }
    // A press and its release that came apart, in two passes of one wait: the game never looked between
    // them, so the key is not seen.
    const int64_t t = host.now;
    tapped.clear();
    host.at(t + 2 * Ms, HostInput::key(A, true));
    host.at(t + 5 * Ms, HostInput::key(A, false));
    machine.wait(10);
    EXPECT_EQ(heldKeys(), "000");
    EXPECT_EQ(tapped, (std::vector<uint8_t>{0x1E, 0x9E})) << "both of A's bytes in that one wait";
    // A pause that would let go of a key pressed in its batch begins at the next call.
    const int64_t p = host.now;
    host.at(p, HostInput::key(A, true));
    host.at(p, HostInput::key(Pause, true));
    host.at(p + 1 * Ms, HostInput::key(Pause, false));
    host.at(p + 40 * Ms, HostInput::key(Pause, true));
    machine.poll();
    EXPECT_EQ(heldKeys(), "100");
    EXPECT_FALSE(machine.paused());
    machine.poll();
    EXPECT_EQ(host.now, p + 40 * Ms) << "the pause held that poll point until it ended";
    EXPECT_EQ(heldKeys(), "000");
    removeKeyboard();
}

// While a replay is watched the keys go to its reader even in a pause: nothing is held back, or the Space
// that ends the pause would wait behind a key for a call that never comes.
TEST_F(RealTime, WhileWatchingNoKeyWaitsSoSpaceStillEndsThePause) {
    machine.setWatching(true);
    host.at(0, HostInput::key(Space, true));
    host.at(0, HostInput::key(Space, false));
    host.at(10 * Ms, HostInput::key(A, true));
    host.at(10 * Ms, HostInput::key(A, false));
    host.at(20 * Ms, HostInput::key(Space, true));
    machine.poll();
    EXPECT_EQ(host.now, 20 * Ms);
    EXPECT_FALSE(machine.paused());
}

TEST_F(RealTime, APauseHoldsTheWaitFromItsStartToItsEndAndLetsGoOfTheKeys) {
    host.at(0, HostInput::key(A, true));
    host.at(2 * Ms, HostInput::state(HostInput::Focus, false));
    host.at(50 * Ms, HostInput::state(HostInput::Focus, true));
    machine.wait(10);
    EXPECT_EQ(host.now, 58 * Ms) << "2 ms before the pause, 8 after it";
    EXPECT_EQ(tapped, (std::vector<uint8_t>{0x1E, 0x9E}));
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "state paused 486"), 1);
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "state running 486"), 1);
    EXPECT_FALSE(machine.paused());
}

TEST_F(RealTime, AQuitGoesThroughAPauseAndReachesTheChores) {
    host.at(1 * Ms, HostInput::key(Pause, true));
    host.at(30 * Ms, HostInput::state(HostInput::Quit, true));
    machine.wait(10);
    EXPECT_TRUE(machine.quitAsked());
    EXPECT_TRUE(machine.paused()) << "the pause's cause is still there";
    EXPECT_EQ(host.choresSawQuitAt, 30 * Ms) << "the chores of the very pass that took the quit";
    EXPECT_EQ(host.now, 39 * Ms) << "the rest of the wait runs: a quit is the host's to act on";
    EXPECT_TRUE(tapped.empty());
}

TEST_F(RealTime, FramesAreHandedOverOnTheGridWhenTheHostIsReadyAndTheyChanged) {
    host.shows = true;
    writeWindow(0, 1);
    machine.wait(1);  // 0: the first look hands the frame over
    writeWindow(0, 2);
    machine.wait(1);   // 1 and 2: between the grid's points
    machine.wait(20);  // 16: on the grid, changed; 22
    host.ready = false;
    writeWindow(0, 3);
    machine.wait(15);  // 32: on the grid, but the host is still busy; 37
    host.ready = true;
    machine.wait(12);  // 48: handed over; 49
    machine.wait(21);  // 64: on the grid, unchanged: nothing handed over; 70
    EXPECT_EQ(host.presents, (std::vector<int64_t>{0, 16 * Ms, 48 * Ms}));
    // New colours after a quiet period go at once, between the grid's points.
    writePort(0x3C8, 1);
    for (uint8_t c : {63, 0, 0})
        writePort(0x3C9, c);
    period::takeWorkNs();  // the port writes' modelled time is not this test's
    machine.wait(1);
    EXPECT_EQ(host.presents.back(), 70 * Ms);
    EXPECT_EQ(host.lastPresent, "present 3 63") << "the core's copy of the frame and of the DAC";
    // A mode set is looked at the next chance, not at the grid's next point.
    writeWindow(0, 4);
    machine.videoModeChanged(true);
    machine.wait(1);
    EXPECT_EQ(host.presents.back(), 71 * Ms);
}

TEST_F(RealTime, WithoutAWindowNoLookWakesTheWait) {
    host.shows = false;
    writeWindow(0, 5);
    machine.wait(40);
    EXPECT_TRUE(host.presents.empty());
    EXPECT_EQ(host.now, 40 * Ms);
}

TEST_F(RealTime, TheMachinesKeysStepTheProfileAndTheHostGetsFullscreenAndScreenshot) {
    host.at(0, HostInput::key(F7, true));
    host.at(0, HostInput::key(F7, false));
    host.at(0, HostInput::key(F7, true));  // at the slowest already: stays
    host.at(0, HostInput::key(F11, true));
    host.at(0, HostInput::key(F12, true));
    host.at(0, HostInput::key(Pause, true));
    host.at(50 * Ms, HostInput::key(Pause, false));
    host.at(100 * Ms, HostInput::key(Pause, true));  // the pause ends, and with it the poll point
    machine.poll();
    EXPECT_EQ(host.now, 100 * Ms);
    const std::vector<std::string> expected = {"input",  "state paused 486", "state paused 386", "port 4",
                                               "port 5", "chores",           "taken 386"};
    ASSERT_GE(host.log.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), host.log.begin()))
        << testing::PrintToString(host.log);
    EXPECT_TRUE(tapped.empty());
    host.log.clear();
    machine.chooseProfile(3);
    machine.poll();
    EXPECT_NE(std::find(host.log.begin(), host.log.end(), "taken native"), host.log.end());
    EXPECT_EQ(&period::profile(), findMachineProfile("native"));
}

TEST_F(RealTime, F7AndF8StepAlongTheProfilesSlowestFirstAndStopAtTheEnds) {
    // The profiles in their order: 386, 486, pentium, native.
    struct Case {
        const char* from;
        uint16_t key;
        const char* to;
    } cases[] = {{"386", F7, "386"},        {"486", F7, "386"},      {"pentium", F7, "486"},
                 {"native", F7, "pentium"}, {"386", F8, "486"},      {"486", F8, "pentium"},
                 {"pentium", F8, "native"}, {"native", F8, "native"}};
    for (const Case& c : cases) {
        machine.startProfile(*findMachineProfile(c.from));
        host.at(host.now, HostInput::key(c.key, true));
        host.at(host.now, HostInput::key(c.key, false));
        machine.poll();
        EXPECT_STREQ(MachineProfiles[machine.chosenProfile()].name, c.to) << c.from << " " << c.key;
        EXPECT_EQ(&period::profile(), findMachineProfile(c.to)) << "taken up in the same pass";
    }
}

TEST_F(RealTime, APollPointWithNothingToTakeSleepsTheHostsIdleTime) {
    host.idleNs = 500 * Ms;
    machine.poll();
    EXPECT_EQ(host.now, 500 * Ms);
    host.at(620 * Ms, HostInput::key(A, true));
    machine.poll();
    EXPECT_EQ(host.now, 620 * Ms) << "a key ends the sleep";
    EXPECT_EQ(tapped, std::vector<uint8_t>{0x1E});
}

TEST_F(RealTime, IdlingTakesTheInputLooksAtTheFrameAndSleeps) {
    host.shows = true;
    writeWindow(0, 9);
    host.at(0, HostInput::key(A, true));
    EXPECT_TRUE(machine.takeInput());
    EXPECT_FALSE(machine.takeInput());
    machine.idle(20 * Ms);
    EXPECT_EQ(host.now, 20 * Ms);
    EXPECT_EQ(host.presents, std::vector<int64_t>{0});
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "chores"), 0) << "no pass, so no chores";
}

}  // namespace
