// player_tests.cpp -- the gun-tip and flash offsets, what the previous frame is remembered as, the keys.
#include <gtest/gtest.h>

#include "display/vesa_screen.h"
#include "game/player.h"
#include "gameplay_fixtures.h"

namespace {

// Drives drawPlayer and readPlayerKeys through the shared GameState and KeyState and checks what
// they leave there and on the screen. The tests start from freshGame, set the fields that matter,
// make the call and read back fields or pixels. drawPlayer derives the gun-tip and flash offsets
// from aimAngle and facingLeft, draws by them and keeps them in the prev fields, which its next
// call erases by. readPlayerKeys moves the position, aim, facing and walk phase and rewrites
// fireRequested, so the two functions meet in GameState.
TEST(PlayerOffsets, GunTipTable) {
    // Offsets are rounded down, not towards zero, so the left column is not simply the right one
    // negated: at aim -4 a cosine of 249 to 255, divided by 8, gives 31 to the right but -32 to
    // the left.
    static const struct {
        int16_t aim;
        int16_t rightDX, leftDX, dy;
    } table[] = {
        {0, 32, -32, 0}, {-4, 31, -32, -3}, {-32, 27, -28, -17}, {-36, 25, -26, -19}, {-60, 16, -16, -28}};
    freshGame();
    for (const auto& row : table) {
        for (int16_t left : {0, 1}) {
            GameState.aimAngle = row.aim;
            GameState.facingLeft = left;
            drawPlayer();
            EXPECT_EQ(GameState.gunDX, left ? row.leftDX : row.rightDX) << row.aim << " left " << left;
            EXPECT_EQ(GameState.gunDY, row.dy) << row.aim;
        }
    }
}

// Backs the few rows of the table above with the rule itself, over the 16 aims from 0 to -60 that
// the arrow keys can reach in steps of 4.
TEST(PlayerOffsets, EveryAimFollowsTheSineRuleAndTheRaisedTest) {
    freshGame();
    for (int16_t aim = 0; aim >= -60; aim -= 4) {
        // The sine a quarter turn on serves as the cosine. At aim 0 it is 256, hence the tip
        // distance of 256 / 8 = 32.
        int c = sineOf(aim + 90), s = sineOf(aim);
        // -32 div 35 is 0 and -36 div 35 is -1, so in steps of 4 the raised pose begins at -36.
        bool raised = aim <= -36;  // aimAngle div 35, truncated, is not 0
        for (int16_t left : {0, 1}) {
            GameState.aimAngle = aim;
            GameState.facingLeft = left;
            drawPlayer();
            // The sign goes on before the shift. Shifting first and negating afterwards would give
            // -31 instead of -32 at aim -4.
            EXPECT_EQ(GameState.gunDX, left ? floorShift(-c, 3) : floorShift(c, 3))
                << aim << " left " << left;
            EXPECT_EQ(GameState.gunDY, floorShift(s, 3)) << aim;
            EXPECT_EQ(GameState.flashDX, left ? -7 : 7);
            EXPECT_EQ(GameState.flashDY, raised ? -5 : -1) << aim;
        }
    }
}

// The prev fields must hold the offsets just computed for this frame, not those from before the
// call, or the next call would erase the wrong cells.
TEST(PlayerOffsets, TheFrameDrawnIsRememberedForTheNextErase) {
    freshGame();
    GameState.playerX = 200;
    GameState.facingLeft = 0;
    GameState.aimAngle = -60;
    drawPlayer();
    EXPECT_EQ(GameState.prevPlayerX, 200);
    // This is freshGame's playerY. The body's cell starts 16 rows above it, at row 384.
    EXPECT_EQ(GameState.prevPlayerY, 400);
    EXPECT_EQ(GameState.prevGunDX, 16);
    EXPECT_EQ(GameState.prevGunDY, -28);
    EXPECT_EQ(GameState.prevFlashDX, 7);
    EXPECT_EQ(GameState.prevFlashDY, -5);
}

// Start state, keys held and the state wanted after one readPlayerKeys. An initializer_list only
// refers to its elements, so a copy of a KeyCase must not outlive the table.
struct KeyCase {
    const char* what;
    std::initializer_list<uint8_t> held;
    int16_t x, aim;
    int16_t facingLeft;
    uint16_t walk;
    int16_t wantX, wantAim, wantFacingLeft;
    uint16_t wantWalk;
    uint8_t wantFire;
};

// Keys held together act one after another, each on what the one before left: left before right,
// up before down. At x = 63 left is refused and right then steps to 64; the other order would end
// at 63 again. The walk phase wraps after each key, so 92 with both arrows goes to 0 and then to
// 4.
TEST(PlayerKeys, EachKeyByItselfInItsOrder) {
    static const KeyCase cases[] = {
        {"nothing held", {}, 320, 0, 1, 0, 320, 0, 1, 0, 0},
        {"left", {ScanLeft}, 320, 0, 0, 0, 319, 0, 1, 4, 0},
        {"left at 64", {ScanLeft}, 64, 0, 0, 8, 63, 0, 1, 12, 0},
        {"left at 63 does nothing", {ScanLeft}, 63, 0, 0, 8, 63, 0, 0, 8, 0},
        {"right", {ScanRight}, 320, 0, 1, 0, 321, 0, 0, 4, 0},
        {"right at 576", {ScanRight}, 576, 0, 1, 0, 577, 0, 0, 4, 0},
        {"right at 577 does nothing", {ScanRight}, 577, 0, 1, 12, 577, 0, 1, 12, 0},
        {"walk wraps at 96", {ScanRight}, 320, 0, 1, 92, 321, 0, 0, 0, 0},
        {"left and right", {ScanLeft, ScanRight}, 320, 0, 1, 0, 320, 0, 0, 8, 0},
        {"left and right wrap each", {ScanLeft, ScanRight}, 320, 0, 1, 88, 320, 0, 0, 0, 0},
        {"left and right from 92", {ScanLeft, ScanRight}, 320, 0, 1, 92, 320, 0, 0, 4, 0},
        {"left and right at 63", {ScanLeft, ScanRight}, 63, 0, 1, 0, 64, 0, 0, 4, 0},
        {"up", {ScanUp}, 320, 0, 1, 0, 320, -4, 1, 0, 0},
        {"up at -60", {ScanUp}, 320, -60, 1, 0, 320, -60, 1, 0, 0},
        {"down", {ScanDown}, 320, -32, 1, 0, 320, -28, 1, 0, 0},
        {"down at 0", {ScanDown}, 320, 0, 1, 0, 320, 0, 1, 0, 0},
        {"up and down", {ScanUp, ScanDown}, 320, -20, 1, 0, 320, -20, 1, 0, 0},
        {"up and down at -60", {ScanUp, ScanDown}, 320, -60, 1, 0, 320, -56, 1, 0, 0},
        {"up and down at 0", {ScanUp, ScanDown}, 320, 0, 1, 0, 320, 0, 1, 0, 0},
        {"space", {ScanSpace}, 320, 0, 1, 0, 320, 0, 1, 0, 1},
        {"everything", {ScanLeft, ScanUp, ScanSpace}, 100, 0, 0, 0, 99, -4, 1, 4, 1},
    };
    for (const KeyCase& k : cases) {
        freshGame();
        for (uint8_t code : k.held)
            KeyState[code] = 1;
        GameState.playerX = k.x;
        GameState.aimAngle = k.aim;
        GameState.facingLeft = k.facingLeft;
        GameState.walkPhase = k.walk;
        // Starts as 1 so that the cases without space show the call clearing it, not merely
        // leaving it alone.
        GameState.fireRequested = 1;
        readPlayerKeys();
        EXPECT_EQ(GameState.playerX, k.wantX) << k.what;
        EXPECT_EQ(GameState.aimAngle, k.wantAim) << k.what;
        EXPECT_EQ(GameState.facingLeft, k.wantFacingLeft) << k.what;
        EXPECT_EQ(GameState.walkPhase, k.wantWalk) << k.what;
        EXPECT_EQ(GameState.fireRequested, k.wantFire) << k.what;
    }
}

TEST(PlayerKeys, OnlyAnEntryOfExactlyOneCountsAsHeld) {
    freshGame();
    for (uint8_t code : {ScanLeft, ScanRight, ScanUp, ScanDown, ScanSpace})
        KeyState[code] = 2;
    GameState.fireRequested = 1;
    readPlayerKeys();
    EXPECT_EQ(GameState.playerX, 320);
    EXPECT_EQ(GameState.aimAngle, 0);
    EXPECT_EQ(GameState.walkPhase, 0);
    EXPECT_EQ(GameState.fireRequested, 0);
}

// From 320 to 63 is 257 steps, so the last 43 of the 300 calls must change neither the position
// nor the walk phase: 257 * 4 = 1028, and 1028 mod 96 = 68.
TEST(PlayerKeys, HoldingAnArrowWalksToTheEdgeAndStops) {
    freshGame();
    KeyState[ScanLeft] = 1;
    for (int i = 0; i < 300; i++)
        readPlayerKeys();
    EXPECT_EQ(GameState.playerX, 63);
    EXPECT_EQ(GameState.walkPhase, (257 * 4) % 96) << "257 steps taken, no more";
    // Left has to be released first. With both arrows held the player would only swing between 63
    // and 64 within each call.
    KeyState[ScanLeft] = 0;
    KeyState[ScanRight] = 1;
    for (int i = 0; i < 600; i++)
        readPlayerKeys();
    EXPECT_EQ(GameState.playerX, 577);
    EXPECT_EQ(GameState.facingLeft, 0);
}

}  // namespace

namespace {

void fillScreen(uint8_t colour) {
    for (uint16_t y = 0; y < 480; y++)
        for (uint16_t x = 0; x < 640; x++)
            plotPixel(x, y, colour);
}

// The body sprite is walkPhase div 32, plus 3 when facing left, plus 6 when the aim is raised.
// Walk 92, left, aim -60 gives 2 + 3 + 6 = 11.
TEST(PlayerDrawing, BodySpriteByFacingWalkAndAim) {
    static const struct {
        int16_t facingLeft;
        uint16_t walk;
        int16_t aim;
        int body;
    } cases[] = {
        {0, 0, 0, 0},   {0, 28, 0, 0},  {0, 32, 0, 1},  {0, 92, 0, 2},   {1, 0, 0, 3},   {1, 64, 0, 5},
        {0, 0, -32, 0}, {1, 4, -32, 3}, {0, 0, -36, 6}, {0, 40, -60, 7}, {1, 0, -36, 9}, {1, 92, -60, 11},
    };
    for (const auto& c : cases) {
        freshGame();
        GameState.playerX = 300;
        GameState.facingLeft = c.facingLeft;
        GameState.walkPhase = c.walk;
        GameState.aimAngle = c.aim;
        drawPlayer();
        // Row 399 and the cell's far columns lie outside the gun tip's and the flash's cells.
        for (int x : {300, 315})
            EXPECT_EQ(pixelAt(x, 399), fixtureSpriteColour(c.body)) << c.body;
        EXPECT_EQ(pixelAt(300, 384), fixtureSpriteColour(c.body)) << c.body;
        EXPECT_EQ(pixelAt(300, 383), 0) << "the body's cell starts at row 384";
        EXPECT_EQ(pixelAt(316, 399), 0);
    }
}

// Both cells are placed from the body's corner (300, 384) plus their offsets. Facing left at aim
// -36 the tip is at 300 - 26 = 274, 384 - 19 = 365, and the flash at 300 - 7 = 293, 384 - 5 = 379.
TEST(PlayerDrawing, GunTipAtItsOffsetAndTheFlashOnlyWhenFiring) {
    static const struct {
        int16_t facingLeft, aim;
        uint8_t fire;
        int tipX, tipY;      // the gun tip's top-left corner
        int flashX, flashY;  // the flash's, when drawn
    } cases[] = {
        {0, 0, 1, 332, 384, 307, 383},   {1, 0, 1, 268, 384, 293, 383},  {0, -60, 1, 316, 356, 307, 379},
        {1, -36, 1, 274, 365, 293, 379}, {0, 0, 14, 332, 384, 307, 383}, {0, 0, 0, 332, 384, 307, 383},
    };
    for (const auto& c : cases) {
        freshGame();
        GameState.playerX = 300;
        GameState.facingLeft = c.facingLeft;
        GameState.aimAngle = c.aim;
        GameState.fireRequested = c.fire;
        drawPlayer();
        EXPECT_EQ(pixelAt(c.tipX, c.tipY), fixtureSpriteColour(13)) << c.aim << " left " << c.facingLeft;
        EXPECT_EQ(pixelAt(c.tipX + 15, c.tipY + 15), fixtureSpriteColour(13)) << c.aim;
        // The flash shares columns with the body's 300..315, so its outer edge is read: column 322
        // of 307..322 facing right, 293 of 293..308 facing left.
        int flashPixel = pixelAt(c.facingLeft ? c.flashX : c.flashX + 15, c.flashY);
        int wantFlash =
            c.fire == 1 ? fixtureSpriteColour(12) : 0;  // no flash unless fireRequested is exactly 1
        EXPECT_EQ(flashPixel, wantFlash) << c.aim << " left " << c.facingLeft << " fire " << int(c.fire);
    }
}

TEST(PlayerDrawing, ThePreviousFramesCellsAreErasedTheFlashsAlways) {
    freshGame();
    GameState.playerX = 300;
    GameState.facingLeft = 0;
    GameState.aimAngle = -60;
    GameState.fireRequested = 1;
    drawPlayer();  // body 300..315 x 384..399, tip 316..331 x 356..371, flash 307..322 x 379..394
    // This pixel belongs to the flash alone, outside the body's and the tip's cells. It must be
    // lit now, or finding it black later would prove nothing.
    ASSERT_EQ(pixelAt(322, 379), fixtureSpriteColour(12));
    // Far enough away that no new cell covers an old one, so black there can only come from the
    // erases.
    GameState.playerX = 200;
    GameState.aimAngle = 0;
    GameState.fireRequested = 0;
    drawPlayer();
    EXPECT_EQ(pixelAt(300, 399), 0) << "old body";
    EXPECT_EQ(pixelAt(331, 371), 0) << "old gun tip";
    EXPECT_EQ(pixelAt(322, 379), 0) << "old flash";
    EXPECT_EQ(pixelAt(200, 399), fixtureSpriteColour(0));
    EXPECT_EQ(pixelAt(232, 384), fixtureSpriteColour(13));
}

TEST(PlayerDrawing, TheFirstFrameOfARunErasesAboveTheScreenChangingNothing) {
    freshGame();
    fillScreen(9);
    GameState.playerX = 320;
    drawPlayer();  // previous positions and offsets are all 0: three erases at (0, -16)
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++) {
            // The box spans the tip at 288..303 and the body at 320..335.
            bool drawn = y >= 384 && y <= 399 && x >= 288 && x <= 335;  // tip left of the body, facing left
            if (!drawn) {
                ASSERT_EQ(pixelAt(x, y), 9) << x << ", " << y;
            }
        }
}

}  // namespace
