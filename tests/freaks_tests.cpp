// freaks_tests.cpp -- spawn ranges by kill count; falling, contact, walking, turning, wear, death, respawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "game/freaks.h"
#include "gameplay_fixtures.h"

namespace {

// A 16-bit result of a wider computation, read as signed.
int low16Signed(int64_t v) {
    // In C++ the remainder keeps the dividend's sign, so 65536 is added before the second
    // reduction; the shift by 32768 then gives -32768..32767. For example 32768 becomes -32768,
    // and -32818 becomes 32718.
    return static_cast<int>(((v % 65536) + 65536 + 32768) % 65536) - 32768;
}

struct Range {
    int low, high;
};

// What spawnFreak may give at kill count s: the bounds come from the score's low 16 bits.
struct SpawnRanges {
    int32_t score;
    Range vx, vy, hitPoints;
};

// The rows follow from three draws: at 50 kills vx is 0..49 less 25, vy is 0..9 plus 10 and
// hitPoints is 0..4 plus 1. A vx of 0 becomes 1, which is why 2 kills give -1..1 and 0 kills give
// just 1.
TEST(FreakSpawn, RangesByKillCount) {
    static const SpawnRanges table[] = {
        {0, {1, 1}, {10, 10}, {1, 1}},          {1, {1, 1}, {10, 10}, {1, 1}},
        {2, {-1, 1}, {10, 10}, {1, 1}},         {10, {-5, 4}, {10, 11}, {1, 1}},
        {50, {-25, 24}, {10, 19}, {1, 5}},      {100, {-50, 49}, {10, 29}, {1, 10}},
        {500, {-250, 249}, {10, 109}, {1, 50}},
    };
    freshGame();
    for (const SpawnRanges& row : table) {
        GameState.score = row.score;
        int lowVx = 1 << 20, highVx = -(1 << 20), lowVy = lowVx, highVy = highVx, lowHp = lowVx,
            highHp = highVx;
        for (int i = 0; i < 20000; i++) {
            spawnFreak(static_cast<int16_t>(i % 15));
            const Freak& f = GameState.freaks[i % 15];
            ASSERT_NE(f.vx, 0) << row.score;
            lowVx = std::min<int>(lowVx, f.vx), highVx = std::max<int>(highVx, f.vx);
            lowVy = std::min<int>(lowVy, f.vy), highVy = std::max<int>(highVy, f.vy);
            lowHp = std::min<int>(lowHp, f.hitPoints), highHp = std::max<int>(highHp, f.hitPoints);
        }
        EXPECT_EQ(lowVx, row.vx.low) << row.score;
        EXPECT_EQ(highVx, row.vx.high) << row.score;
        EXPECT_EQ(lowVy, row.vy.low) << row.score;
        EXPECT_EQ(highVy, row.vy.high) << row.score;
        EXPECT_EQ(lowHp, row.hitPoints.low) << row.score;
        EXPECT_EQ(highHp, row.hitPoints.high) << row.score;
    }
}

// The draw for vx is bounded by the score's low 16 bits, but the half taken off it comes from the
// full score. At 131,092 kills that is 0..19 less 65,546, which cut to 16 bits is -10..9.
TEST(FreakSpawn, PastSixtyFiveThousandKillsTheBoundsAndTheSpeedWrap) {
    freshGame();
    for (int32_t s : {65536, 65636, 131092, 1000000}) {
        GameState.score = s;
        // Independently: the 32-bit bounds, then the speed cut to 16 bits.
        int mod = s % 65536, half = s / 2;
        std::set<int> allowedVx;
        // At 65,536 kills mod is 0 and the draw can only be 0, so one speed is still allowed:
        // -32768.
        for (int r = 0; r < std::max(mod, 1); r++) {
            int v = low16Signed(static_cast<int64_t>(r) - half);
            allowedVx.insert(v == 0 ? 1 : v);
        }
        int vyBound = (s / 5) % 65536, hpBound = (s / 10) % 65536;
        for (int i = 0; i < 5000; i++) {
            spawnFreak(3);
            const Freak& f = GameState.freaks[3];
            ASSERT_TRUE(allowedVx.count(f.vx)) << s << ": vx " << f.vx;
            // vy and hitPoints are 16-bit signed: a draw of the bound's upper half wraps them.
            ASSERT_LT(static_cast<uint16_t>(f.vy - 10), std::max(vyBound, 1)) << s << ": vy " << f.vy;
            // Taking off the offset and casting to uint16_t checks both limits at once, since
            // hitPoints of 0 would become 65,535. At 1,000,000 kills the bound is 34,464: a draw
            // of 32,767 is stored as -32768, and the cast brings back 32,767.
            ASSERT_LT(static_cast<uint16_t>(f.hitPoints - 1), std::max(hpBound, 1))
                << s << ": hp " << f.hitPoints;
        }
    }
    // 65,636 kills: the bound is 100 while half the score is 32,818, so every speed wraps past 32,767.
    GameState.score = 65636;
    std::set<int> seen;
    for (int i = 0; i < 5000; i++) {
        spawnFreak(0);
        seen.insert(GameState.freaks[0].vx);
    }
    // Draws 0..49 less 32,818 come out as 32718..32767 and draws 50..99 as -32768..-32719, so both
    // ends of the 16-bit range appear and all 100 values differ.
    EXPECT_EQ(*seen.begin(), -32768);
    EXPECT_EQ(*seen.rbegin(), 32767);
    EXPECT_EQ(seen.size(), 100u);
}

TEST(FreakSpawn, PlaceKindAndDrawOrderOfItsRandomNumbers) {
    freshGame();
    GameState.score = 500;
    for (uint64_t seed = 1; seed <= 200; seed++) {
        // The slot gets leftover values first, so that the checks below can tell the fields a
        // spawn resets from the old place it must leave alone.
        Freak& f = GameState.freaks[7];
        f.prevX = 1234;
        f.prevY = -77;
        f.animFrame = 5;
        f.dyingPhase = 287;
        GameState.freakCount = 3;
        seedRandom(seed);
        // Initialisers in one declaration run from left to right, so this line fixes the expected
        // order: x, y, vx, kind, vy, hitPoints. If spawnFreak drew in another order, the same seed
        // would give the fields other values.
        uint16_t rx = randomInt(640), ry = randomInt(50), rvx = randomInt(500), kind = randomInt(3),
                 rvy = randomInt(100), rhp = randomInt(50);
        seedRandom(seed);
        spawnFreak(7);
        int vx = rvx - 250;
        EXPECT_EQ(f.x, rx * 32);
        EXPECT_EQ(f.y, (ry + 300) * 32 - 1);
        EXPECT_EQ(f.vx, vx == 0 ? 1 : vx);
        EXPECT_EQ(f.kind, kind);
        const uint16_t bases[] = {14, 26, 36};
        EXPECT_EQ(f.spriteBase, bases[kind]);
        EXPECT_EQ(f.vy, rvy + 10);
        EXPECT_EQ(f.hitPoints, rhp + 1);
        EXPECT_EQ(f.animFrame, 0);
        EXPECT_EQ(f.dyingPhase, 0);
        EXPECT_EQ(f.prevX, 1234) << "the old place stays, to be erased";
        EXPECT_EQ(f.prevY, -77);
        EXPECT_EQ(GameState.freakCount, 15);
    }
}

// The floor is 12800, row 400 times 32 units. A fall that would pass it is cut short: 12790 + 20
// gives 12800, not 12810.
TEST(FreakUpdate, FallStopsAtTheFloor) {
    static const struct {
        int16_t y, vy, wantY;
    } cases[] = {
        {12000, 10, 12010}, {12790, 20, 12800}, {12799, 10, 12800}, {12800, 50, 12800}, {9599, 109, 9708}};
    freshGame();
    for (const auto& c : cases) {
        Freak f = freakAt(20000, c.y);  // right of the drawn range and far from the player
        f.vy = c.vy;
        f.vx = 0;
        onlyFreaks({f});
        updateFreaks();
        EXPECT_EQ(GameState.freaks[0].y, c.wantY) << c.y << " + " << c.vy;
    }
}

// An update goes fall, contact, walk. Falling from 12268 by 20 reaches 12288, row 384, in time to
// hurt, while walking from 10784 to 10752, column 336, comes after the check. Units within a pixel
// do not count: 10783 is still column 336.
TEST(FreakUpdate, ContactBoundsAreInclusiveAndComeBeforeTheWalk) {
    // playerX 320, playerY 400: a living freak touches while toPixel(x) is 304..336 and toPixel(y) 384..416.
    static const struct {
        const char* what;
        int16_t x, y, vx, vy;
        int damage;
    } cases[] = {
        {"right bound", 336 * 32, 12800, 0, 10, 1},
        {"right bound, last unit", 336 * 32 + 31, 12800, 0, 10, 1},
        {"one past the right", 337 * 32, 12800, 0, 10, 0},
        {"left bound", 304 * 32, 12800, 0, 10, 1},
        {"one past the left", 304 * 32 - 1, 12800, 0, 10, 0},
        {"top bound", 320 * 32, 384 * 32, 0, 0, 1},
        {"above the top", 320 * 32, 384 * 32 - 1, 0, 0, 0},
        {"fallen into reach this frame", 320 * 32, 384 * 32 - 20, 0, 20, 1},
        {"walks into reach: not yet", 337 * 32, 12800, -32, 10, 0},
        {"walks out of reach: still touched", 336 * 32, 12800, 32, 10, 1},
    };
    freshGame();
    for (const auto& c : cases) {
        Freak f = freakAt(c.x, c.y, 1, c.vx);
        f.vy = c.vy;
        onlyFreaks({f});
        GameState.health = 50;
        updateFreaks();
        EXPECT_EQ(GameState.health, 50 - c.damage) << c.what;
    }
}

// Touches add up without a pause: three living freaks in reach cost 3 points in each of the two
// updates. The dead one stands exactly where the first does, so its place is not what spares the
// player.
TEST(FreakUpdate, EveryTouchingFreakTakesItsOwnPointAndTheDeadTakeNone) {
    freshGame();
    Freak dead = freakAt(320 * 32, 12800, 0);
    dead.dyingPhase = 192;
    onlyFreaks({freakAt(320 * 32, 12800), freakAt(310 * 32, 12800), freakAt(330 * 32, 12800), dead});
    GameState.health = 50;
    updateFreaks();
    EXPECT_EQ(GameState.health, 47);
    updateFreaks();
    EXPECT_EQ(GameState.health, 44);
}

// Walking right cycles frames 0..2 and walking left 3..5. The sinking freak runs through the same
// cycle while only its y changes: 12000 plus six falls of 10.
TEST(FreakUpdate, WalksOnlyOnTheFloorAndAnimatesAlways) {
    freshGame();
    Freak sinking = freakAt(3200, 12000, 1, 7);
    Freak left = freakAt(6400, 12800, 1, -7);
    onlyFreaks({sinking, left});
    const int16_t rightFrames[] = {1, 2, 0, 1, 2, 0};
    const int16_t leftFrames[] = {3, 4, 5, 3, 4, 5};
    for (int i = 0; i < 6; i++) {
        updateFreaks();
        EXPECT_EQ(GameState.freaks[0].animFrame, rightFrames[i]) << i;
        EXPECT_EQ(GameState.freaks[1].animFrame, leftFrames[i]) << i;
    }
    EXPECT_EQ(GameState.freaks[0].x, 3200) << "a sinking freak does not walk";
    EXPECT_EQ(GameState.freaks[0].y, 12060);
    EXPECT_EQ(GameState.freaks[1].x, 6400 - 6 * 7);
    EXPECT_EQ(GameState.freaks[1].prevX, 6400 - 6 * 7);
    EXPECT_EQ(GameState.freaks[1].prevY, 12800);
}

// On the right a step beyond 19968 reverses vx and one beyond 20479 also costs a hit point; on the
// left 0 is the limit for both. In the first case wear takes 1 to 0 and the countdown of the dead
// makes it -1 in the same update, while dyingPhase does not move yet.
TEST(FreakUpdate, TurningAndOffScreenWear) {
    static const struct {
        const char* what;
        int16_t x, vx, hitPoints;
        int16_t wantX, wantVx, wantHitPoints;
    } cases[] = {
        {"steps left of 0: turns, wears, dies", 3, -5, 1, -2, 5, -1},
        {"steps left of 0 with hit points to spare", 3, -5, 4, -2, 5, 3},
        {"past 19968 but not 20479: turns only", 19960, 10, 2, 19970, -10, 2},
        {"past 20479: turns and wears", 20470, 20, 2, 20490, -20, 1},
        {"exactly 19968: no turn", 19960, 8, 2, 19968, 8, 2},
        {"exactly 0: no turn", 5, -5, 2, 0, -5, 2},
    };
    freshGame();
    for (const auto& c : cases) {
        onlyFreaks({freakAt(c.x, 12800, c.hitPoints, c.vx)});
        updateFreaks();
        const Freak& f = GameState.freaks[0];
        EXPECT_EQ(f.x, c.wantX) << c.what;
        EXPECT_EQ(f.vx, c.wantVx) << c.what;
        EXPECT_EQ(f.hitPoints, c.wantHitPoints) << c.what;
        EXPECT_EQ(f.dyingPhase, 0) << c.what;
        EXPECT_EQ(GameState.score, 0) << "wear is no kill";
    }
}

// Beyond 19968 the speed is reversed after each step, even one towards the screen: 20000 + 5
// turns, and 20005 - 5 is still outside and turns again. Both places are below 20480, so no hit
// points are lost.
TEST(FreakUpdate, FreakRightOfTheDrawnRangeGoesBackAndForthThere) {
    freshGame();
    onlyFreaks({freakAt(20000, 12800, 1, 5)});
    const int16_t places[] = {20005, 20000, 20005, 20000};
    for (int16_t want : places) {
        updateFreaks();
        EXPECT_EQ(GameState.freaks[0].x, want);
        EXPECT_EQ(GameState.freaks[0].hitPoints, 1);
    }
}

// The phase grows by 4 and stops at 287, reached in update 24, where 192 + 96 would be 288. Hit
// points fall by 1 from 0; at -100 the corpse is still there, and the next update refills the
// slot.
TEST(FreakUpdate, DeathFramesCountdownAndRespawnInThe101stUpdate) {
    freshGame();
    GameState.score = 100;
    Freak killed = freakAt(3200, 12800, 0);
    killed.dyingPhase = 192;
    onlyFreaks({killed});
    for (int n = 1; n <= 100; n++) {
        updateFreaks();
        const Freak& f = GameState.freaks[0];
        ASSERT_EQ(f.dyingPhase, std::min(192 + 4 * n, 287)) << n;
        ASSERT_EQ(f.hitPoints, -n) << n;
        ASSERT_EQ(f.x, 3200) << "the dead do not walk";
    }
    updateFreaks();
    const Freak& f = GameState.freaks[0];
    EXPECT_EQ(f.dyingPhase, 0) << "respawned";
    EXPECT_GE(f.hitPoints, 1);
    EXPECT_LE(f.hitPoints, 10) << "drawn for 100 kills";
    EXPECT_EQ(f.prevX, 3200) << "its first update erases the corpse";
    EXPECT_EQ(GameState.freakCount, 15);
}

// At -150 the countdown is long over, yet the slot is kept until y reaches 12800, so the fall goes
// on and hit points keep dropping.
TEST(FreakUpdate, DeadFreakInTheAirRespawnsOnlyOnceLanded) {
    freshGame();
    Freak falling = freakAt(3200, 12700, -150);
    falling.vy = 30;
    falling.dyingPhase = 287;
    onlyFreaks({falling});
    updateFreaks();  // 12730
    updateFreaks();  // 12760
    updateFreaks();  // 12790: still in the air
    EXPECT_EQ(GameState.freaks[0].y, 12790);
    EXPECT_EQ(GameState.freaks[0].hitPoints, -153);
    updateFreaks();  // lands on 12800 and is spawned anew
    EXPECT_EQ(GameState.freaks[0].dyingPhase, 0);
    EXPECT_GE(GameState.freaks[0].hitPoints, 1);
}

// One point goes to the countdown of the dead and one to off-screen wear, which applies at x below
// 0 although the freak no longer walks.
TEST(FreakUpdate, WornOutFreakOffScreenCountsDownTwoPerFrame) {
    freshGame();
    Freak gone = freakAt(-500, 12800, 0, -3);
    onlyFreaks({gone});
    updateFreaks();
    EXPECT_EQ(GameState.freaks[0].hitPoints, -2);
    EXPECT_EQ(GameState.freaks[0].dyingPhase, 4) << "counted from 0: no killing shot";
    EXPECT_EQ(GameState.freaks[0].x, -500);
    updateFreaks();
    EXPECT_EQ(GameState.freaks[0].hitPoints, -4);
}

TEST(FreakUpdate, FirstWaveOfARunWalksRightSlowlyAndDiesFromOneHit) {
    freshGame();
    for (int16_t i = 0; i < 15; i++)
        spawnFreak(i);
    for (const Freak& f : GameState.freaks) {
        EXPECT_EQ(f.vx, 1);
        EXPECT_EQ(f.vy, 10);
        EXPECT_EQ(f.hitPoints, 1);
    }
}

}  // namespace

namespace {

void paintRect(int x0, int y0, int x1, int y1, uint8_t colour) {
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            plotPixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y), colour);
}

// The sprite is spriteBase plus animFrame, here 26 + 1 and then 26 + 3. x is the cell's left
// column, but y is the row just below it: 12800 is row 400 and the cell covers rows 384..399.
TEST(FreakDrawing, WalkingFramesAtTheAnchorAndTheOldCellErased) {
    freshGame();
    Freak f = freakAt(100 * 32, 12800, 1, 32);
    f.kind = 1;
    f.spriteBase = 26;
    onlyFreaks({f});
    updateFreaks();  // steps to column 101, frame 1
    EXPECT_EQ(pixelAt(101, 384), fixtureSpriteColour(27));
    EXPECT_EQ(pixelAt(116, 399), fixtureSpriteColour(27));
    EXPECT_EQ(pixelAt(100, 399), 0) << "erased where it was";
    EXPECT_EQ(pixelAt(101, 383), 0);
    GameState.freaks[0].vx = -32;
    updateFreaks();  // back to column 100, frame 3: the first moving left
    EXPECT_EQ(pixelAt(100, 390), fixtureSpriteColour(29));
    EXPECT_EQ(pixelAt(116, 390), 0);
}

TEST(FreakDrawing, DeathFramesThenTheCorpse) {
    freshGame();
    Freak f = freakAt(200 * 32, 12800, 0);
    f.dyingPhase = 192;
    onlyFreaks({f});
    for (int n = 1; n <= 30; n++) {
        updateFreaks();
        // The limits match the phase before each step of 4, divided by 32: 192..220 gives 6 in
        // updates 1 to 8, 224..252 gives 7 up to update 16, and from 256 to the cap of 287 it
        // stays 8.
        int frame = n <= 8 ? 6 : n <= 16 ? 7 : 8;
        ASSERT_EQ(pixelAt(205, 390), fixtureSpriteColour(14 + frame)) << "update " << n;
    }
}

TEST(FreakDrawing, OnlyFreaksWithin0To19968AreDrawn) {
    static const struct {
        int16_t x;
        bool drawn;
    } cases[] = {{0, true}, {19968, true}, {19969, false}, {-1, false}};
    for (const auto& c : cases) {
        freshGame();
        Freak f = freakAt(static_cast<int16_t>(c.x - 1), 12800, 50, 1);  // one step right of that, frame 1
        f.prevX = 3200;                                                  // erased far from where it is now
        onlyFreaks({f});
        updateFreaks();
        int column = toPixel(c.x) < 0 ? 0 : toPixel(c.x);
        EXPECT_EQ(pixelAt(column, 392), c.drawn ? fixtureSpriteColour(15) : 0) << c.x;
    }
}

// Cut toward zero, -20 / 32 is 0; rounding down would give -1 and leave column 15 painted. The
// erased cell is columns 0..15 and rows 384..399.
TEST(FreakDrawing, TheEraseTruncatesTowardZero) {
    freshGame();
    paintRect(0, 370, 40, 399, 9);
    Freak f = freakAt(-20, 12800, 5, 0);  // not drawn: left of 0
    onlyFreaks({f});
    updateFreaks();
    EXPECT_EQ(pixelAt(0, 384), 0) << "erased at column 0, not -1";
    EXPECT_EQ(pixelAt(15, 399), 0);
    EXPECT_EQ(pixelAt(16, 399), 9);
    EXPECT_EQ(pixelAt(0, 383), 9);
}

// With prevY 0 the cell to erase covers rows -16..-1. Checking each third pixel is enough, since a
// stray 16 by 16 cell on the screen would contain some of them.
TEST(FreakDrawing, TheFirstFrameOfARunErasesAboveTheScreenChangingNothing) {
    freshGame();
    paintRect(0, 0, 639, 479, 9);
    for (int16_t i = 0; i < 15; i++)
        spawnFreak(i);  // prevX and prevY stay 0
    for (Freak& f : GameState.freaks)
        f.x = 30000;  // kept out of the drawn range
    updateFreaks();
    for (int y = 0; y < 480; y += 3)
        for (int x = 0; x < 640; x += 3)
            ASSERT_EQ(pixelAt(x, y), 9) << x << ", " << y;
}

}  // namespace
