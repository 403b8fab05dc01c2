// paced_waits.cpp -- deadlines of modelled work plus the wait's own time, held through pauses.
#include "platform/paced_waits.h"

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
    if (ms == 0 && workNs == 0) {
        host.service();
        holdWhilePaused(host);
        lastReturnNs_ = host.nowNs();
        return;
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

void PacedWaits::poll(WaitHost& host, uint64_t workNs) {
    // The period PC is busy with the loop's work until `until`; keys that come meanwhile are taken here.
    int64_t until = workDoneAt(host.nowNs(), workNs);
    bool delivered = false, wasPaused = false;
    for (;;) {
        delivered |= host.service();
        if (int64_t held = holdWhilePaused(host); held > 0) {
            until += held;
            wasPaused = true;
        }
        if (host.nowNs() >= until) break;
        host.sleepUntilNs(std::min(until, host.nextLookNs()));
    }
    if (!delivered && !wasPaused) {
        // Nothing new: give the core away for up to a millisecond, or until a key comes.
        host.sleepUntilNs(std::min(host.nowNs() + PollPauseNs, host.nextLookNs()));
        host.service();
    }
    lastReturnNs_ = host.nowNs();
}
