// gameplay_run_tests.cpp -- whole games: no heap use in play, replays that repeat, a game played out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "display/vesa_screen.h"
#include "game/blood.h"
#include "game/freaks.h"
#include "game/player.h"
#include "game/shooting.h"
#include "game/status.h"
#include "gameplay_fixtures.h"
#include "shell/settings.h"

namespace {

// Heap allocations of the test program from its construction on (operator new is counted in support.cpp).
class CountAllocations {
  public:
    CountAllocations() : start_(heapAllocations()) {}
    uint64_t count() const { return heapAllocations() - start_; }

  private:
    uint64_t start_;
};

TEST(HeapDuringPlay, ABusyGameAllocatesNothing) {
    freshGame();
    GameState.score = 1000;  // tough, fast freaks: the slots stay full of living freaks
    resetBlood();
    for (int16_t i = 0; i < FreakSlots; i++)
        spawnFreak(i);
    KeyState[ScanSpace] = 1;
    int kills = 0, mostInFlight = 0, framesWithAllAlive = 0;
    uint64_t allocations;
    {
        CountAllocations counter;
        for (int frame = 0; frame < 6000; frame++) {
            // The player sweeps the gun up and down and walks back and forth.
            KeyState[ScanUp] = (frame / 60) % 2 == 0;
            KeyState[ScanDown] = !KeyState[ScanUp];
            KeyState[ScanLeft] = (frame / 500) % 2 == 0;
            KeyState[ScanRight] = !KeyState[ScanLeft];
            int32_t score = GameState.score;
            drawPlayer();
            updateFreaks();
            GameState.health = 50;  // the test keeps the player alive
            if (GameState.fireRequested == 1) fireShot();
            updateBlood();
            updateHealthBar();
            updateKillCounter();
            waitMs(0);
            readPlayerKeys();
            int alive = 0, inFlight = 0;
            for (const Freak& f : GameState.freaks)
                alive += f.hitPoints > 0;
            for (const BloodDrop& d : GameState.drops)
                inFlight += d.y < 12799;
            framesWithAllAlive += alive == FreakSlots;
            mostInFlight = std::max(mostInFlight, inFlight);
            kills += GameState.score - score;
        }
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(kills, 10) << "a busy game kills";
    EXPECT_GT(framesWithAllAlive, 1000) << "every freak alive in many frames";
    EXPECT_GT(mostInFlight, 100) << "many drops in flight";
}

TEST(HeapDuringPlay, TheFrameLoopWithItsWaitsAndKeysAllocatesNothing) {
    freshGame("0 press space\n+100 press left\n+1500 release left\n+1 press up\n+9000 press esc\n");
    installKeyboard();
    delayRatio = 3;
    resetGameState();
    resetBlood();
    for (int16_t i = 0; i < FreakSlots; i++)
        spawnFreak(i);
    GameState.fireRequested = 14;
    uint64_t allocations;
    uint64_t framesBefore = headlessFramesDone();
    {
        CountAllocations counter;
        playFrames();
        allocations = counter.count();
    }
    removeKeyboard();
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(headlessFramesDone() - framesBefore, 1000u);
    EXPECT_GT(GameState.score, 0);
}

// ---- Runs of ketralon-headless ---------------------------------------------------------------------

struct TraceFreak {
    int x, y, vx, vy, hitPoints, dyingPhase, kind, animFrame;
};
struct TraceLine {
    int game, frame, score, health, playerX, aimAngle, facingLeft, fireRequested;
    std::string end;
    std::vector<TraceFreak> freaks;
};

int numberAfter(const std::string& text, const std::string& key, size_t& at) {
    at = text.find("\"" + key + "\":", at);
    if (at == std::string::npos) throw std::runtime_error("no field " + key + " in " + text);
    at += key.size() + 3;
    return std::atoi(text.c_str() + at);
}

std::vector<TraceLine> readTrace(const std::string& path) {
    std::vector<TraceLine> lines;
    std::istringstream in(readTextFile(path));
    for (std::string text; std::getline(in, text);) {
        TraceLine l;
        size_t at = 0;
        l.game = numberAfter(text, "game", at = 0);
        l.frame = numberAfter(text, "frame", at = 0);
        l.score = numberAfter(text, "score", at = 0);
        l.health = numberAfter(text, "health", at = 0);
        l.playerX = numberAfter(text, "playerX", at = 0);
        l.aimAngle = numberAfter(text, "aimAngle", at = 0);
        l.facingLeft = numberAfter(text, "facingLeft", at = 0);
        l.fireRequested = numberAfter(text, "fireRequested", at = 0);
        size_t end = text.find("\"end\":") + 6;
        l.end = text.substr(end, text.find(',', end) - end);
        at = text.find("\"freaks\":");
        while (text.find("{\"x\"", at) != std::string::npos) {
            TraceFreak f;
            f.x = numberAfter(text, "x", at);
            f.y = numberAfter(text, "y", at);
            f.vx = numberAfter(text, "vx", at);
            f.vy = numberAfter(text, "vy", at);
            f.hitPoints = numberAfter(text, "hitPoints", at);
            f.dyingPhase = numberAfter(text, "dyingPhase", at);
            f.kind = numberAfter(text, "kind", at);
            f.animFrame = numberAfter(text, "animFrame", at);
            l.freaks.push_back(f);
        }
        lines.push_back(l);
    }
    return lines;
}

// The build's pictures, with the fixture sprites and digits.
void writeFixtureData(const TempDir& dir) {
    std::filesystem::copy_file(std::string(KETRALON_DATA_DIR) + "/pic.dat", dir.file("pic.dat"));
    dir.write("sprites.dat", fixtureSpriteFile());
    dir.write("font16.dat", fixtureFontFile());
}

// The player walks right with Space held, turns and fires to the left, raises the gun a little and walks
// left, then stands until the freaks have worn the health down. Times are from the game's start.
const struct {
    int ms;
    const char* action;
} PlayedGame[] = {
    {0, "press space"},    {0, "press right"},   {800, "release right"}, {820, "press left"},
    {830, "release left"}, {1500, "snap early"}, {2500, "press up"},     {2560, "release up"},
    {3000, "snap middle"}, {4000, "press left"}, {4600, "release left"},
};
constexpr const char* PlayedSeed = "4";

class GameRuns : public ::testing::Test {
  protected:
    TempDir dir;
    void SetUp() override { writeFixtureData(dir); }

    // When the first game begins with 1 held from the start: after the intro, the menu and the fade-in.
    // Its first frame's trace line is written 3 ms (the delay) later.
    uint64_t gameStartMs() {
        static uint64_t start = 0;
        if (start == 0) {
            HeadlessRun run = runHeadless(dir.path(), "0 press 1\n",
                                          {"--trace", dir.file("start.jsonl"), "--max-frames", "1"});
            EXPECT_EQ(run.exitCode, ExitTimeLimit) << run.err;
            std::string line = readTextFile(dir.file("start.jsonl"));
            start = std::strtoull(line.c_str() + line.find("\"t\":") + 4, nullptr, 10) - 3;
        }
        return start;
    }

    // The played game after the intro and the menu; the run ends when the script is used up, at the
    // game-over screen.
    HeadlessRun play(const std::string& name, const std::string& seed) {
        uint64_t start = gameStartMs();
        std::string script = "0 press 1\n" + std::to_string(start) + " release 1\n";
        for (const auto& line : PlayedGame)
            script += std::to_string(start + line.ms) + " " + line.action + "\n";
        return runHeadless(dir.path(), script,
                           {"--seed", seed, "--trace", dir.file(name + ".jsonl"), "--dump", dir.file(name)});
    }
};

TEST_F(GameRuns, OneSeedGivesTheSameTraceAndFramesTwice) {
    HeadlessRun first = play("a", PlayedSeed);
    HeadlessRun second = play("b", PlayedSeed);
    HeadlessRun other = play("c", "5");
    EXPECT_EQ(first.exitCode, ExitScriptUsedUp) << first.err;
    EXPECT_EQ(second.exitCode, ExitScriptUsedUp) << second.err;
    std::string trace = readTextFile(dir.file("a.jsonl"));
    EXPECT_GT(std::count(trace.begin(), trace.end(), '\n'), 1000);
    EXPECT_TRUE(trace == readTextFile(dir.file("b.jsonl"))) << "the traces differ";
    EXPECT_TRUE(trace != readTextFile(dir.file("c.jsonl"))) << "the seed must matter";
    for (const char* snap : {"early", "middle"}) {
        std::string frame = readTextFile(dir.file(std::string("a/") + snap + ".frame"));
        EXPECT_EQ(frame.size(), 307200u) << snap;
        EXPECT_TRUE(frame == readTextFile(dir.file(std::string("b/") + snap + ".frame")))
            << snap << " differs";
    }
}

// Whether spawnFreak at kill count s (below 65,536) can give this freak, as seen at the end of the frame of
// its spawn: speeds as drawn, one hit point fewer if this frame's shot hit it.
::testing::AssertionResult spawnedFor(int s, const TraceFreak& f) {
    int vxLow = -(s / 2), vxHigh = s - 1 - s / 2, vyHigh = 9 + std::max(s / 5, 1),
        hpHigh = std::max(s / 10, 1);
    bool vxOk = f.vx != 0 && ((f.vx >= vxLow && f.vx <= vxHigh) || f.vx == 1);
    bool ok = vxOk && f.vy >= 10 && f.vy <= vyHigh && f.hitPoints <= hpHigh &&
              (f.hitPoints >= 1 || (f.hitPoints == 0 && f.dyingPhase == 192));
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "score " << s << ": vx " << f.vx << " vy " << f.vy << " hitPoints " << f.hitPoints;
}

TEST_F(GameRuns, APlayedGameKillsRespawnsCapsHealthAndEndsOnHealth) {
    HeadlessRun run = play("game", PlayedSeed);
    ASSERT_EQ(run.exitCode, ExitScriptUsedUp) << run.err;
    std::vector<TraceLine> trace = readTrace(dir.file("game.jsonl"));
    std::vector<TraceLine> game;
    for (const TraceLine& l : trace)
        if (l.game == 1) game.push_back(l);
    ASSERT_GT(game.size(), 100u);

    // The first frame: the first wave of a run, no shot yet.
    for (const TraceFreak& f : game[0].freaks) {
        EXPECT_EQ(f.vy, 10);
        EXPECT_TRUE(f.vx == 1 || f.vx == -1);
        EXPECT_EQ(f.hitPoints, 1);
    }
    int kills = 0, respawns = 0, killsAtFullHealth = 0;
    for (size_t n = 1; n < game.size(); n++) {
        const TraceLine &before = game[n - 1], &now = game[n];
        ASSERT_EQ(now.frame, before.frame + 1);
        EXPECT_LE(now.health, 50) << "frame " << now.frame;
        ASSERT_GE(now.score, before.score);
        kills += now.score - before.score;
        if (now.score > before.score && before.health == 50 && now.health == 50) killsAtFullHealth++;
        for (size_t i = 0; i < now.freaks.size(); i++) {
            if (before.freaks[i].hitPoints <= -100 && now.freaks[i].hitPoints >= 0) {
                respawns++;
                // Spawned in this frame's freak update, before this frame's shot: at the last frame's score.
                EXPECT_TRUE(spawnedFor(before.score, now.freaks[i]))
                    << "frame " << now.frame << " slot " << i;
            }
        }
        if (n + 1 < game.size()) {
            EXPECT_EQ(now.end, "null") << "frame " << now.frame;
        }
    }
    EXPECT_GE(kills, 10);
    EXPECT_EQ(kills, game.back().score);
    EXPECT_GE(respawns, 5);
    EXPECT_GE(killsAtFullHealth, 1) << "a kill at health 50 leaves it at 50";
    EXPECT_EQ(game.back().end, "\"health\"");
    EXPECT_LE(game.back().health, 0);
    EXPECT_EQ(game.size(), trace.size()) << "the game-over screen waits for keys";
}

TEST_F(GameRuns, SnapsShowThePlayerTheFreaksBloodOnTheFloorAndTheStatus) {
    HeadlessRun run = play("game", PlayedSeed);
    ASSERT_EQ(run.exitCode, ExitScriptUsedUp) << run.err;
    std::vector<TraceLine> trace = readTrace(dir.file("game.jsonl"));
    // A snap 1500 or 3000 ms into the game shows its 500th or 1000th frame at delay 3, whose trace line is
    // written then.
    ASSERT_GT(trace.size(), 1000u);
    const TraceLine& shown = trace[999];
    ASSERT_EQ(shown.game, 1);
    ASSERT_EQ(shown.frame, 1000);
    std::string early = readTextFile(dir.file("game/early.frame"));
    std::string frame = readTextFile(dir.file("game/middle.frame"));
    ASSERT_EQ(early.size(), 307200u);
    ASSERT_EQ(frame.size(), 307200u);
    auto at = [&](int x, int y) { return static_cast<uint8_t>(frame[y * 640 + x]); };

    // The body sprite (0..11) where the frame drew it: at the place the frame before it walked to.
    int drawnX = trace[498].playerX, bodyPixels = 0;
    for (int y = 384; y < 400; y++)
        for (int x = drawnX; x < drawnX + 16; x++) {
            uint8_t p = static_cast<uint8_t>(early[y * 640 + x]);
            bodyPixels += p >= fixtureSpriteColour(0) && p <= fixtureSpriteColour(11);
        }
    EXPECT_GE(bodyPixels, 100) << "the flash and freaks walking past may cover some of it";
    // Every freak inside the drawn range shows one of its kind's sprites at its anchor, unless something
    // was drawn over that corner after it (the player, a later freak, blood).
    int freaksShown = 0;
    for (const TraceFreak& f : shown.freaks) {
        if (f.x < 0 || f.x > 19968 || f.y < 512) continue;
        uint8_t p = at(f.x / 32, f.y / 32 - 1);
        const int bases[] = {14, 26, 36};
        const int base = bases[f.kind];
        freaksShown += p >= fixtureSpriteColour(base) && p <= fixtureSpriteColour(base + 8);
    }
    EXPECT_GE(freaksShown, 5);
    int bloodOnFloor = 0;
    for (int x = 0; x < 640; x++)
        bloodOnFloor += at(x, 399) == 32 || at(x, 399) == 100;
    EXPECT_GE(bloodOnFloor, 20);
    // The bar: columns 0..health after a rise, 0..health - 1 after contact.
    int lit = 0;
    while (lit < 60 && at(lit, 476) == 97 && at(lit, 479) == 97)
        lit++;
    EXPECT_TRUE(lit == shown.health || lit == shown.health + 1)
        << lit << " columns at health " << shown.health;
    // The count, one digit per cell.
    std::string digits = std::to_string(shown.score);
    ASSERT_LE(digits.size(), 4u);
    for (size_t k = 0; k < 4; k++) {
        int want = k < digits.size() ? fixtureGlyphColour(digits[k] - '0') : 0;
        EXPECT_EQ(at(576 + 16 * static_cast<int>(k) + 8, 472), want) << "cell " << k << " of " << digits;
    }
}

}  // namespace
