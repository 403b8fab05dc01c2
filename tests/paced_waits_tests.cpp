// paced_waits_tests.cpp -- the real-time core's waits on a fake clock: the modelled work slept first, then
// the wait's own time; overshoot handed on; a pause holds a wait or a poll point and resumes where it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "display/sprites.h"
#include "hosts/common/paced_waits.h"
#include "hosts/common/pause.h"
#include "machine/period/machine_profiles.h"
#include "machine/period/period.h"
#include "support.h"

namespace {

constexpr int64_t Ms = 1'000'000;
constexpr int64_t IdleNs = 1 * Ms;  // the window's poll points' idle sleep

// A clock that moves only when slept on: each sleep ends at its target plus `oversleepNs`, or earlier at
// the start of a pause planned for [pauseAt, resumeAt), during which only a sleep moves on to resumeAt.
class FakeHost : public WaitHost {
  public:
    int64_t now = 0;
    int64_t oversleepNs = 0;
    int64_t pauseAt = -1, resumeAt = -1;
    int64_t nextLook = INT64_MAX;
    std::vector<int64_t> sleeps;  // the targets asked for
    int services = 0, servicesWhilePaused = 0;
    int keyBytesAt = -1;  // the service call that finds key bytes

    int64_t nowNs() override { return now; }
    void sleepUntilNs(int64_t until) override {
        sleeps.push_back(until);
        if (pause.paused()) {
            now = resumeAt;
            pause.pauseKey();
            return;
        }
        if (pauseAt >= 0 && now <= pauseAt && pauseAt < until) {
            now = pauseAt;
            pause.pauseKey();
            return;
        }
        now = std::max(now, until) + oversleepNs;
    }
    bool service() override {
        services++;
        if (pause.paused()) servicesWhilePaused++;
        return services == keyBytesAt;
    }
    bool paused() override { return pause.paused(); }
    int64_t nextLookNs() override { return nextLook; }

    PauseState pause;
};

TEST(PacedWaits, AWaitSleepsTheModelledWorkThenItsOwnTimeToOneDeadline) {
    struct Case {
        uint16_t ms;
        uint64_t workNs;
        int64_t endsAt;
    } cases[] = {
        {3, 0, 3 * Ms}, {3, 5 * Ms, 8 * Ms}, {0, 2'500'000, 2'500'000}, {15, 123'456, 15 * Ms + 123'456}};
    for (const Case& c : cases) {
        FakeHost host;
        PacedWaits waits;
        waits.wait(host, c.ms, c.workNs);
        EXPECT_EQ(host.now, c.endsAt) << c.ms << " ms + " << c.workNs << " ns";
        ASSERT_EQ(host.sleeps.size(), 1u) << "one sleep, never a spin";
        EXPECT_EQ(host.sleeps[0], c.endsAt);
        EXPECT_GE(host.services, 1);
    }
}

TEST(PacedWaits, TheWindowSleepsTheCountsTimesTheProfilesCostsThenTheDelay) {
    // Ten cells erased on each period profile, then the frame's wait of 3 ms, as the window machine does it.
    for (const char* name : {"386", "486", "pentium", "native"}) {
        const MachineProfile& p = *findMachineProfile(name);
        freshScreen();
        period::start(p);
        for (uint16_t x = 0; x < 160; x += 16)
            eraseCell(x, 0);
        FakeHost host;
        PacedWaits waits;
        waits.wait(host, 3, period::takeWorkNs());
        const int64_t erase = p.costNs[WorkEraseBlocks] + 256 * int64_t{p.costNs[WorkBlitBytes]};
        EXPECT_EQ(host.now, 10 * erase + 3 * Ms) << name;
        ASSERT_EQ(host.sleeps.size(), 1u);
    }
}

TEST(PacedWaits, TheTimeThisComputerTookForTheWorkIsPartOfTheModelledTime) {
    FakeHost host;
    PacedWaits waits;
    waits.wait(host, 3, 0);
    EXPECT_EQ(host.now, 3 * Ms);
    host.now += 2 * Ms;           // the frame's drawing, natively
    waits.wait(host, 3, 5 * Ms);  // the period PC's 5 ms began when the last wait returned
    EXPECT_EQ(host.now, 11 * Ms);
    host.now += 7 * Ms;  // slower natively than the period PC: nothing more is added
    waits.wait(host, 3, 5 * Ms);
    EXPECT_EQ(host.now, 21 * Ms);
    host.now += 1 * Ms;  // no work modelled (native): the wait counts from now, as it always did
    waits.wait(host, 3, 0);
    EXPECT_EQ(host.now, 25 * Ms);
}

TEST(PacedWaits, LittleWorkBeforeAWaitOfZeroIsOwedToTheNextWaitThatSleeps) {
    FakeHost host;
    PacedWaits waits;
    for (int glyph = 0; glyph < 3; glyph++)
        waits.wait(host, 0, 300'000);  // a string's glyphs, drawn without pauses
    EXPECT_TRUE(host.sleeps.empty());
    EXPECT_EQ(host.services, 3) << "keys are still taken at each";
    waits.wait(host, 3, 0);
    EXPECT_EQ(host.now, 3 * Ms + 900'000);
    // Owed past a millisecond, a wait of 0 sleeps it.
    for (int glyph = 0; glyph < 4; glyph++)
        waits.wait(host, 0, 300'000);
    ASSERT_EQ(host.sleeps.size(), 2u);
    EXPECT_EQ(host.now, 3 * Ms + 900'000 + 1'200'000);
}

TEST(PacedWaits, AWaitWithNothingToDoDoesNotSleep) {
    FakeHost host;
    PacedWaits waits;
    waits.wait(host, 0, 0);
    EXPECT_TRUE(host.sleeps.empty());
    EXPECT_EQ(host.services, 1);
}

TEST(PacedWaits, OvershootComesOffTheNextWaitUpToItsBound) {
    FakeHost host;
    host.oversleepNs = 2 * Ms;
    PacedWaits waits;
    waits.wait(host, 3, 5 * Ms);  // deadline 8, ends at 10
    EXPECT_EQ(host.now, 10 * Ms);
    waits.wait(host, 3, 0);  // deadline 10 + 3 - 2 = 11, ends at 13
    EXPECT_EQ(host.sleeps.back(), 11 * Ms);
    EXPECT_EQ(host.now, 13 * Ms);
    // A stall far past the deadline is handed on only up to the bound.
    host.oversleepNs = 50 * Ms;
    waits.wait(host, 3, 0);
    EXPECT_EQ(waits.lagNs(), PacedWaits::MaxLagNs);
}

TEST(PacedWaits, APauseHoldsTheWaitAndItResumesWhereItStopped) {
    FakeHost host;
    host.pauseAt = 4 * Ms;
    host.resumeAt = 104 * Ms;
    PacedWaits waits;
    waits.wait(host, 3, 5 * Ms);  // 4 ms done before the pause, 4 ms after it
    EXPECT_EQ(host.now, 108 * Ms);
    EXPECT_GE(host.servicesWhilePaused, 1) << "key releases are handed over during the pause";
    EXPECT_EQ(waits.lagNs(), 0);
}

TEST(PacedWaits, APollPointSleepsItsWorkAndDoesNotReturnWhilePaused) {
    {
        FakeHost host;
        PacedWaits waits;
        waits.poll(host, 2 * Ms, IdleNs);  // the work is longer than a pass's pause: one sleep, to its end
        EXPECT_EQ(host.now, 2 * Ms);
        ASSERT_EQ(host.sleeps.size(), 1u);
    }
    {
        FakeHost host;
        PacedWaits waits;
        waits.poll(host, 0, IdleNs);  // native, nothing came: a millisecond given away, as it always was
        EXPECT_EQ(host.now, 1 * Ms);
        host.keyBytesAt = host.services + 1;
        waits.poll(host, 0, IdleNs);  // native, a key waiting: back at once
        EXPECT_EQ(host.now, 1 * Ms);
        waits.poll(host, 0, 500 * Ms);  // a host that asks for a longer idle sleep gets it
        EXPECT_EQ(host.now, 501 * Ms);
        waits.poll(host, 700 * Ms, 500 * Ms);  // and the work still when it is longer
        EXPECT_EQ(host.now, 1201 * Ms);
    }
    {
        FakeHost host;
        PacedWaits waits;
        waits.poll(host, 300'000, IdleNs);  // nothing came: the pass gives the core away for a millisecond
        EXPECT_EQ(host.now, 1 * Ms);
        ASSERT_EQ(host.sleeps.size(), 1u);
    }
    {
        FakeHost host;
        host.keyBytesAt = 2;  // a key comes during the work: taken, and the poll ends when the work does
        PacedWaits waits;
        waits.poll(host, 2 * Ms, IdleNs);
        EXPECT_EQ(host.now, 2 * Ms);
    }
    {
        FakeHost host;
        host.keyBytesAt = 1;  // a key came: back at once after the work
        PacedWaits waits;
        waits.poll(host, 2 * Ms, IdleNs);
        EXPECT_EQ(host.now, 2 * Ms);
    }
    {
        FakeHost host;
        host.pause.pauseKey();
        host.resumeAt = 500 * Ms;
        PacedWaits waits;
        waits.poll(host, 0, IdleNs);
        EXPECT_EQ(host.now, 500 * Ms);
        EXPECT_FALSE(host.pause.paused());
    }
}

}  // namespace
