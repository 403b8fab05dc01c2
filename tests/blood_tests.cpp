// blood_tests.cpp -- the drops' flight, the sides, top and floor, their pixels, the long rest on the floor.
#include <gtest/gtest.h>

#include "display/vesa_screen.h"
#include "game/blood.h"
#include "gameplay_fixtures.h"

namespace {

BloodDrop dropAt(int16_t x, int16_t y, int16_t vx, int16_t vy, uint8_t colour = 32) {
    BloodDrop d{};
    d.prevX = x;
    d.prevY = y;
    d.x = x;
    d.y = y;
    d.vx = vx;
    d.vy = vy;
    d.colour = colour;
    return d;
}

// A fresh game whose ring holds only resting slots, with slot 0 set to `d`.
void onlyDrop(const BloodDrop& d) {
    freshGame();
    resetBlood();
    GameState.drops[0] = d;
}

TEST(BloodReset, EverySlotRestsAtTheFloorsLeftEndAndKeepsItsLastPlace) {
    freshGame();
    for (BloodDrop& d : GameState.drops)
        d = dropAt(5000, 3000, 40, -9, 100);
    resetBlood();
    for (const BloodDrop& d : GameState.drops) {
        EXPECT_EQ(d.x, 0);
        EXPECT_EQ(d.y, 12799);
        EXPECT_EQ(d.vx, 0);
        EXPECT_EQ(d.vy, 0);
        EXPECT_EQ(d.colour, 0);
        EXPECT_EQ(d.prevX, 5000);
        EXPECT_EQ(d.prevY, 3000);
    }
}

TEST(BloodReset, RestingSlotsEraseTheLastGamesDropsThenPlotColourZeroAtTheCorner) {
    freshGame();
    for (int i = 0; i < 200; i++)
        GameState.drops[i] = dropAt(static_cast<int16_t>(i * 64), 12799, 0, 3, 32);
    updateBlood();
    for (int i = 0; i < 200; i++)
        ASSERT_EQ(pixelAt(i * 2, 399), 32) << i;
    resetBlood();
    plotPixel(0, 399, 9);
    updateBlood();
    for (int i = 1; i < 200; i++)
        ASSERT_EQ(pixelAt(i * 2, 399), 0) << "erased at its last place: " << i;
    EXPECT_EQ(pixelAt(0, 399), 0);
    plotPixel(0, 399, 9);
    updateBlood();
    EXPECT_EQ(pixelAt(0, 399), 0) << "every frame";
}

TEST(BloodFlight, ALevelDropLandsOnIts23rdUpdate) {
    onlyDrop(dropAt(1000, 12800 - 256, 256, 0));
    for (int n = 1; n <= 22; n++)
        updateBlood();
    const BloodDrop& d = GameState.drops[0];
    EXPECT_EQ(d.y, 12544 + 253) << "22 updates fall 1 + 2 + ... + 22 units";
    EXPECT_EQ(d.x, 1000 + 22 * 256);
    EXPECT_EQ(d.vx, 256);
    updateBlood();
    EXPECT_EQ(d.y, 12799);
    EXPECT_EQ(d.x, 1000 + 23 * 256) << "184 pixels from where it started";
    EXPECT_EQ(d.vx, 0);
    EXPECT_EQ(pixelAt((1000 + 23 * 256) / 32, 399), 32);
    for (int n = 0; n < 10; n++)
        updateBlood();
    EXPECT_EQ(d.x, 1000 + 23 * 256);
    EXPECT_EQ(d.y, 12799);
}

TEST(BloodFlight, SidesAndTopStopTheDrop) {
    static const struct {
        const char* what;
        BloodDrop drop;
        int16_t wantX, wantY, wantVx, wantVy;
    } cases[] = {
        {"left side", dropAt(100, 5000, -150, 0), 0, 5001, 0, 1},
        {"right side", dropAt(20400, 5000, 100, 0), 20479, 5001, 0, 1},
        {"top", dropAt(3000, 40, 10, -60), 3010, 0, 10, 0},
        {"floor", dropAt(3000, 12790, 10, 20), 3010, 12799, 0, 21},
        {"x 0 exactly", dropAt(10, 5000, -10, 0), 0, 5001, 0, 1},
        {"y 0 exactly", dropAt(3000, 59, 0, -60), 3000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        onlyDrop(c.drop);
        updateBlood();
        const BloodDrop& d = GameState.drops[0];
        EXPECT_EQ(d.x, c.wantX) << c.what;
        EXPECT_EQ(d.y, c.wantY) << c.what;
        EXPECT_EQ(d.vx, c.wantVx) << c.what;
        EXPECT_EQ(d.vy, c.wantVy) << c.what;
        EXPECT_EQ(d.prevX, c.wantX) << c.what;
        EXPECT_EQ(d.prevY, c.wantY) << c.what;
        EXPECT_EQ(pixelAt(c.wantX / 32, c.wantY / 32), 32) << c.what;
    }
}

TEST(BloodFlight, AfterTheSideTheDropFallsDownColumnZeroErasingItsTrail) {
    onlyDrop(dropAt(100, 5000, -150, 0));
    updateBlood();
    ASSERT_EQ(pixelAt(0, 5001 / 32), 32);
    for (int n = 0; n < 40; n++)
        updateBlood();
    const BloodDrop& d = GameState.drops[0];
    EXPECT_EQ(d.x, 0);
    int row = d.y / 32;
    EXPECT_EQ(pixelAt(0, row), 32);
    for (int r = 5001 / 32; r < row; r++)
        EXPECT_EQ(pixelAt(0, r), 0) << "trail of colour 0 at row " << r;
}

TEST(BloodFlight, ADropRisingPastTheTopIsPlottedInRowZeroThenFalls) {
    onlyDrop(dropAt(3200, 40, 0, -60));
    updateBlood();
    EXPECT_EQ(pixelAt(100, 0), 32);
    updateBlood();
    EXPECT_EQ(GameState.drops[0].y, 1);
    updateBlood();
    EXPECT_EQ(GameState.drops[0].y, 3);
}

TEST(BloodRest, ADropOnTheFloorStaysThereHoweverLong) {
    // Long enough for a speed that grew by 1 per frame to wrap 16 bits.
    onlyDrop(dropAt(6400, 12700, 0, 0));
    for (int n = 0; n < 70000; n++) {
        updateBlood();
        const BloodDrop& d = GameState.drops[0];
        ASSERT_TRUE(n < 15 || (d.y == 12799 && d.x == 6400)) << "frame " << n << ": " << d.x << ", " << d.y;
        ASSERT_GE(d.vy, 0) << n;
    }
    EXPECT_EQ(pixelAt(200, 399), 32);
    EXPECT_EQ(pixelAt(200, 0), 0);
}

TEST(BloodRest, AReusedSlotErasesTheOldDropOnItsFirstUpdate) {
    onlyDrop(dropAt(9600, 12799, 0, 5, 100));
    updateBlood();
    ASSERT_EQ(pixelAt(300, 399), 100);
    // Sprayed anew: position and speed change, the last place stays to be erased.
    BloodDrop& d = GameState.drops[0];
    d.x = 3000;
    d.y = 9000;
    d.vx = 50;
    d.vy = -10;
    d.colour = 32;
    updateBlood();
    EXPECT_EQ(pixelAt(300, 399), 0);
    EXPECT_EQ(pixelAt(3050 / 32, 8991 / 32), 32);
}

}  // namespace
