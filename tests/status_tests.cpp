// status_tests.cpp -- the health bar's columns and its cap at 50, the kill counter redrawn only on a change.
#include <gtest/gtest.h>

#include "display/vesa_screen.h"
#include "game/status.h"
#include "gameplay_fixtures.h"

namespace {

constexpr uint8_t Sentinel = 5;

// Columns 0..60 of the bar's four rows painted in a colour the bar never uses.
void paintBarArea() {
    for (uint16_t row = 476; row <= 479; row++)
        for (uint16_t column = 0; column <= 60; column++)
            plotPixel(column, row, Sentinel);
}

// The colour the four rows share in a column; -1 when they differ.
int columnColour(int column) {
    int colour = pixelAt(column, 476);
    for (int row = 477; row <= 479; row++)
        if (pixelAt(column, row) != colour) return -1;
    return colour;
}

TEST(HealthBar, ColumnsAfterEachChange) {
    static const struct {
        const char* what;
        int16_t shown, health;
        int litFrom, litTo;    // painted 97
        int darkFrom, darkTo;  // painted 0
        int16_t wantHealth;
    } cases[] = {
        {"first frame of a game", 0, 50, 0, 50, -1, -2, 50},
        {"contact 50 -> 49", 50, 49, -1, -2, 49, 50, 49},
        {"kill 49 -> 50", 49, 50, 49, 50, -1, -2, 50},
        {"three contacts 50 -> 47", 50, 47, -1, -2, 47, 50, 47},
        {"a kill at 50 is capped and paints nothing", 50, 51, -1, -2, -1, -2, 50},
        {"two kills at 49 paint only up to 50", 49, 51, 49, 50, -1, -2, 50},
        {"unchanged", 30, 30, -1, -2, -1, -2, 30},
        {"down to 1", 20, 1, -1, -2, 1, 20, 1},
    };
    for (const auto& c : cases) {
        freshGame();
        paintBarArea();
        GameState.shownHealth = c.shown;
        GameState.health = c.health;
        updateHealthBar();
        for (int column = 0; column <= 60; column++) {
            int want = column >= c.litFrom && column <= c.litTo     ? 97
                       : column >= c.darkFrom && column <= c.darkTo ? 0
                                                                    : Sentinel;
            EXPECT_EQ(columnColour(column), want) << c.what << ", column " << column;
        }
        EXPECT_EQ(GameState.health, c.wantHealth) << c.what;
        EXPECT_EQ(GameState.shownHealth, c.wantHealth) << c.what;
        EXPECT_EQ(pixelAt(0, 475), 0) << "the row above the bar is not touched";
    }
}

TEST(HealthBar, ContactLeavesColumnHealthDarkAKillLightsIt) {
    freshGame();
    updateHealthBar();  // 0..50 lit
    GameState.health = 47;
    updateHealthBar();
    for (int column = 0; column <= 50; column++)
        EXPECT_EQ(columnColour(column), column < 47 ? 97 : 0) << column;
    GameState.health = 48;
    updateHealthBar();
    for (int column = 0; column <= 50; column++)
        EXPECT_EQ(columnColour(column), column <= 48 ? 97 : 0) << column;
}

TEST(KillCounter, ComparesAll32BitsOfTheCount) {
    freshGame();
    GameState.score = 70000;
    GameState.shownScore = 70000 + 65536;  // the same low 16 bits
    updateKillCounter();
    EXPECT_EQ(GameState.shownScore, 70000);
    EXPECT_EQ(pixelAt(576, 464), fixtureGlyphColour(7));
}

}  // namespace

namespace {

void paintCounter(uint8_t colour) {
    for (uint16_t y = 464; y < 480; y++)
        for (uint16_t x = 576; x < 640; x++)
            plotPixel(x, y, colour);
}

// Whether the 16 x 16 cell at x is filled with one colour.
bool cellIs(int cellX, int colour) {
    for (int y = 464; y < 480; y++)
        for (int x = cellX; x < cellX + 16; x++)
            if (pixelAt(x, y) != colour) return false;
    return true;
}

TEST(KillCounterDrawing, DigitsLeftAlignedInTheFourCellsTheRestErased) {
    static const struct {
        int32_t shown, score;
        const char* digits;
    } cases[] = {{1, 0, "0"}, {9, 10, "10"}, {0, 507, "507"}, {9998, 9999, "9999"}};
    for (const auto& c : cases) {
        freshGame();
        paintCounter(9);
        GameState.shownScore = c.shown;
        GameState.score = c.score;
        updateKillCounter();
        for (int k = 0; k < 4; k++) {
            int want =
                k < static_cast<int>(std::strlen(c.digits)) ? fixtureGlyphColour(c.digits[k] - '0') : 0;
            EXPECT_TRUE(cellIs(576 + 16 * k, want)) << c.score << ": cell " << k << " should be " << want;
        }
        EXPECT_EQ(GameState.shownScore, c.score);
    }
}

TEST(KillCounterDrawing, RedrawnOnlyWhenTheCountChanged) {
    freshGame();
    GameState.score = 3;
    GameState.shownScore = 2;
    updateKillCounter();
    ASSERT_EQ(pixelAt(580, 470), fixtureGlyphColour(3));
    paintCounter(9);
    for (int i = 0; i < 5; i++)
        updateKillCounter();
    EXPECT_EQ(pixelAt(580, 470), 9);
    EXPECT_EQ(pixelAt(630, 479), 9);
    GameState.score = 4;
    updateKillCounter();
    EXPECT_EQ(pixelAt(580, 470), fixtureGlyphColour(4));
    EXPECT_EQ(pixelAt(630, 479), 0);
}

TEST(KillCounterDrawing, TheFifthDigitLandsAtTheLeftEdgeOneRowLowerOverTheBar) {
    freshGame();
    updateHealthBar();  // columns 0..50 of rows 476..479
    GameState.score = 10000;
    GameState.shownScore = 9999;
    updateKillCounter();
    EXPECT_EQ(pixelAt(576, 470), fixtureGlyphColour(1));
    EXPECT_EQ(pixelAt(624, 470), fixtureGlyphColour(0));
    EXPECT_EQ(pixelAt(0, 464), 0) << "the fifth digit starts one row lower";
    EXPECT_EQ(pixelAt(0, 465), fixtureGlyphColour(0));
    EXPECT_EQ(pixelAt(15, 479), fixtureGlyphColour(0)) << "over the start of the health bar";
    EXPECT_EQ(pixelAt(16, 479), 97);
}

}  // namespace
