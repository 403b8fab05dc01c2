// shooting_tests.cpp -- the ray's points and stop rules, who is hit, the kill, the spray and the knock-back.
#include <gtest/gtest.h>

#include <vector>

#include "game/shooting.h"
#include "gameplay_fixtures.h"

namespace {

// Fires shots into the shared GameState and compares freaks, drops, score and health with values
// worked out here. A test sets up a fresh game, aims the player, places freaks and calls fireShot;
// shotHits does all of that for a lone freak and leaves the state behind for further checks.
// rayPoints is a second, independent version of the ray, used to place targets on it and to
// predict hits. A freak is in reach of a point when both its x and its y differ from it by less
// than 256.
struct Point {
    int x, y;
};

// The ray's points worked out here: from the anchor, steps of the gun's direction, strict screen bounds.
std::vector<Point> rayPoints(int playerX, int aim, bool left) {
    // The sine scale is 256 for 1, and negative aims point up because y grows downward. The cosine
    // is taken as the sine of the angle plus 90.
    int c = sineOf(aim + 90), s = sineOf(aim);
    // floorShift rounds towards minus infinity, so the sign has to be applied before the shift:
    // -143 gives -18, while 143 gives 17.
    int stepX = left ? floorShift(-c, 3) : floorShift(c, 3), stepY = floorShift(s, 3);
    std::vector<Point> points;
    int x = playerX * 32, y = 12800;
    // The anchor is added before any bound is checked, so the list is never empty; a point that
    // fails a bound is left out.
    do {
        points.push_back({x, y});
        x += stepX;
        y += stepY;
    } while (x > 0 && y > 0 && x < 20479 && y < 15359);
    return points;
}

void aimFrom(int16_t playerX, int16_t aim, bool left) {
    GameState.playerX = playerX;
    GameState.aimAngle = aim;
    GameState.facingLeft = left ? 1 : 0;
}

// Whether one shot at this aim hits a lone freak standing at (x, y).
bool shotHits(int16_t playerX, int16_t aim, bool left, int16_t x, int16_t y) {
    freshGame();
    aimFrom(playerX, aim, left);
    onlyFreaks({freakAt(x, y, 5)});
    fireShot();
    // Five hit points falling to exactly 4 also shows that one shot takes no more than one,
    // however many ray points lie within reach.
    return GameState.freaks[0].hitPoints == 4;
}

TEST(ShotRay, TheLongestMissCountedHereHas684Points) {
    buildSineTable();
    // At -32 the steps are 27 and -17. From x = 2016, 683 steps reach 20457 and one more would
    // pass 20479, so with the anchor there are 684 points.
    EXPECT_EQ(rayPoints(63, -32, false).size(), 684u);
    // The step is -32 from 2016, so the points run down to 32, and 0 fails the strict bound.
    EXPECT_EQ(rayPoints(63, 0, true).size(), 63u);
    EXPECT_EQ(rayPoints(577, 0, false).back().x, 639 * 32);
}

TEST(ShotRay, AnchorIsTheFirstPointAndEveryBoundIsStrict) {
    // Each target is placed so that one point decides the result. Facing left, a freak behind the
    // player can be reached from the anchor alone. At x = -200 it is 232 from rx 32 but 264 from
    // rx 64, and at x = -240 only rx 0 would be near enough.
    static const struct {
        const char* what;
        int16_t playerX, aim;
        bool left;
        int16_t x, y;
        bool hit;
    } cases[] = {
        {"behind the player, 255 from the anchor", 320, 0, true, 320 * 32 + 255, 12800, true},
        {"behind the player, 256 from the anchor", 320, 0, true, 320 * 32 + 256, 12800, false},
        {"below the level ray by 255", 320, 0, false, 12000, 12800 + 255, true},
        {"below the level ray by 256", 320, 0, false, 12000, 12800 + 256, false},
        {"above the level ray by 255", 320, 0, false, 12000, 12800 - 255, true},
        {"above the level ray by 256", 320, 0, false, 12000, 12800 - 256, false},
        {"left from 63: rx 32 is tested", 63, 0, true, -200, 12800, true},
        {"left from 63: rx 0 is not", 63, 0, true, -240, 12800, false},
        {"right from 577: rx 20448 is tested", 577, 0, false, 20448 + 230, 12800, true},
        {"right from 577: rx 20480 is not", 577, 0, false, 20480 + 230, 12800, false},
        {"far along a level ray", 63, 0, false, 20000, 12800, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shotHits(c.playerX, c.aim, c.left, c.x, c.y), c.hit) << c.what;
}

TEST(ShotRay, RaisedRaysStopAtTheTopAndReachTheFloorOnlyAtFirst) {
    buildSineTable();
    // At -60 from 63 the last point with ry > 0 is worked out here; the one after it is never tested.
    std::vector<Point> steep = rayPoints(63, -60, false);
    // The y step is -28, so 457 steps lead from 12800 to 4, and the next point would be at -24.
    Point last = steep.back();
    EXPECT_EQ(last.y, 4);
    // A freak at -240 is 244 from the last point but 272 from the one before it, so this hit needs
    // the last point.
    EXPECT_TRUE(shotHits(63, -60, false, static_cast<int16_t>(last.x), -240));
    // This freak is 264 above the last point but only 236 from the untested one, so a ray going
    // one step too far would hit it.
    EXPECT_FALSE(shotHits(63, -60, false, static_cast<int16_t>(last.x + 16), -260));
    // A freak on the floor is within reach of the first 86 points at -4 and of the first 10 at -60.
    static const struct {
        // At -4 the ray climbs 3 a step: 85 steps make 255, still in reach, and 86 make 258. At
        // -60 it climbs 28 a step: 9 steps make 252 and 10 make 280.
        int16_t aim;
        size_t reaching;
    } floorCases[] = {{-4, 86}, {-60, 10}};
    for (const auto& f : floorCases) {
        std::vector<Point> ray = rayPoints(100, f.aim, false);
        int stepX = ray[1].x - ray[0].x;
        Point inReach = ray[f.reaching - 1], outOfReach = ray[f.reaching];
        EXPECT_TRUE(shotHits(100, f.aim, false, static_cast<int16_t>(inReach.x + 200), 12800)) << f.aim;
        // The freak is put far enough right to come within reach in x only at the first point that
        // is already too high. At -4 the x step is 31, so it is 240 from that point and 271 from
        // the one before.
        EXPECT_FALSE(shotHits(100, f.aim, false, static_cast<int16_t>(outOfReach.x + 255 - stepX / 2), 12800))
            << f.aim;
    }
}

TEST(ShotRay, FacingLeftNegatesTheCosineBeforeTheShift) {
    buildSineTable();
    // At -56 the cosine is 143: the ray steps -18 to the left but 17 to the right. A freak on the
    // left ray's 470th point lies out of reach of a ray that stepped -17.
    std::vector<Point> ray = rayPoints(577, -56, true);
    // After 470 steps, rays stepping -18 and -17 are 470 apart in x, well beyond the reach of 255.
    Point p = ray[470];
    EXPECT_EQ(ray[1].x - ray[0].x, -18);
    EXPECT_TRUE(shotHits(577, -56, true, static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)));
}

TEST(ShotHits, TheRayStopsAtTheFirstHitButTakesEveryoneThere) {
    freshGame();
    aimFrom(100, 0, false);
    // The slots are out of ray order on purpose, so distance must decide and not the slot number.
    // The ray steps 32 from 3200, and 5760 is the first point in reach of the freaks at 6000 and
    // 6010; the one at 6500 needs a point beyond 6244.
    onlyFreaks(
        {freakAt(9000, 12800, 5), freakAt(6000, 12800, 5), freakAt(6010, 12700, 5), freakAt(6500, 12800, 5)});
    fireShot();
    EXPECT_EQ(GameState.freaks[0].hitPoints, 5) << "behind the first hit";
    EXPECT_EQ(GameState.freaks[1].hitPoints, 4);
    EXPECT_EQ(GameState.freaks[2].hitPoints, 4) << "in reach of the same point";
    EXPECT_EQ(GameState.freaks[3].hitPoints, 5) << "the ray is over";
    // Each freak hit sheds 15 drops, so two hits move the ring on by 30.
    EXPECT_EQ(GameState.nextDrop, 30);
}

TEST(ShotHits, PassesThroughTheDyingAndTheDead) {
    freshGame();
    aimFrom(320, 0, true);
    Freak dying = freakAt(9000, 12800, 0);
    dying.dyingPhase = 4;
    Freak corpse = freakAt(8000, 12800, -40);
    corpse.dyingPhase = 287;
    // Both freaks with a dyingPhase other than 0 stand between the player and the live one, and
    // neither stops the ray nor sheds drops.
    onlyFreaks({dying, corpse, freakAt(5000, 12800, 2)});
    fireShot();
    EXPECT_EQ(GameState.freaks[0].hitPoints, 0);
    EXPECT_EQ(GameState.freaks[0].x, 9000);
    EXPECT_EQ(GameState.freaks[1].hitPoints, -40);
    EXPECT_EQ(GameState.freaks[2].hitPoints, 1);
    EXPECT_EQ(GameState.nextDrop, 15);
}

TEST(ShotHits, TheLastHitPointIsAKillThatHeals) {
    // The hit point is taken first and the result then tested for 0 or less, which is why the
    // third row ends at -1 and still counts as a kill. A kill sets the phase to 192 and adds one
    // to both score and health.
    static const struct {
        const char* what;
        int16_t hitPoints, dyingPhase;
        int16_t health;
        int wantHitPoints, wantPhase, wantScore, wantHealth;
    } cases[] = {
        {"one hit point", 1, 0, 50, 0, 192, 1, 51},
        {"two hit points", 2, 0, 30, 1, 0, 0, 30},
        {"worn out this frame, not yet dying", 0, 0, 20, -1, 192, 1, 21},
    };
    for (const auto& c : cases) {
        freshGame();
        aimFrom(320, 0, false);
        GameState.health = c.health;
        GameState.score = 41;
        Freak f = freakAt(12000, 12800, c.hitPoints);
        f.dyingPhase = c.dyingPhase;
        onlyFreaks({f});
        fireShot();
        EXPECT_EQ(GameState.freaks[0].hitPoints, c.wantHitPoints) << c.what;
        EXPECT_EQ(GameState.freaks[0].dyingPhase, c.wantPhase) << c.what;
        EXPECT_EQ(GameState.score, 41 + c.wantScore) << c.what;
        EXPECT_EQ(GameState.health, c.wantHealth) << c.what;
    }
}

TEST(ShotHits, SustainedFireKillsOnTheThirdHit) {
    freshGame();
    aimFrom(320, 0, false);
    onlyFreaks({freakAt(12000, 12800, 3)});
    for (int shot = 1; shot <= 3; shot++) {
        fireShot();
        EXPECT_EQ(GameState.freaks[0].hitPoints, 3 - shot);
        EXPECT_EQ(GameState.score, shot == 3 ? 1 : 0);
    }
    // Each level hit pushes by 256 / 4 = 64, and the freak is not put back between shots.
    EXPECT_EQ(GameState.freaks[0].x, 12000 + 3 * 64);
}

TEST(ShotKnockBack, AlongTheShotThenClamped) {
    // The push is shifted before it is negated, the reverse of the ray's step. At -4 the cosine is
    // 255, which gives 63 and then -63; negating first would give -64. The sine of -18 floors to
    // -5.
    static const struct {
        const char* what;
        int16_t playerX, aim;
        bool left;
        int16_t x, y;
        int wantX, wantY;
    } cases[] = {
        {"level, right", 320, 0, false, 12000, 12800, 12064, 12800},
        {"level, left", 320, 0, true, 8000, 12800, 7936, 12800},
        {"left at -4: shifted, then negated", 320, -4, true, 10000, 12800, 10000 - 63, 12800 - 5},
        {"left of 0 is 0", 63, 0, true, 30, 12800, 0, 12800},
        {"right of 19968 is 19968", 577, 0, false, 19950, 12800, 19968, 12800},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(shotHits(c.playerX, c.aim, c.left, c.x, c.y)) << c.what;
        EXPECT_EQ(GameState.freaks[0].x, c.wantX) << c.what;
        EXPECT_EQ(GameState.freaks[0].y, c.wantY) << c.what;
    }
    // Every aim against the rule worked out here: x by asr(c, 2) along the facing, y by asr(s, 2).
    for (int16_t aim = 0; aim >= -60; aim -= 4) {
        for (bool left : {false, true}) {
            int c = sineOf(aim + 90), s = sineOf(aim);
            // The freak stands on the anchor, so the first point hits at every aim and x stays far
            // from both clamps.
            ASSERT_TRUE(shotHits(320, aim, left, 320 * 32, 12800));
            EXPECT_EQ(GameState.freaks[0].x, 320 * 32 + (left ? -floorShift(c, 2) : floorShift(c, 2))) << aim;
            EXPECT_EQ(GameState.freaks[0].y, 12800 + floorShift(s, 2)) << aim;
        }
    }
}

TEST(ShotKnockBack, LiftsATargetNearTheTopBeyondIt) {
    buildSineTable();
    std::vector<Point> ray = rayPoints(63, -60, false);
    Point p = ray[ray.size() - 2];
    ASSERT_TRUE(shotHits(63, -60, false, static_cast<int16_t>(p.x), 20));
    // The sine of -222 shifted by 2 floors to -56, which leaves y at -36.
    EXPECT_EQ(GameState.freaks[0].y, 20 - 56) << "y is not clamped";
}

TEST(ShotSpray, FifteenDropsFromTheMiddleOfTheCellBeforeTheKnockBack) {
    for (bool left : {false, true}) {
        freshGame();
        aimFrom(320, -20, left);
        Freak f = freakAt(10240, 12800, 4);
        f.kind = 1;
        onlyFreaks({f});
        GameState.nextDrop = 190;
        for (BloodDrop& d : GameState.drops)
            d.prevX = d.prevY = 77;
        // The same seed is set twice: first to draw the 15 angles here, then so that fireShot
        // draws the same ones. This holds only while the shot makes no other random draw before or
        // between them.
        seedRandom(5);
        int angles[15];
        for (int& a : angles)
            a = -20 - randomInt(60);
        seedRandom(5);
        fireShot();
        for (int k = 0; k < 15; k++) {
            // Starting at 190, the drops fill slots 190 to 199 and then 0 to 4, so slots 189 and 5
            // must stay untouched.
            const BloodDrop& d = GameState.drops[(190 + k) % 200];
            // The freak's x has already been pushed by the time of this check, so the expected
            // place uses its position before the shot.
            EXPECT_EQ(d.x, 10240 + 256) << k;
            EXPECT_EQ(d.y, 12800 - 256) << k;
            EXPECT_EQ(d.colour, 100) << "kind 1 bleeds colour 100";
            // The sideways speed is the whole cosine, while the upward speed is a quarter of the
            // sine, floored.
            EXPECT_EQ(d.vx, left ? -sineOf(angles[k] + 90) : sineOf(angles[k] + 90)) << k;
            EXPECT_EQ(d.vy, floorShift(sineOf(angles[k]), 2)) << k;
            EXPECT_EQ(d.prevX, 77) << "the old drop's place is kept, to be erased";
            EXPECT_EQ(d.prevY, 77);
        }
        EXPECT_EQ(GameState.drops[189].colour, 0);
        EXPECT_EQ(GameState.drops[5].colour, 0);
        EXPECT_EQ(GameState.nextDrop, 5);
    }
}

TEST(ShotSpray, SpeedRangesOfTheFan) {
    // The fan covers the aim and the 59 degrees above it. From 0 it ends at -59, with a cosine of
    // 132 and a sine of -219 that floors to -55. From -60 it passes the vertical and ends at -119,
    // so vx changes sign and vy peaks at -64.
    static const struct {
        int16_t aim;
        bool left;
        int vxLow, vxHigh, vyLow, vyHigh;
    } cases[] = {
        {0, false, 132, 256, -55, 0},
        {-60, false, -124, 128, -64, -56},
        {0, true, -256, -132, -55, 0},
    };
    for (const auto& c : cases) {
        freshGame();
        aimFrom(320, c.aim, c.left);
        int vxLow = 1000, vxHigh = -1000, vyLow = 1000, vyHigh = -1000;
        for (int shot = 0; shot < 300; shot++) {
            // The freak is put back for each shot, since the knock-back would otherwise carry it
            // away. The 4,500 draws in each case are enough to meet both ends of the 60 angles.
            onlyFreaks({freakAt(10240, 12800, 1000)});
            int16_t first = GameState.nextDrop;
            fireShot();
            for (int k = 0; k < 15; k++) {
                const BloodDrop& d = GameState.drops[(first + k) % 200];
                vxLow = std::min<int>(vxLow, d.vx), vxHigh = std::max<int>(vxHigh, d.vx);
                vyLow = std::min<int>(vyLow, d.vy), vyHigh = std::max<int>(vyHigh, d.vy);
            }
        }
        EXPECT_EQ(vxLow, c.vxLow) << c.aim;
        EXPECT_EQ(vxHigh, c.vxHigh) << c.aim;
        EXPECT_EQ(vyLow, c.vyLow) << c.aim;
        EXPECT_EQ(vyHigh, c.vyHigh) << c.aim;
    }
}

TEST(ShotSpray, TheFourteenthHitWrapsTheRing) {
    freshGame();
    aimFrom(320, 0, false);
    for (int hit = 1; hit <= 13; hit++) {
        onlyFreaks({freakAt(12000, 12800, 10)});
        fireShot();
    }
    ASSERT_EQ(GameState.nextDrop, 195);
    // Colour 7 marks the old drops, so any slot the next hit writes stands out as 100.
    for (BloodDrop& d : GameState.drops)
        d.colour = 7;
    Freak f = freakAt(12000, 12800, 10);
    f.kind = 1;
    onlyFreaks({f});
    fireShot();
    for (int slot = 0; slot < 200; slot++) {
        // The 15 drops take the five slots from 195 to 199 and the ten from 0 to 9.
        bool reused = slot >= 195 || slot <= 9;
        EXPECT_EQ(GameState.drops[slot].colour, reused ? 100 : 7) << slot;
    }
    EXPECT_EQ(GameState.nextDrop, 10);
}

}  // namespace

namespace {

// The ray marched point by point as the rule says, against freaks scattered about it: the slots hit are
// those within reach of the first point at which any live freak is, and no others.
TEST(ShotHits, MatchesThePointByPointMarchOnScatteredFreaks) {
    buildSineTable();
    uint32_t state = 12345;
    auto next = [&](uint32_t n) {
        // Unsigned arithmetic wraps at 32 bits, so the sequence repeats on each run; the low 8
        // bits are dropped because they vary least in a generator of this kind.
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % n);
    };
    for (int round = 0; round < 3000; round++) {
        freshGame();
        const int16_t playerX = static_cast<int16_t>(63 + next(515));
        const int16_t aim = static_cast<int16_t>(-4 * next(16));
        const bool left = next(2) == 1;
        aimFrom(playerX, aim, left);
        std::vector<Point> points = rayPoints(playerX, aim, left);
        GameState.freakCount = FreakSlots;
        for (int i = 0; i < FreakSlots; i++) {
            // Most freaks near some point of the ray, a few anywhere, a few dying.
            const Point& p = points[static_cast<size_t>(next(static_cast<uint32_t>(points.size())))];
            // Offsets of up to 600 around a point put some freaks inside the 256 reach and others
            // just outside it.
            int16_t x = static_cast<int16_t>(next(4) ? p.x + next(1200) - 600 : next(21000) - 200);
            int16_t y = static_cast<int16_t>(next(4) ? p.y + next(1200) - 600 : next(16000) - 300);
            GameState.freaks[i] = freakAt(x, y, 3);
            if (next(6) == 0) GameState.freaks[i].dyingPhase = static_cast<int16_t>(4 * (1 + next(70)));
        }
        // The prediction works from this copy, taken before fireShot changes hit points and
        // positions.
        Freak before[FreakSlots];
        std::copy(std::begin(GameState.freaks), std::end(GameState.freaks), before);
        std::vector<bool> expected(FreakSlots, false);
        for (const Point& p : points) {
            bool any = false;
            for (int i = 0; i < FreakSlots; i++) {
                const Freak& f = before[i];
                // The loop runs on after a match so that all freaks in reach of this point are
                // marked; only then does the march stop.
                if (f.dyingPhase == 0 && f.x - 256 < p.x && p.x < f.x + 256 && f.y - 256 < p.y && p.y < f.y + 256)
                    expected[i] = any = true;
            }
            if (any) break;
        }
        fireShot();
        int hits = 0;
        for (int i = 0; i < FreakSlots; i++) {
            ASSERT_EQ(GameState.freaks[i].hitPoints, expected[i] ? 2 : 3)
                << "round " << round << " slot " << i << " player " << playerX << " aim " << aim << " left " << left;
            hits += expected[i];
        }
        // The hits share one ring of 200 drops, so 14 of them would leave 210 % 200 = 10.
        ASSERT_EQ(GameState.nextDrop, hits * 15 % 200);
    }
}

}  // namespace
