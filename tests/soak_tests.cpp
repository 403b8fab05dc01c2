// soak_tests.cpp -- many games on seeded random keys, with the game's invariants checked after every frame.
//
// KETRALON_SOAK_FRAMES sets the length (a short run by default; a long campaign passes 1000000).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>

#include "game/world.h"
#include "shell/program.h"
#include "support.h"

namespace {

struct SoakState {
    uint64_t frames = 0;
    uint64_t games = 0;
    uint64_t kills = 0;
    uint64_t allocationsDuringPlay = 0;
    uint64_t lastAllocations = 0;
    bool inGame = false;
    std::string firstBroken;
};
SoakState soak;

void breakOnce(const std::string& what) {
    if (soak.firstBroken.empty()) soak.firstBroken = "frame " + std::to_string(soak.frames) + ": " + what;
}

void checkFrame(FrameEnd end) {
    soak.frames++;
    const GameStateRecord& g = GameState;
    uint64_t now = heapAllocations();
    if (soak.inGame) soak.allocationsDuringPlay += now - soak.lastAllocations;
    // A frame that the health test ends has not run the status step, which caps health.
    if (end != FrameEnd::Health && g.health > 50) breakOnce("health " + std::to_string(g.health));
    if (g.playerX < 63 || g.playerX > 577) breakOnce("playerX " + std::to_string(g.playerX));
    if (g.aimAngle < -60 || g.aimAngle > 0) breakOnce("aimAngle " + std::to_string(g.aimAngle));
    if (g.nextDrop < 0 || g.nextDrop > 199) breakOnce("nextDrop " + std::to_string(g.nextDrop));
    if (end != FrameEnd::Health)
        for (const BloodDrop& d : g.drops)
            if (toPixel(d.x) < 0 || toPixel(d.x) > 639 || toPixel(d.y) < 0 || toPixel(d.y) > 399)
                breakOnce("drop at " + std::to_string(d.x) + ", " + std::to_string(d.y));
    soak.inGame = end == FrameEnd::None;
    if (end != FrameEnd::None) {
        soak.games++;
        soak.kills += static_cast<uint64_t>(g.score);
    }
    soak.lastAllocations = heapAllocations();
}

// Keys as a restless player presses them: Space held most of the time, walking and aiming, a start
// key now and then for the menu, Enter for the name entry, and Esc every few seconds.
std::string randomScript(uint64_t seed, uint64_t untilMs) {
    std::mt19937_64 rng(seed);
    auto pick = [&](uint64_t n) { return rng() % n; };
    std::ostringstream s;
    const char* held[] = {"space", "left", "right", "up", "down"};
    bool down[5] = {};
    for (uint64_t t = 100; t < untilMs; t += 20 + pick(300)) {
        uint64_t r = pick(100);
        if (r < 60) {
            int k = r < 25 ? 0 : static_cast<int>(1 + pick(4));
            s << t << (down[k] ? " release " : " press ") << held[k] << "\n";
            down[k] = !down[k];
        } else if (r < 80) {
            s << t << " tap 1\n";
        } else if (r < 90) {
            s << t << " tap enter\n";
        } else if (r < 95) {
            s << t << " tap " << static_cast<char>('a' + pick(26)) << "\n";
        } else if (r < 97) {
            s << t << " tap esc\n";
        }
    }
    return s.str();
}

TEST(Soak, InvariantsHoldAndPlayAllocatesNothing) {
    const char* env = std::getenv("KETRALON_SOAK_FRAMES");
    const uint64_t frames = env ? std::strtoull(env, nullptr, 10) : 20000;
    TempDir dir;
    dir.copyDataFiles();
    HeadlessOptions options;
    options.seedGiven = true;
    options.seed = 2026;
    options.maxFrames = frames;
    options.maxTimeMs = ~0ull / 4;
    freshMachineWith(options, randomScript(7, frames * 15 + 600'000));
    soak = SoakState{};
    setFrameObserver(checkFrame);
    int code = exitCodeOf([] { programMain(); });
    EXPECT_EQ(code, ExitTimeLimit) << "the run ended before its frames were played";
    EXPECT_EQ(soak.frames, frames);
    EXPECT_GT(soak.games, 1u);
    EXPECT_EQ(soak.firstBroken, "");
    EXPECT_EQ(soak.allocationsDuringPlay, 0u);
    EXPECT_GT(soak.kills, 0u);
    RecordProperty("games", static_cast<int>(soak.games));
    RecordProperty("kills", static_cast<int>(soak.kills));
}

}  // namespace
