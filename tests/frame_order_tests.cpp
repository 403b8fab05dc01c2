// frame_order_tests.cpp -- the frame's steps in their order, seen from the screen at the end of each frame.
#include <gtest/gtest.h>

#include "game/blood.h"
#include "game/freaks.h"
#include "gameplay_fixtures.h"
#include "shell/program.h"
#include "shell/settings.h"

namespace {

int16_t seenNextDrop = 0;
int dropsChecked = 0;
int dropsMissing = 0;
int frameOfFirstMiss = -1;
int framesSeen = 0;

// At the end of every frame: each drop sprayed in it stands on the screen in its colour.
void checkNewDrops(FrameEnd /*end*/) {
    framesSeen++;
    for (int16_t i = seenNextDrop; i != GameState.nextDrop; i = static_cast<int16_t>((i + 1) % DropSlots)) {
        const BloodDrop& d = GameState.drops[i];
        dropsChecked++;
        if (pixelAt(toPixel(d.x), toPixel(d.y)) != d.colour) {
            dropsMissing++;
            if (frameOfFirstMiss < 0) frameOfFirstMiss = framesSeen;
        }
    }
    seenNextDrop = GameState.nextDrop;
}

TEST(BloodInTheFrame, DropsSprayedByAShotAreOnTheScreenInTheFrameOfTheShot) {
    freshGame("0 press space\n+100 press left\n+1500 release left\n+1 press up\n+9000 press esc\n");
    installKeyboard();
    delayRatio = 3;
    resetGameState();
    resetBlood();
    spawnAllFreaks();
    seenNextDrop = GameState.nextDrop;
    setFrameObserver(checkNewDrops);
    playFrames();
    setFrameObserver(nullptr);
    removeKeyboard();
    EXPECT_GT(GameState.score, 0) << "a game with hits";
    EXPECT_GE(dropsChecked, 45) << "three sprays or more";
    EXPECT_EQ(dropsMissing, 0) << "of " << dropsChecked << " new drops, first in frame " << frameOfFirstMiss;
}

}  // namespace
