// city_background.cpp -- background 0: a burnt-out city at night, seen from a street.
#include <algorithm>
#include <cmath>

#include "pictures.h"

namespace {

// Everything an artist may want to move or recolour, in one place.
struct CityLook {
    uint64_t seed = 1990;
    int skyTop = 0;
    int glowTop = 150;          // where the sky starts to take the fires' glow
    int horizon = 266;          // lowest row of sky
    int moonX = 104, moonY = 74, moonRadius = 30;
    int starCount = 170;
    int farTopMin = 168, farTopMax = 214;    // skyline far away
    int midTopMin = 118, midTopMax = 200;    // ruined towers
    int nearTop = 236;                       // rubble silhouettes closest to the street
    int fireX = 452, fireY = 150;            // a tower that still burns
    int litWindowPercent = 7;
    int kerbRow = FloorRow;                  // the lit edge of the pavement under the figures' feet
    int roadFadeRow = 440;                   // the street sinks into darkness from here
};

void drawSky(Canvas& c, const PaletteFile& pal, const CityLook& look) {
    c.verticalGradient(look.skyTop, look.glowTop, pal.ramp("night"), 0.0, 6.0, 5);
    c.verticalGradient(look.glowTop + 1, look.horizon, pal.ramp("smog"), 2.0, 7.6, 5);
}

void drawStars(Canvas& c, const PaletteFile& pal, const CityLook& look, Rng& rng) {
    const Ramp& stone = pal.ramp("stone");
    for (int i = 0; i < look.starCount; ++i) {
        const int x = rng.range(0, PictureWidth - 1);
        const int y = rng.range(0, look.glowTop - 10 - rng.range(0, 40));
        c.plot(x, y, stone.at(rng.range(5, 14)));
        if (rng.chance(6)) {  // a few bright ones with a small cross
            c.plot(x, y, stone.at(15));
            c.plot(x - 1, y, stone.at(8));
            c.plot(x + 1, y, stone.at(8));
            c.plot(x, y - 1, stone.at(8));
            c.plot(x, y + 1, stone.at(8));
        }
    }
}

void drawMoon(Canvas& c, const PaletteFile& pal, const CityLook& look) {
    const Ramp& stone = pal.ramp("stone");
    const Ramp& night = pal.ramp("night");
    // a faint halo, then the disc, then a few darker seas
    c.fillEllipse(look.moonX, look.moonY, look.moonRadius + 9, look.moonRadius + 9, night.at(3));
    c.fillEllipse(look.moonX, look.moonY, look.moonRadius + 4, look.moonRadius + 4, night.at(5));
    c.shadedEllipse(look.moonX, look.moonY, look.moonRadius, look.moonRadius, stone, 7, 15, true);
    struct Sea {
        double dx, dy, r;
    };
    for (Sea s : {Sea{-9, -6, 8}, Sea{7, 4, 10}, Sea{-4, 13, 5}, Sea{12, -12, 4}})
        c.shadedEllipse(look.moonX + s.dx, look.moonY + s.dy, s.r, s.r * 0.8, stone, 6, 10, false);
}

// A ruined building: a block with a broken, jagged top.
std::vector<Point> brokenTop(Rng& rng, int x0, int x1, int top, int bottom, int notch) {
    std::vector<Point> outline{{double(x0), double(bottom)}};
    int x = x0;
    double y = top + rng.range(0, notch);
    outline.push_back({double(x0), y});
    while (x < x1) {
        x = std::min(x1, x + rng.range(3, 9));
        y = std::clamp(y + rng.range(-notch, notch), double(top), double(top + notch * 3));
        outline.push_back({double(x), y});
    }
    outline.push_back({double(x1), double(bottom)});
    return outline;
}

void drawFarSkyline(Canvas& c, const PaletteFile& pal, const CityLook& look, Rng& rng) {
    const int colour = pal.ramp("night").at(2);
    for (int x = -10; x < PictureWidth;) {
        const int w = rng.range(16, 44);
        const int top = rng.range(look.farTopMin, look.farTopMax);
        c.fillPolygon(brokenTop(rng, x, x + w, top, look.horizon + 4, 3), colour);
        if (rng.chance(25)) c.fillRect(x + w / 2, top - rng.range(8, 22), x + w / 2 + 1, top, colour);  // a mast
        x += w + rng.range(-4, 6);
    }
}

void drawTower(Canvas& c, const PaletteFile& pal, const CityLook& look, Rng& rng, int x0, int w, int top) {
    const Ramp& shadow = pal.ramp("shadow");
    const Ramp& fire = pal.ramp("fire");
    const Ramp& smog = pal.ramp("smog");
    const int bottom = look.nearTop + 20;
    c.fillPolygon(brokenTop(rng, x0, x0 + w, top, bottom, 5), shadow.at(5));
    // the side facing the fires catches a little light
    for (int y = top + 12; y < bottom; ++y)
        if (c.at(x0 + w - 1, y) == shadow.at(5)) c.hline(x0 + w - 3, x0 + w - 1, y, shadow.at(7));
    // window grid: mostly dark, a few burning or lit
    for (int wy = top + 16; wy < bottom - 8; wy += 12) {
        for (int wx = x0 + 4; wx + 4 < x0 + w - 3; wx += 8) {
            if (c.at(wx, wy - 3) != shadow.at(5)) continue;  // the broken top has taken this one
            int colour = shadow.at(2);
            if (rng.chance(look.litWindowPercent)) colour = fire.at(rng.range(6, 10));
            else if (rng.chance(10)) colour = smog.at(rng.range(3, 5));
            c.fillRect(wx, wy, wx + 3, wy + 5, colour);
        }
    }
}

void drawMidTowers(Canvas& c, const PaletteFile& pal, const CityLook& look, Rng& rng) {
    for (int x = -6; x < PictureWidth;) {
        const int w = rng.range(34, 70);
        drawTower(c, pal, look, rng, x, w, rng.range(look.midTopMin, look.midTopMax));
        x += w + rng.range(10, 46);
    }
}

void drawFire(Canvas& c, const PaletteFile& pal, const CityLook& look, Rng& rng) {
    const Ramp& fire = pal.ramp("fire");
    const Ramp& smog = pal.ramp("smog");
    const Ramp& shadow = pal.ramp("shadow");
    // smoke rising and leaning with the wind
    for (int i = 0; i < 16; ++i) {
        const double t = i / 15.0;
        c.fillEllipse(look.fireX + 10 + t * 90, look.fireY - 20 - t * 110, 16 + t * 26, 12 + t * 16, shadow.at(4 + (i % 2)));
    }
    // the burning tower
    c.fillPolygon(brokenTop(rng, look.fireX - 24, look.fireX + 30, look.fireY, look.nearTop + 20, 6), shadow.at(4));
    c.fillEllipse(look.fireX + 3, look.fireY + 4, 40, 18, smog.at(8));
    c.fillEllipse(look.fireX + 3, look.fireY + 6, 28, 10, smog.at(11));
    for (int i = 0; i < 9; ++i) {
        const double x = look.fireX - 20 + i * 6 + rng.range(-2, 2);
        const double h = 14 + rng.range(0, 22);
        c.fillPolygon({{x - 6, look.fireY + 10.0}, {x + 2, look.fireY + 10 - h}, {x + 7, look.fireY + 10.0}},
                      fire.at(8 + i % 3));
        c.fillPolygon({{x - 3, look.fireY + 10.0}, {x + 1, look.fireY + 10 - h * 0.6}, {x + 4, look.fireY + 10.0}},
                      fire.at(13));
    }
    for (int wy = look.fireY + 22; wy < look.nearTop; wy += 12)
        for (int wx = look.fireX - 18; wx < look.fireX + 24; wx += 8)
            c.fillRect(wx, wy, wx + 3, wy + 5, fire.at(rng.range(5, 12)));
}

void drawRubble(Canvas& c, const PaletteFile& pal, const CityLook& look, Rng& rng) {
    const Ramp& shadow = pal.ramp("shadow");
    // heaps of rubble and broken walls in front, falling off into the dark band
    std::vector<Point> heap{{0, double(PlayBandTop)}};
    for (int x = 0; x <= PictureWidth; x += rng.range(6, 16))
        heap.push_back({double(x), double(look.nearTop + rng.range(-6, 14) + 8 * std::sin(x / 57.0))});
    heap.push_back({double(PictureWidth), double(PlayBandTop)});
    c.fillPolygon(heap, shadow.at(3));
    for (int i = 0; i < 5; ++i) {  // stumps of walls
        const int x = rng.range(20, 600), w = rng.range(14, 34), h = rng.range(24, 54);
        c.fillPolygon(brokenTop(rng, x, x + w, look.nearTop - h, PlayBandTop, 4), shadow.at(2));
        c.vline(x + w - 1, look.nearTop - h + 6, look.nearTop, shadow.at(4));
    }
    // the last rows above the band melt into black
    c.verticalGradient(PlayBandTop - 14, PlayBandTop - 1, shadow, 1.0, 0.0, 4);
    c.recolour(0, PlayBandTop - 14, PictureWidth - 1, PlayBandTop - 1, shadow.at(0), 0);
}

void drawStreet(Canvas& c, const PaletteFile& pal, const CityLook& look, Rng& rng) {
    const Ramp& stone = pal.ramp("stone");
    const Ramp& shadow = pal.ramp("shadow");
    const Ramp& smog = pal.ramp("smog");
    const Ramp& gold = pal.ramp("gold");
    // kerb: a lit edge, then its face
    c.fillRect(0, look.kerbRow, PictureWidth - 1, look.kerbRow + 1, stone.at(8));
    c.fillRect(0, look.kerbRow + 2, PictureWidth - 1, look.kerbRow + 6, stone.at(4));
    for (int x = 0; x < PictureWidth; x += 40) c.vline(x, look.kerbRow, look.kerbRow + 6, stone.at(2));
    // asphalt, darker towards the viewer's feet
    c.verticalGradient(look.kerbRow + 7, StatusStripTop - 1, shadow, 7.0, 0.0, 3);
    // lane markings, worn
    for (int x = 10; x < PictureWidth; x += 90) {
        c.fillPolygon({{double(x), 424}, {x + 46.0, 424}, {x + 48.0, 427}, {x + 2.0, 427}}, gold.at(6));
        for (int k = 0; k < 10; ++k) c.plot(x + rng.range(0, 46), rng.range(424, 427), shadow.at(6));
    }
    // cracks
    for (int i = 0; i < 16; ++i) {
        double x = rng.range(0, PictureWidth - 1), y = look.kerbRow + 8;
        for (int k = 0; k < 6; ++k) {
            const double nx = x + rng.range(-14, 14), ny = y + rng.range(3, 9);
            c.line(x, y, nx, ny, shadow.at(1));
            x = nx;
            y = ny;
        }
    }
    // puddles that mirror the fire's glow
    for (int i = 0; i < 6; ++i) {
        const int x = rng.range(30, 600), y = rng.range(412, 440);
        c.fillEllipse(x, y, rng.range(14, 30), rng.range(2, 4), smog.at(rng.range(3, 5)));
    }
    // loose chunks of concrete
    for (int i = 0; i < 40; ++i) {
        const int x = rng.range(0, 639), y = rng.range(look.kerbRow + 8, look.roadFadeRow);
        const int r = rng.range(1, 3);
        c.fillEllipse(x, y, r + 1, r, stone.at(rng.range(2, 5)));
        c.plot(x - 1, y - 1, stone.at(7));
    }
}

}  // namespace

Canvas drawCityBackground(const PaletteFile& pal) {
    const CityLook look;
    Rng rng(look.seed);
    Canvas c;
    drawSky(c, pal, look);
    drawStars(c, pal, look, rng);
    drawMoon(c, pal, look);
    drawFarSkyline(c, pal, look, rng);
    drawMidTowers(c, pal, look, rng);
    drawFire(c, pal, look, rng);
    drawRubble(c, pal, look, rng);
    c.fillRect(0, PlayBandTop, PictureWidth - 1, FloorRow - 1, 0);
    drawStreet(c, pal, look, rng);
    c.fillRect(0, StatusStripTop, PictureWidth - 1, PictureHeight - 1, 0);
    return c;
}
