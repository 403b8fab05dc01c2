// hall_background.cpp -- background 1: an abandoned chemical works, a steel hall lit by hanging lamps.
#include <algorithm>
#include <cmath>

#include "pictures.h"

namespace {

struct HallLook {
    uint64_t seed = 1994;
    int wallBottom = 268;  // the wall fades into the dark band below this row
    int panelWidth = 80, panelHeight = 62;
    int beamTop = 44, beamBottom = 54;  // the roof's main girder
    int lampXs[2] = {226, 414};
    int lampTop = 96;           // where the shade hangs
    int lampReach = 262;        // how far down the light falls
    int tankXs[2] = {92, 548};  // the two acid vats
    int tankRadius = 58, tankTop = 92, tankBottom = 272;
    int acidLevel = 150;  // surface of the glowing liquid in the vats' windows
    int pipeRows[2] = {188, 214};
    int pillarXs[2] = {164, 476};  // dark columns through the band, down to the floor
    int stripeRows = 6;            // the hazard stripe along the floor's edge
    int gutterRow = 436;           // an acid channel in the deck
};

// Brightens pixels of the steel and rust ramps by `light` steps (dithered), as if under a lamp.
void lighten(Canvas& c, const PaletteFile& pal, int x, int y, double light) {
    for (const char* name : {"steel", "rust"}) {
        const Ramp& r = pal.ramp(name);
        const int p = c.at(x, y);
        if (p >= r.first && p <= r.last()) {
            c.plotDithered(x, y, r, p - r.first + light);
            return;
        }
    }
}

void drawWall(Canvas& c, const PaletteFile& pal, const HallLook& look) {
    const Ramp& steel = pal.ramp("steel");
    c.verticalGradient(0, look.wallBottom, steel, 2.0, 3.4, 3);
    for (int x = 0; x < PictureWidth; x += look.panelWidth) {
        c.vline(x, 0, look.wallBottom, steel.at(0));
        c.vline(x + 1, 0, look.wallBottom, steel.at(5));
    }
    for (int y = look.beamBottom + 8; y < look.wallBottom; y += look.panelHeight) {
        c.hline(0, PictureWidth - 1, y, steel.at(0));
        c.hline(0, PictureWidth - 1, y + 1, steel.at(5));
        for (int x = 0; x < PictureWidth; x += look.panelWidth)
            for (int rx : {6, look.panelWidth / 2, look.panelWidth - 6}) {
                c.plot(x + rx, y + 5, steel.at(7));
                c.plot(x + rx + 1, y + 6, steel.at(0));
            }
    }
}

void drawRoof(Canvas& c, const PaletteFile& pal, const HallLook& look) {
    const Ramp& steel = pal.ramp("steel");
    c.fillRect(0, 0, PictureWidth - 1, look.beamTop - 1, steel.at(1));
    c.fillRect(0, 0, PictureWidth - 1, 5, steel.at(4));  // top chord
    c.hline(0, PictureWidth - 1, 5, steel.at(2));
    for (int x = -40; x < PictureWidth + 40; x += 56) {  // the truss web
        c.line(x, 6, x + 28, look.beamTop, steel.at(4), 4);
        c.line(x + 56, 6, x + 28, look.beamTop, steel.at(3), 4);
    }
    c.fillRect(0, look.beamTop, PictureWidth - 1, look.beamBottom, steel.at(6));
    c.hline(0, PictureWidth - 1, look.beamTop, steel.at(10));
    c.hline(0, PictureWidth - 1, look.beamBottom, steel.at(2));
    c.fillRect(0, look.beamBottom + 1, PictureWidth - 1, look.beamBottom + 3, steel.at(0));
    for (int x = 8; x < PictureWidth; x += 16)
        c.plot(x, look.beamTop + 5, steel.at(11));
}

void drawPipes(Canvas& c, const PaletteFile& pal, const HallLook& look) {
    const Ramp& rust = pal.ramp("rust");
    const int shading[] = {3, 6, 8, 9, 8, 6, 5, 3, 1};
    for (int row : look.pipeRows) {
        for (int i = 0; i < 9; ++i)
            c.hline(0, PictureWidth - 1, row + i, rust.at(shading[i]));
        for (int x = 30; x < PictureWidth; x += 120) {  // flanges
            c.fillRect(x, row - 2, x + 5, row + 10, rust.at(7));
            c.vline(x, row - 2, row + 10, rust.at(10));
            c.vline(x + 5, row - 2, row + 10, rust.at(2));
        }
    }
    // a drop pipe from the upper line into each vat
    for (int x : look.tankXs) {
        for (int i = 0; i < 8; ++i)
            c.vline(x - 4 + i, look.beamBottom + 4, look.tankTop - 20, rust.at(shading[i]));
    }
}

void drawTank(Canvas& c, const PaletteFile& pal, const HallLook& look, Rng& rng, int cx) {
    const Ramp& steel = pal.ramp("steel");
    const Ramp& acid = pal.ramp("acid");
    const int r = look.tankRadius;
    // body: a cylinder lit from the left
    for (int x = cx - r; x <= cx + r; ++x) {
        const double nx = (x + 0.5 - cx) / r;
        const double light =
            std::clamp(0.55 - nx * 0.6 + std::sqrt(std::max(0.0, 1 - nx * nx)) * 0.45, 0.0, 1.0);
        for (int y = look.tankTop; y <= look.tankBottom; ++y)
            c.plotDithered(x, y, steel, 1.0 + light * 7.0);
    }
    // domed top
    for (int y = look.tankTop - 22; y < look.tankTop; ++y) {
        const double dy = (look.tankTop - y) / 22.0;
        const double half = r * std::sqrt(std::max(0.0, 1 - dy * dy));
        for (int x = static_cast<int>(cx - half); x <= static_cast<int>(cx + half); ++x) {
            const double nx = (x + 0.5 - cx) / r;
            c.plotDithered(x, y, steel, 2.0 + std::clamp(0.8 - nx * 0.7 - dy * 0.2, 0.0, 1.0) * 9.0);
        }
    }
    // hoops
    for (int y = look.tankTop + 6; y < look.tankBottom; y += 44) {
        for (int x = cx - r; x <= cx + r; ++x) {
            const double nx = (x + 0.5 - cx) / r;
            const double light = std::clamp(0.7 - nx * 0.7, 0.0, 1.0);
            c.plot(x, y, steel.at(static_cast<int>(3 + light * 11)));
            c.plot(x, y + 1, steel.at(static_cast<int>(2 + light * 8)));
            c.plot(x, y + 2, steel.at(1));
        }
    }
    // the sight glass: glowing liquid with bubbles
    const int w0 = cx - 12, w1 = cx + 12, top = look.tankTop + 14, bottom = look.tankBottom - 24;
    c.fillRect(w0 - 3, top - 3, w1 + 3, bottom + 3, steel.at(0));
    c.fillRect(w0, top, w1, look.acidLevel - 1, acid.at(1));
    for (int y = look.acidLevel; y <= bottom; ++y)
        for (int x = w0; x <= w1; ++x)
            c.plotDithered(
                x, y, acid,
                9.0 - (y - look.acidLevel) * 5.5 / (bottom - look.acidLevel) - std::abs(x - cx) / 7.0);
    c.hline(w0, w1, look.acidLevel, acid.at(10));
    for (int i = 0; i < 14; ++i) {
        const int bx = rng.range(w0 + 2, w1 - 2), by = rng.range(look.acidLevel + 6, bottom - 4);
        c.plot(bx, by, acid.at(10));
        c.plot(bx + 1, by - 1, acid.at(9));
    }
    c.vline(w0 + 2, top + 2, bottom - 2, steel.at(12));  // a glint on the glass
}

void drawLamps(Canvas& c, const PaletteFile& pal, const HallLook& look) {
    const Ramp& steel = pal.ramp("steel");
    const Ramp& gold = pal.ramp("gold");
    for (int lx : look.lampXs) {
        // the light first, so that the lamp itself stays dark against it
        for (int y = look.lampTop + 12; y <= look.lampReach; ++y) {
            const double t =
                static_cast<double>(y - look.lampTop - 12) / (look.lampReach - look.lampTop - 12);
            const double half = 14 + t * 78;
            for (int x = static_cast<int>(lx - half); x <= static_cast<int>(lx + half); ++x) {
                const double edge = 1.0 - std::abs(x - lx) / half;
                lighten(c, pal, x, y, std::min(1.0, edge * 2.0) * (1.0 - t) * 5.0);
            }
        }
        c.vline(lx, look.beamBottom + 1, look.lampTop, steel.at(1));
        c.fillPolygon({{lx - 6.0, double(look.lampTop)},
                       {lx + 6.0, double(look.lampTop)},
                       {lx + 16.0, look.lampTop + 11.0},
                       {lx - 16.0, look.lampTop + 11.0}},
                      steel.at(4));
        c.hline(lx - 5, lx + 5, look.lampTop, steel.at(9));
        c.fillEllipse(lx, look.lampTop + 12, 8, 3, gold.at(15));
        c.hline(lx - 15, lx + 15, look.lampTop + 11, steel.at(2));
    }
}

void drawWallFoot(Canvas& c, const PaletteFile& pal, const HallLook& look) {
    const Ramp& shadow = pal.ramp("shadow");
    // below the wall the hall sinks into darkness; the pillars stand in it
    c.verticalGradient(look.wallBottom + 1, PlayBandTop - 1, shadow, 4.0, 0.0, 3);
    c.recolour(0, look.wallBottom, PictureWidth - 1, PlayBandTop - 1, shadow.at(0), 0);
    const Ramp& steel = pal.ramp("steel");
    for (int px : look.pillarXs) {
        // an I-beam column: lit steel on the wall, a dark shape in the band
        c.fillRect(px - 9, look.beamBottom + 1, px + 9, look.wallBottom, steel.at(1));
        c.fillRect(px - 3, look.beamBottom + 1, px + 3, look.wallBottom, steel.at(3));
        c.vline(px - 9, look.beamBottom + 1, look.wallBottom, steel.at(6));
        c.vline(px - 3, look.beamBottom + 1, look.wallBottom, steel.at(5));
        for (int y = look.beamBottom + 12; y < look.wallBottom; y += 30)
            c.hline(px - 9, px + 9, y, steel.at(4));
        c.fillRect(px - 9, look.wallBottom + 1, px + 9, FloorRow - 1, shadow.at(1));
        c.fillRect(px - 3, look.wallBottom + 1, px + 3, FloorRow - 1, shadow.at(2));
    }
}

void drawDeck(Canvas& c, const PaletteFile& pal, const HallLook& look, Rng& rng) {
    const Ramp& steel = pal.ramp("steel");
    const Ramp& gold = pal.ramp("gold");
    const Ramp& acid = pal.ramp("acid");
    const Ramp& shadow = pal.ramp("shadow");
    // hazard stripes along the edge the figures stand on
    for (int y = FloorRow; y < FloorRow + look.stripeRows; ++y)
        for (int x = 0; x < PictureWidth; ++x)
            c.plot(x, y, ((x + y) / 12) % 2 == 0 ? gold.at(y == FloorRow ? 15 : 12) : shadow.at(2));
    c.hline(0, PictureWidth - 1, FloorRow + look.stripeRows, steel.at(1));
    // deck plates, darker further down, with seams, rivets and a sparse tread pattern
    const int top = FloorRow + look.stripeRows + 1;
    c.verticalGradient(top, StatusStripTop - 1, steel, 5.0, 0.0, 3);
    for (int y = top + 2; y < StatusStripTop - 8; y += 5)
        for (int x = (y / 5) % 2 * 4; x < PictureWidth; x += 8) {
            const int p = c.at(x, y);
            if (p > steel.first) c.plot(x, y, p + 2);
        }
    for (int x = 0; x < PictureWidth; x += 64) {
        c.vline(x, top, StatusStripTop - 1, steel.at(0));
        for (int ry : {top + 3, look.gutterRow - 6}) {
            c.plot(x + 4, ry, steel.at(8));
            c.plot(x + 60, ry, steel.at(8));
        }
    }
    // the acid gutter: a glowing channel across the deck
    c.fillRect(0, look.gutterRow, PictureWidth - 1, look.gutterRow + 5, shadow.at(1));
    c.fillRect(0, look.gutterRow + 2, PictureWidth - 1, look.gutterRow + 4, acid.at(5));
    for (int x = 0; x < PictureWidth; x += rng.range(3, 9))
        c.plot(x, look.gutterRow + 2, acid.at(9));
    c.hline(0, PictureWidth - 1, look.gutterRow + 6, steel.at(4));
}

}  // namespace

Canvas drawHallBackground(const PaletteFile& pal) {
    const HallLook look;
    Rng rng(look.seed);
    Canvas c;
    drawWall(c, pal, look);
    drawPipes(c, pal, look);
    for (int x : look.tankXs)
        drawTank(c, pal, look, rng, x);
    drawLamps(c, pal, look);
    drawRoof(c, pal, look);
    c.fillRect(0, PlayBandTop, PictureWidth - 1, FloorRow - 1, 0);
    drawWallFoot(c, pal, look);
    drawDeck(c, pal, look, rng);
    c.fillRect(0, StatusStripTop, PictureWidth - 1, PictureHeight - 1, 0);
    return c;
}
