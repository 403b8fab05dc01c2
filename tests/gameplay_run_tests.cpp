// gameplay_run_tests.cpp -- whole games: no heap use during play, replays that repeat, a game played to its
// end.
#include <gtest/gtest.h>

#include <sstream>

#include "display/vesa_screen.h"
#include "game/blood.h"
#include "game/freaks.h"
#include "game/player.h"
#include "game/shooting.h"
#include "game/status.h"
#include "gameplay_fixtures.h"
#include "shell/settings.h"
#include "support.h"

namespace {

// Counts the allocations made while it lives, through the test program's own operator new.
class CountAllocations {
  public:
    CountAllocations() : start_(heapAllocations()) {}
    long count() const { return static_cast<long>(heapAllocations() - start_); }

  private:
    uint64_t start_;
};

TEST(HeapDuringPlay, TheCounterSeesAnAllocation) {
    long seen;
    {
        CountAllocations counter;
        auto* p = new std::string(100, 'x');
        seen = counter.count();
        delete p;
    }
    EXPECT_GE(seen, 1);
}

TEST(HeapDuringPlay, ABusyGameAllocatesNothing) {
    freshGame();
    GameState.score = 1000;  // tough, fast freaks: the slots stay full of living freaks
    resetBlood();
    for (int16_t i = 0; i < FreakSlots; i++)
        spawnFreak(i);
    KeyState[ScanSpace] = 1;
    int kills = 0, mostInFlight = 0, framesWithAllAlive = 0;
    long allocations;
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
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(kills, 10) << "a busy game kills";
    EXPECT_GT(framesWithAllAlive, 1000) << "every freak alive in many frames";
    EXPECT_GT(mostInFlight, 100) << "many drops in flight";
}

TEST(HeapDuringPlay, TheFrameLoopWithItsWaitsAndKeysAllocatesNothing) {
    freshMachine(65536, "0 press space\n+100 press left\n+1500 release left\n+1 press up\n+9000 press esc\n");
    VesaScreen = VesaScreenRecord{};
    setVesaMode(0x101);
    sheetAndBlankFont();
    buildSineTable();
    installKeyboard();
    delayRatio = 3;
    resetGameState();
    resetBlood();
    for (int16_t i = 0; i < FreakSlots; i++)
        spawnFreak(i);
    GameState.fireRequested = 14;
    long allocations;
    uint64_t framesBefore = headlessFramesDone();
    {
        CountAllocations counter;
        playFrames();
        allocations = counter.count();
    }
    removeKeyboard();
    EXPECT_EQ(allocations, 0);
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

// Fixture data files: 45 sprites, each a solid square in a colour of its own (index + 1), and a font of
// ten digits whose glyph g is a solid square of colour 200 + g.
void writeFixtureData(const TempDir& dir) {
    std::vector<uint8_t> sprites = {45};
    for (int i = 0; i < 45; i++)
        for (int p = 0; p < 256; p++)
            sprites.push_back(static_cast<uint8_t>(i + 1));
    dir.write("sprites.dat", sprites);
    std::vector<uint8_t> font = {10, 0};
    for (int c = 0; c < 256; c++)
        font.push_back(c >= '0' && c <= '9' ? static_cast<uint8_t>(c - '0') : 0);
    for (int g = 0; g < 10; g++)
        for (int p = 0; p < 256; p++)
            font.push_back(static_cast<uint8_t>(200 + g));
    dir.write("font16.dat", font);
}

// The player walks right with Space held, turns and fires to the left, raises the gun a little and walks
// left, then stands until the freaks have worn the health down.
const char* const PlayedGame =
    "0 press space\n"
    "0 press right\n"
    "800 release right\n"
    "820 press left\n"
    "830 release left\n"
    "1500 snap early\n"
    "2500 press up\n"
    "2560 release up\n"
    "3000 snap middle\n"
    "4000 press left\n"
    "4600 release left\n";
constexpr const char* PlayedSeed = "3";

class GameRuns : public ::testing::Test {
  protected:
    TempDir dir;
    void SetUp() override { writeFixtureData(dir); }
    HeadlessRun play(const std::string& name, const std::string& seed) {
        return runHeadless(dir.path(), PlayedGame,
                           {"--seed", seed, "--trace", dir.file(name + ".jsonl"), "--dump", dir.file(name),
                            "--max-frames", "6000"});
    }
};

TEST_F(GameRuns, OneSeedGivesTheSameTraceAndFramesTwice) {
    HeadlessRun first = play("a", PlayedSeed);
    HeadlessRun second = play("b", PlayedSeed);
    HeadlessRun other = play("c", "4");
    EXPECT_EQ(first.exitCode, ExitTimeLimit) << first.err;
    EXPECT_EQ(second.exitCode, ExitTimeLimit) << second.err;
    std::string trace = readTextFile(dir.file("a.jsonl"));
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 6000);
    EXPECT_EQ(trace, readTextFile(dir.file("b.jsonl")));
    EXPECT_NE(trace, readTextFile(dir.file("c.jsonl"))) << "the seed must matter";
    for (const char* snap : {"early", "middle"}) {
        std::string frame = readTextFile(dir.file(std::string("a/") + snap + ".frame"));
        EXPECT_EQ(frame.size(), 307200u) << snap;
        EXPECT_EQ(frame, readTextFile(dir.file(std::string("b/") + snap + ".frame"))) << snap;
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
    ASSERT_EQ(run.exitCode, ExitTimeLimit) << run.err;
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
    ASSERT_LT(game.size(), trace.size()) << "the cycle begins again";
    EXPECT_EQ(trace[game.size()].game, 2);
    EXPECT_EQ(trace[game.size()].frame, 1);
    EXPECT_EQ(trace[game.size()].score, 0);
    EXPECT_EQ(trace[game.size()].health, 50);
}

TEST_F(GameRuns, SnapsShowBloodOnTheFloorAndTheHealthBar) {
    HeadlessRun run = play("game", PlayedSeed);
    ASSERT_EQ(run.exitCode, ExitTimeLimit) << run.err;
    std::string frame = readTextFile(dir.file("game/middle.frame"));
    ASSERT_EQ(frame.size(), 307200u);
    auto at = [&](int x, int y) { return static_cast<uint8_t>(frame[y * 640 + x]); };
    int bloodOnFloor = 0;
    for (int x = 0; x < 640; x++)
        bloodOnFloor += at(x, 399) == 32 || at(x, 399) == 100;
    EXPECT_GE(bloodOnFloor, 20);
    int lit = 0;
    while (lit < 60 && at(lit, 476) == 97)
        lit++;
    EXPECT_GE(lit, 5);
    EXPECT_LE(lit, 51);
    for (int row = 477; row <= 479; row++)
        EXPECT_EQ(at(lit - 1, row), 97);
    EXPECT_NE(at(lit, 476), 97);
}

}  // namespace
