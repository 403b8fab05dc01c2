// paced_waits.h -- a real-time machine's waits and poll points: the period PC's work first, then the wait.
//
// A wait of n ms on a machine profile lets the modelled time of the work done since the last wait or poll
// point pass (counted from when that one returned: the time this computer already took for the work is
// part of it, so a frame lasts as long as the period PC's, or as this computer's where that is longer),
// then n ms, to one deadline; the time the last wait ran past its own deadline comes off (up to
// MaxLagNs), so overshoot never adds up. While the machine is paused no wait ends and no poll point
// returns; the time spent paused is added to the deadline, so the wait resumes where it stopped. Modelled
// work is slept, never spun. Portable: the machine passes in its clock, its sleep and its chores.
#pragma once

#include <cstdint>

class WaitHost {
  public:
    virtual ~WaitHost() = default;
    virtual int64_t nowNs() = 0;
    // Sleeps until `untilNs`, or less when something comes (key bytes, a quit, a change of pause).
    virtual void sleepUntilNs(int64_t untilNs) = 0;
    // The chores of every pass: key bytes to the keyboard controller (true when there were any), a frame
    // handed over when one is due, a new machine profile taken up. A quit ends the program from here.
    virtual bool service() = 0;
    virtual bool paused() = 0;
    // When the frame is next to be looked at; INT64_MAX for never.
    virtual int64_t nextLookNs() = 0;
};

class PacedWaits {
  public:
    // The most a wait that ran late takes off the next: a stall (a slow paint, a busy machine) is not
    // caught up by a run of waits that return at once, which would make the game race.
    static constexpr int64_t MaxLagNs = 8'000'000;
    // The least a wait of 0 ms sleeps for modelled work; less is owed to the next wait, which sleeps it.
    static constexpr int64_t MinSleepNs = 1'000'000;

    void wait(WaitHost& host, uint16_t ms, uint64_t workNs);
    // A pass that finds nothing new sleeps up to `idleNs` (the host's choice: how soon a key must be seen,
    // against how often it wakes), or less when a key comes.
    void poll(WaitHost& host, uint64_t workNs, int64_t idleNs);
    int64_t lagNs() const { return lagNs_; }

  private:
    // Sleeps through a pause; the time it lasted, 0 when not paused.
    int64_t holdWhilePaused(WaitHost& host);
    // When the period PC would have finished the work begun at the last return.
    int64_t workDoneAt(int64_t now, uint64_t workNs) const;

    int64_t lagNs_ = 0;
    int64_t lastReturnNs_ = -1;   // none yet
    uint64_t pendingWorkNs_ = 0;  // modelled work since lastReturnNs_ that no sleep has covered yet
};
