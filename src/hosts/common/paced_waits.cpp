// paced_waits.cpp -- deadlines of modelled work plus the wait's own time, held through pauses.
#include "hosts/common/paced_waits.h"

#include <algorithm>
#include <cstdint>

int64_t PacedWaits::holdWhilePaused(WaitHost& host) {
    if (!host.paused()) return 0;
    const int64_t began = host.nowNs();
    while (host.paused()) {
        host.sleepUntilNs(host.nextLookNs());
        host.service();
    }
    return host.nowNs() - began;
}

int64_t PacedWaits::workDoneAt(int64_t now, uint64_t workNs) const {
    if (workNs == 0 || lastReturnNs_ < 0) return now + static_cast<int64_t>(workNs);
    return std::max(now, lastReturnNs_ + static_cast<int64_t>(workNs));
}

void PacedWaits::wait(WaitHost& host, uint16_t ms, uint64_t workNs) {
    const int64_t start = host.nowNs();
    workNs += pendingWorkNs_;
    pendingWorkNs_ = 0;
    if (ms == 0) {
        // A wait of 0 after a little work (a glyph of a string drawn without pauses) does not sleep for it:
        // the time is owed to the next wait that sleeps, counted from the same return.
        const int64_t owed = workDoneAt(start, workNs) - start;
        if (owed < MinSleepNs) {
            host.service();
            if (holdWhilePaused(host) > 0 || owed <= 0)
                lastReturnNs_ = host.nowNs();
            else
                pendingWorkNs_ = workNs;
            return;
        }
    }
    int64_t deadline = workDoneAt(start, workNs) + int64_t{ms} * 1'000'000 - lagNs_;
    int64_t now;
    for (;;) {
        host.service();
        if (int64_t held = holdWhilePaused(host); held > 0) {
            // The wait goes on where it stopped; what was owed before the pause is forgiven.
            deadline += held + lagNs_;
            lagNs_ = 0;
        }
        now = host.nowNs();
        if (now >= deadline) break;
        host.sleepUntilNs(std::min(deadline, host.nextLookNs()));
    }
    lagNs_ = std::min(now - deadline, MaxLagNs);
    lastReturnNs_ = now;
}

void PacedWaits::poll(WaitHost& host, uint64_t workNs, int64_t idleNs) {
    workNs += pendingWorkNs_;
    pendingWorkNs_ = 0;
    int64_t now = host.nowNs();
    const int64_t workDone = workDoneAt(now, workNs);
    bool delivered = host.service();
    // A pass that finds nothing new gives the core away for up to idleNs, the period PC's work included; a
    // key that comes ends it once that work is done.
    const int64_t until = delivered ? workDone : std::max(workDone, now + idleNs);
    for (;;) {
        if (holdWhilePaused(host) > 0) break;  // back where it stopped: the loop goes on at once
        now = host.nowNs();
        if (now >= until || (delivered && now >= workDone)) break;
        host.sleepUntilNs(std::min(delivered ? workDone : until, host.nextLookNs()));
        delivered |= host.service();
    }
    lastReturnNs_ = host.nowNs();
}
