// verifier_tests.cpp -- the verdict on a replay from its exit, its output and its results.
#include <gtest/gtest.h>

#include "board/verifier.h"

namespace {

SandboxOutcome exited(int code, const std::string& output = "") {
    SandboxOutcome o;
    o.started = o.exited = true;
    o.exitCode = code;
    o.output = output;
    return o;
}

const std::string Entered =
    "{\"game\":1,\"score\":14,\"delayRatio\":4,\"end\":\"health\",\"input\":"
    "\"1111111111111111111111111111111111111111111111111111111111111111\",\"place\":9,"
    "\"name\":\"7a6564\"}\n";
const std::string NoPlace =
    "{\"game\":2,\"score\":0,\"delayRatio\":4,\"end\":\"esc\",\"input\":"
    "\"2222222222222222222222222222222222222222222222222222222222222222\",\"place\":null,"
    "\"name\":null}\n";

TEST(JudgeReplay, RefusalsAndTheirReasons) {
    VerifierConfig config;
    config.limits.wallMs = 60000;
    config.limits.cpuSeconds = 30;
    config.maxGameMs = 7'200'000;
    SandboxOutcome wall = exited(0), cpu, signalled;
    wall.exited = false;
    wall.wallLimit = true;
    cpu.started = true;
    cpu.signal = 9;
    cpu.cpuLimit = true;
    signalled.started = true;
    signalled.signal = 11;
    static const struct {
        const char* what;
        SandboxOutcome outcome;
        std::string results;
        std::string reason;
    } cases[] = {
        {"a line the game cannot play", exited(64, "ketralon-headless: ../recording line 9: bad time 'x'\n"),
         "", "not a recording the game plays: line 9: bad time 'x'"},
        {"hours at the menu", exited(124, "headless: virtual time passed 7200000 ms (--max-time)\n"), "",
         "over the game-time limit of 120 minutes"},
        {"wall clock", wall, "", "the replay did not finish within the wall-clock limit of 60 s"},
        {"CPU", cpu, "", "the replay went over the CPU-time limit of 30 s"},
        {"a crash", signalled, "", "the replay did not finish (signal 11)"},
        {"a run-time error", exited(1, "Runtime error 2 at 0000:0000\n"), "",
         "the replay did not finish (exit 1: Runtime error 2 at 0000:0000)"},
        {"a slow-motion game", exited(0),
         "{\"game\":1,\"score\":14,\"delayRatio\":1000,\"end\":\"health\",\"place\":9,\"name\":\"61\"}\n",
         "game 1 was played at delay 1000; only delays the menu can set (0..15) are taken"},
        {"a negative delay", exited(0),
         "{\"game\":1,\"score\":3,\"delayRatio\":-1,\"end\":\"esc\",\"place\":0,\"name\":\"61\"}\n",
         "game 1 was played at delay -1; only delays the menu can set (0..15) are taken"},
        {"a table the game cannot read", exited(0),
         "{\"game\":1,\"score\":3,\"delayRatio\":3,\"end\":\"esc\",\"place\":null,\"name\":null,\"table\":"
         "\"unreadable\"}\n",
         "its starting high-score table is not one the game reads"},
        {"no entry", exited(0), NoPlace, "no game of it made an entry in the high-score table"},
        {"no game", exited(0), "", "no game of it made an entry in the high-score table"},
        {"results that do not read", exited(0), "{\"game\":\n", "the verifier's results do not read"},
        {"an entry without the digest of its input", exited(0),
         "{\"game\":1,\"score\":14,\"delayRatio\":4,\"end\":\"health\",\"place\":9,\"name\":\"61\"}\n",
         "the verifier's results do not read"},
        {"an entry with a digest that is none", exited(0),
         "{\"game\":1,\"score\":14,\"delayRatio\":4,\"end\":\"health\",\"input\":\"\",\"place\":9,"
         "\"name\":\"61\"}\n",
         "the verifier's results do not read"},
    };
    for (const auto& c : cases) {
        Verdict v = judgeReplay(config, c.outcome, c.results);
        EXPECT_FALSE(v.verified) << c.what;
        EXPECT_EQ(v.reason, c.reason) << c.what;
    }
}

// A recording that ends with display-lost replays to the window's own end: exit 1 and its line.
TEST(JudgeReplay, ALostDisplayEndsTheSessionAsTheWindowDid) {
    VerifierConfig config;
    Verdict v = judgeReplay(
        config, exited(1, "ketralon: the connection to the display was lost; settings saved\n"), Entered);
    EXPECT_TRUE(v.verified) << v.reason;
    EXPECT_EQ(v.entries.size(), 1u);
}

TEST(JudgeReplay, EntriesAreTheGamesThatTookAPlace) {
    VerifierConfig config;
    Verdict v = judgeReplay(config, exited(0),
                            Entered + NoPlace +
                                "{\"game\":3,\"score\":20,\"delayRatio\":0,\"end\":\"esc\",\"input\":"
                                "\"3333333333333333333333333333333333333333333333333333333333333333\","
                                "\"place\":9,\"name\":\"6e6f6e616d65\"}\n");
    ASSERT_TRUE(v.verified) << v.reason;
    ASSERT_EQ(v.entries.size(), 2u);
    EXPECT_EQ(v.entries[0].game, 1);
    EXPECT_EQ(v.entries[0].score, 14);
    EXPECT_EQ(v.entries[0].delay, 4);
    EXPECT_EQ(v.entries[0].nameHex, "7a6564");
    EXPECT_EQ(v.entries[0].key, "game 1 " + std::string(64, '1')) << "counted by its number and input";
    EXPECT_EQ(v.entries[1].game, 3);
    EXPECT_EQ(v.entries[1].delay, 0);
    EXPECT_EQ(v.entries[1].key, "game 3 " + std::string(64, '3'));
}

}  // namespace
