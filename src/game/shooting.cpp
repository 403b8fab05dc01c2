// shooting.cpp -- the shot: a ray marched from the player's anchor that hits, bleeds and knocks back freaks.
#include "game/shooting.h"

#include "game/world.h"
#include "platform/runtime.h"

namespace {

constexpr int16_t Reach = 256;        // a freak is hit when its anchor lies strictly within this, both axes
constexpr int16_t KilledPhase = 192;  // the first of the three death frames
constexpr int16_t DropsPerHit = 15;
constexpr uint16_t SprayFanDegrees = 60;

// Strictly inside these bounds a ray point hits the slot (an empty box for none).
struct ReachBox {
    int32_t top, bottom, left, right;
};
ReachBox reachOf[FreakSlots];

void sprayDrops(const Freak& f) {
    GameStateRecord& g = GameState;
    for (int k = 0; k < DropsPerHit; k++) {
        BloodDrop& d = g.drops[g.nextDrop];
        // From the middle of the freak's cell; prevX and prevY keep the old drop's place, to be erased.
        d.x = static_cast<int16_t>(f.x + 256);
        d.y = static_cast<int16_t>(f.y - 256);
        d.colour = BloodColourByKind[f.kind];
        int16_t a = static_cast<int16_t>(g.aimAngle - randomInt(SprayFanDegrees));
        int16_t c = SineTable[a + 90];
        d.vx = g.facingLeft ? static_cast<int16_t>(-c) : c;
        d.vy = asr(SineTable[a], 2);
        g.nextDrop++;
        if (g.nextDrop > DropSlots - 1) g.nextDrop = 0;
    }
}

void hitFreak(Freak& f, int16_t c, int16_t s) {
    GameStateRecord& g = GameState;
    f.hitPoints--;
    if (f.hitPoints <= 0) {
        g.health++;
        f.dyingPhase = KilledPhase;
        g.score++;
    }
    sprayDrops(f);
    // Knock-back along the shot, after the spray. Facing left subtracts asr(c, 2) (shift, then negate).
    if (g.facingLeft)
        f.x = static_cast<int16_t>(f.x - asr(c, 2));
    else
        f.x = static_cast<int16_t>(f.x + asr(c, 2));
    f.y = static_cast<int16_t>(f.y + asr(s, 2));  // s <= 0: lifted, and never clamped
    if (f.x < 0) f.x = 0;
    if (f.x > DrawnMaxX) f.x = DrawnMaxX;
}

}  // namespace

void fireShot() {
    GameStateRecord& g = GameState;
    int16_t c = SineTable[g.aimAngle + 90];
    int16_t s = SineTable[g.aimAngle];
    int16_t rx = static_cast<int16_t>(g.playerX * 32);
    int16_t ry = static_cast<int16_t>(g.playerY * 32);
    int16_t stepX = g.facingLeft ? asr(static_cast<int16_t>(-c), 3) : asr(c, 3);
    int16_t stepY = asr(s, 3);
    bool hit = false;
    // Every slot's reach, worked out once: no freak moves before the step that hits it, and that step is
    // the ray's last. A dying freak or a corpse reaches nothing, so the ray passes through it; hitPoints
    // is not looked at.
    const int16_t count = g.freakCount;
    for (int16_t i = 0; i < count; i++) {
        const Freak& f = g.freaks[i];
        reachOf[i] =
            f.dyingPhase == 0 ? ReachBox{f.y - Reach, f.y + Reach, f.x - Reach, f.x + Reach} : ReachBox{};
    }
    // The anchor itself is the first point tested; the bounds are tested only after a step.
    do {
        // Every slot within reach of this point is hit, in slot order.
        for (int16_t i = 0; i < count; i++) {
            const ReachBox& r = reachOf[i];
            if (r.top < ry && ry < r.bottom && r.left < rx && rx < r.right) {
                hitFreak(g.freaks[i], c, s);
                hit = true;
            }
        }
        rx = static_cast<int16_t>(rx + stepX);
        ry = static_cast<int16_t>(ry + stepY);
    } while (rx > 0 && ry > 0 && rx < RightEdgeX && ry < BottomEdgeY && !hit);
}
