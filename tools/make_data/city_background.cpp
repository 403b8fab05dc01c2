// city_background.cpp -- background 0: a burnt-out city at night, seen from a street.
#include <algorithm>
#include <cmath>
#include <string>

#include "pictures.h"

namespace {

// Everything an artist may want to move or recolour, in one place.
struct CityLook {
    uint64_t seed = 1990;
    int skyTop = 0;
    int glowTop = 150;  // where the sky starts to take the fires' glow
    int horizon = 266;  // lowest row of sky
    int moonX = 104, moonY = 74, moonRadius = 30;
    int starCount = 170;
    int farTopMin = 168, farTopMax = 214;  // skyline far away
    int midTopMin = 118, midTopMax = 200;  // ruined towers
    int nearTop = 236;                     // rubble silhouettes closest to the street
    int fireX = 452, fireY = 150;          // a tower that still burns
    int litWindowPercent = 7;
    int kerbRow = FloorRow;  // the lit edge of the pavement under the figures' feet
    int roadFadeRow = 440;   // the street sinks into darkness from here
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
        if (rng.chance(25))
            c.fillRect(x + w / 2, top - rng.range(8, 22), x + w / 2 + 1, top, colour);  // a mast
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
            if (rng.chance(look.litWindowPercent))
                colour = fire.at(rng.range(6, 10));
            else if (rng.chance(10))
                colour = smog.at(rng.range(3, 5));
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

// Steps a pixel of the sky's or the buildings' ramps up by `light` (dithered): the fire's glow.
void brighten(Canvas& c, const PaletteFile& pal, int x, int y, double light) {
    const int p = c.at(x, y);
    const Ramp& night = pal.ramp("night");
    if (p >= night.first && p <= night.last()) {
        // the sky takes the glow's colour in a thinning scatter of pixels, so the glow has no edge
        if (light / 5.0 > ditherThreshold(x, y))
            c.plot(x, y, pal.ramp("smog").at(2 + static_cast<int>(light)));
        return;
    }
    for (const char* name : {"smog", "shadow"}) {
        const Ramp& r = pal.ramp(name);
        if (p >= r.first && p <= r.last()) {
            c.plotDithered(x, y, r, p - r.first + light);
            return;
        }
    }
}

void drawFireGlow(Canvas& c, const PaletteFile& pal, const CityLook& look) {
    const double radius = 120;
    for (int y = static_cast<int>(look.fireY - radius); y <= look.nearTop; ++y)
        for (int x = static_cast<int>(look.fireX - radius * 1.4); x <= look.fireX + radius * 1.4; ++x) {
            const double d = std::hypot((x - look.fireX) / 1.4, y - look.fireY) / radius;
            if (d < 1.0) brighten(c, pal, x, y, (1.0 - d) * (1.0 - d) * 5.0);
        }
}

void drawSmoke(Canvas& c, const PaletteFile& pal, const CityLook& look, Rng& rng) {
    const Ramp& shadow = pal.ramp("shadow");
    const Ramp& smog = pal.ramp("smog");
    // billows leaning with the wind, lit from below by the flames
    for (int i = 22; i >= 0; --i) {
        const double t = i / 22.0;
        const double x = look.fireX + 4 + t * 150 + std::sin(t * 7) * 10 + rng.range(-4, 4);
        const double y = look.fireY - 12 - t * 150;
        const double r = 12 + t * 30 + rng.range(0, 6);
        c.fillEllipse(x, y, r, r * 0.8, shadow.at(4 - static_cast<int>(t * 2)));
        c.fillEllipse(x - r * 0.2, y - r * 0.25, r * 0.7, r * 0.55, shadow.at(5 - static_cast<int>(t * 2)));
        if (t < 0.45) c.fillEllipse(x, y + r * 0.45, r * 0.6, r * 0.25, smog.at(6 - static_cast<int>(t * 8)));
    }
}

void drawFlame(Canvas& c, const PaletteFile& pal, double x, double base, double width, double height,
               double lean) {
    const Ramp& fire = pal.ramp("fire");
    for (int layer = 0; layer < 3; ++layer) {
        const double w = width * (1.0 - layer * 0.3), h = height * (1.0 - layer * 0.28);
        std::vector<Point> tongue;
        for (int k = 0; k <= 12; ++k) {  // left side up, right side down
            const double t = k / 12.0;
            tongue.push_back({x - w / 2 * (1 - t) + lean * t * t + std::sin(t * 9) * 1.5, base - h * t});
        }
        for (int k = 12; k >= 0; --k) {
            const double t = k / 12.0;
            tongue.push_back({x + w / 2 * (1 - t) + lean * t * t - std::sin(t * 7) * 1.5, base - h * t});
        }
        c.fillPolygon(tongue, fire.at(6 + layer * 4));
    }
}

void drawFire(Canvas& c, const PaletteFile& pal, const CityLook& look, Rng& rng) {
    const Ramp& fire = pal.ramp("fire");
    const Ramp& shadow = pal.ramp("shadow");
    c.fillPolygon(brokenTop(rng, look.fireX - 26, look.fireX + 30, look.fireY + 6, look.nearTop + 20, 6),
                  shadow.at(3));
    for (int i = 0; i < 8; ++i)
        drawFlame(c, pal, look.fireX - 22 + i * 7 + rng.range(-2, 2), look.fireY + 14, rng.range(10, 16),
                  rng.range(18, 42), rng.range(2, 9));
    // burning windows, some with flames licking out
    for (int wy = look.fireY + 26; wy < look.nearTop; wy += 12)
        for (int wx = look.fireX - 18; wx < look.fireX + 24; wx += 8) {
            c.fillRect(wx, wy, wx + 3, wy + 5, fire.at(rng.range(5, 12)));
            if (rng.chance(20)) drawFlame(c, pal, wx + 2, wy + 5, 6, rng.range(8, 14), 3);
        }
    // sparks in the air
    for (int i = 0; i < 30; ++i)
        c.plot(look.fireX + rng.range(-40, 70), look.fireY - rng.range(10, 90), fire.at(rng.range(10, 15)));
}

// A bent street lamp: the post stands in the dark band, the head still glows above it.
void drawStreetLamp(Canvas& c, const PaletteFile& pal, int x) {
    const Ramp& shadow = pal.ramp("shadow");
    const Ramp& fire = pal.ramp("fire");
    c.fillRect(x, 226, x + 3, FloorRow - 1, shadow.at(3));
    c.vline(x, 226, FloorRow - 1, shadow.at(5));
    c.fillRect(x - 3, FloorRow - 10, x + 6, FloorRow - 1, shadow.at(3));
    for (int i = 0; i < 24; ++i)
        c.fillRect(x - i, 226 - static_cast<int>(std::sqrt(i) * 2.0), x - i + 1,
                   228 - static_cast<int>(std::sqrt(i) * 2.0), shadow.at(4));
    c.fillPolygon({{x - 30.0, 214}, {x - 16.0, 214}, {x - 12.0, 222}, {x - 34.0, 222}}, shadow.at(5));
    c.fillEllipse(x - 23, 223, 9, 2.5, fire.at(12));
    for (int y = 226; y < 258; ++y)  // a dim cone of light that dies before the band
        for (int px = x - 23 - (y - 222) / 2; px <= x - 23 + (y - 222) / 2; ++px)
            if ((px + y) % 3 == 0 && (y - 222) < 30 - std::abs(px - x + 23)) brighten(c, pal, px, y, 1.0);
}

// Wrecks and barriers in the dark band: barely lighter than black, so trails over them read as shadow.
void drawBandWrecks(Canvas& c, const PaletteFile& pal) {
    const Ramp& shadow = pal.ramp("shadow");
    // a burnt-out car
    c.fillPolygon(
        {{58, 399}, {58, 382}, {78, 378}, {92, 366}, {126, 366}, {138, 378}, {152, 381}, {152, 399}},
        shadow.at(1));
    c.fillPolygon({{82, 378}, {94, 369}, {108, 369}, {108, 378}}, 0);
    c.fillPolygon({{112, 378}, {112, 369}, {124, 369}, {134, 378}}, 0);
    c.hline(60, 150, 382, shadow.at(2));
    for (int wx : {80, 132})
        c.fillEllipse(wx, 396, 9, 6, 0);
    // a concrete barrier
    c.fillPolygon({{380, 399}, {384, 386}, {392, 380}, {436, 380}, {444, 386}, {448, 399}}, shadow.at(1));
    for (int k = 0; k < 4; ++k)
        c.line(390 + k * 14, 398, 398 + k * 14, 384, shadow.at(2), 3);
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
    for (int x = 0; x < PictureWidth; x += 40)
        c.vline(x, look.kerbRow, look.kerbRow + 6, stone.at(2));
    // asphalt, darker towards the viewer's feet
    c.verticalGradient(look.kerbRow + 7, StatusStripTop - 1, shadow, 7.0, 0.0, 3);
    // lane markings, worn
    for (int x = 10; x < PictureWidth; x += 90) {
        c.fillPolygon({{double(x), 424}, {x + 46.0, 424}, {x + 48.0, 427}, {x + 2.0, 427}}, gold.at(6));
        for (int k = 0; k < 10; ++k)
            c.plot(x + rng.range(0, 46), rng.range(424, 427), shadow.at(6));
    }
    // cracks
    for (int i = 0; i < 9; ++i) {
        double x = rng.range(0, PictureWidth - 1), y = look.kerbRow + 8;
        for (int k = 0; k < 4; ++k) {
            const double nx = x + rng.range(-10, 10), ny = y + rng.range(2, 6);
            c.line(x, y, nx, ny, shadow.at(1));
            x = nx;
            y = ny;
        }
    }
    // puddles that mirror the fire's glow
    for (int i = 0; i < 6; ++i) {
        const int x = rng.range(30, 600), y = rng.range(412, 440), w = rng.range(14, 30);
        c.fillEllipse(x, y, w, rng.range(2, 4), shadow.at(9));
        c.hline(x - w / 2, x + w / 3, y, smog.at(4));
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
    drawFireGlow(c, pal, look);
    drawSmoke(c, pal, look, rng);
    drawFire(c, pal, look, rng);
    drawRubble(c, pal, look, rng);
    c.fillRect(0, PlayBandTop, PictureWidth - 1, FloorRow - 1, 0);
    drawBandWrecks(c, pal);
    drawStreetLamp(c, pal, 586);
    drawStreet(c, pal, look, rng);
    c.fillRect(0, StatusStripTop, PictureWidth - 1, PictureHeight - 1, 0);
    return c;
}
