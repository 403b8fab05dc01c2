// record_clock_tests.cpp -- what ketralon-headless --record stamps: the game's clock of the window, never the
// virtual clock's jumps at poll points.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "port/session/recorder.h"
#include "support.h"

namespace {

// The stamp the window would give a byte taken in the call now running, kept here from the calls alone: the
// sum of the waits so far (a poll point adds nothing) and how many calls before it ended at that sum.
uint64_t sumOfWaits = 0;
uint64_t endedAtSum = 0;
std::string expected;

void callStarts(uint16_t ms) {
    if (ms != 0) endedAtSum = 0;
    sumOfWaits += ms;
    endedAtSum++;
}

void noteByte() {
    const uint8_t byte = readPort(0x60);
    writePort(0x20, 0x20);
    char line[64];
    std::snprintf(line, sizeof line, "%llu:%llu byte 0x%02X\n", static_cast<unsigned long long>(sumOfWaits),
                  static_cast<unsigned long long>(endedAtSum - 1), byte);
    expected += line;
}

// A poll-heavy run: keys the script puts far ahead of the waits, which only the poll points' jumps reach
// (the menu's loop), bytes taken inside waits and at a wait's very end, a stamped key that waits for the
// fourth call at its time, and waits of 0 ms among the poll points.
TEST(RecordClock, HeadlessStampsAreTheSumOfTheWaitsAndTheCallsEndedThere) {
    TempDir dir;
    const std::string script =
        "1 byte 0x10\n"     // inside the first wait
        "50 byte 0x11\n"    // the first poll point jumps here ...
        "50 byte 0x12\n"    // ... and takes both
        "60 byte 0x13\n"    // the next poll point
        "500 byte 0x14\n"   // a poll point after a 0 ms wait
        "505 byte 0x15\n"   // inside a 10 ms wait from 500
        "510 byte 0x16\n"   // at that wait's very end
        "2000 byte 0x17\n"  // a jump
        "2000:3 byte 0x18\n"
        "2001 byte 0x19\n"  // inside a 2 ms wait
        "9000 byte 0x1A\n";
    // Each call: a wait of that many ms, or -1 for a poll point.
    const std::vector<int> calls = {3, -1, -1, 0, -1, 10, -1, -1, -1, -1, 0, 2, 0, 5};
    const std::string rec = dir.file("rec");
    pid_t child = fork();
    if (child == 0) {
        HeadlessOptions options;
        options.seedGiven = true;
        options.seed = 1;
        options.recordPath = rec;
        freshMachineWith(options, script);
        setInterruptVector(KeyboardInterrupt, noteByte);
        enableInterrupts();
        for (int c : calls) {
            callStarts(c < 0 ? 0 : static_cast<uint16_t>(c));
            if (c < 0)
                pollPoint();
            else
                waitMs(static_cast<uint16_t>(c));
        }
        recorder::finish();
        FILE* out = std::fopen(dir.file("expected").c_str(), "w");
        _exit(out && std::fputs(expected.c_str(), out) >= 0 && std::fclose(out) == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run failed: " << status;

    const std::string want = readTextFile(dir.file("expected"));
    EXPECT_EQ(std::count(want.begin(), want.end(), '\n'), 10) << "not every byte came:\n" << want;
    std::istringstream lines(readTextFile(rec));
    std::string line, got;
    while (std::getline(lines, line))
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') got += line + "\n";
    EXPECT_EQ(got, want);
}

}  // namespace
