// world.h -- what the game is played on: world units, the sine table, the game state and the kind tables.
#pragma once

#include <cstdint>

struct Freak {
    int16_t prevX;  // where it was last drawn, world units
    int16_t prevY;
    int16_t x;  // anchor, world units (1/32 pixel)
    int16_t y;  // 12800 on the floor
    int16_t vy;
    uint16_t spriteBase;
    int16_t animFrame;
    int16_t dyingPhase;
    int16_t vx;
    int16_t hitPoints;
    uint8_t kind;
};

struct BloodDrop {
    int16_t prevX;
    int16_t prevY;
    int16_t x;
    int16_t y;
    int16_t vx;
    int16_t vy;
    uint8_t colour;
};

constexpr int16_t FreakSlots = 15;
constexpr int16_t DropSlots = 200;

struct GameStateRecord {
    Freak freaks[FreakSlots];
    int16_t freakCount;
    BloodDrop drops[DropSlots];
    int16_t nextDrop;
    int32_t shownScore;
    int32_t score;
    int16_t shownHealth;
    int16_t health;
    int16_t prevPlayerX, prevPlayerY;
    int16_t playerX;
    int16_t playerY;
    int16_t prevGunDX, prevGunDY;
    int16_t gunDX, gunDY;
    int16_t prevFlashDX, prevFlashDY;
    int16_t flashDX, flashDY;
    uint16_t walkPhase;
    int16_t facingLeft;
    int16_t aimAngle;
    uint8_t fireRequested;
};
extern GameStateRecord GameState;

// Whole-degree sines times 256 for -360..450 degrees, read as SineTable[a] with a in that range.
struct SineTableRecord {
    int16_t entries[811];
    int16_t operator[](int degrees) const { return entries[degrees + 360]; }
};
extern SineTableRecord SineTable;

extern const uint16_t SpriteBaseByKind[3];
extern const uint8_t BloodColourByKind[3];

// Limits in world units.
constexpr int16_t FloorY = 12800;       // a freak's y never exceeds it
constexpr int16_t FloorRowY = 12799;    // standing on the floor; a drop's lowest y
constexpr int16_t DrawnMaxX = 19968;    // 624 px: largest x a freak is drawn at
constexpr int16_t RightEdgeX = 20479;   // 639 and 31/32 px
constexpr int16_t BottomEdgeY = 15359;  // 479 and 31/32 px

void buildSineTable();

// World units to pixels: division by 32, truncated toward zero.
inline int16_t toPixel(int16_t v) {
    return static_cast<int16_t>(v / 32);
}
// Arithmetic shift right: division by 2^n rounded toward minus infinity.
inline int16_t asr(int16_t v, int n) {
    return static_cast<int16_t>(v >> n);
}
