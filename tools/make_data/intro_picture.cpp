// intro_picture.cpp -- the title picture: the name in chrome over three huge freaks and a blood-red moon.
#include <algorithm>
#include <cmath>
#include <string>

#include "pictures.h"

namespace {

// Paints the title picture on one canvas of palette entries, from back to front: sky, ruins, three
// figures, a fade to black, rubble, a soldier and last the title. Each step paints over the
// earlier ones, so their order decides what hides what. Colours come from named ramps of the
// palette, and positions and sizes mostly from this struct. One random generator with a fixed seed
// runs through the steps, so the picture is repeatable, but an extra random draw in one step
// changes the random details of those after it.
struct IntroLook {
    uint64_t seed = 1997;
    int horizon = 338;  // the sky ends here, the ruins stand on it
    int moonX = 322, moonY = 226, moonRadius = 118;
    // A cell is 11 pixels square, so the seven rows of a letter take 77 pixels, from row 22 to row
    // 98.
    int titleTop = 22, titleCell = 11, titleGap = 9;
    int shadowDX = 6, shadowDY = 7;  // the title's drop shadow
    int drips = 11;                  // blood running from the letters
    // the three freaks: where their heads are and how big
    double ghoulX = 322, ghoulY = 262, ghoulSize = 1.0;
    double slimeX = 112, slimeY = 384, slimeSize = 1.0;
    double hornedX = 534, hornedY = 300, hornedSize = 1.0;
};

// Letter shapes on a grid of cells: '#' a full cell, '.' an empty one, and four half cells cut along a
// diagonal, named after the corner they fill as on a numeric keypad: 1 lower left, 3 lower right,
// 7 upper left, 9 upper right.
struct TitleLetter {
    char name;
    // Top row first. letterWidth measures only the first row, so all seven must be equally long;
    // the letters themselves may differ, as the narrower l does.
    const char* rows[7];
};
constexpr TitleLetter TitleLetters[] = {
    {'k', {"##..3#", "##.3#7", "##3#7.", "####..", "##9#1.", "##.9#1", "##..9#"}},
    {'e', {"3####1", "##....", "##....", "#####.", "##....", "##....", "9####7"}},
    {'t', {"######", "..##..", "..##..", "..##..", "..##..", "..##..", "..##.."}},
    {'r', {"#####1", "##..##", "##..##", "####7.", "##9#1.", "##.9#1", "##..9#"}},
    {'a', {"3####1", "##..##", "##..##", "######", "##..##", "##..##", "##..##"}},
    {'l', {"##...", "##...", "##...", "##...", "##...", "##...", "#####"}},
    {'o', {"3####1", "##..##", "##..##", "##..##", "##..##", "##..##", "9####7"}},
    {'n', {"#####1", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##"}},
};

// u runs to the right and v downwards, both from 0 to 1 across the cell. At u = 0.05, v = 0.95,
// near the lower left corner, '1' covers the point and '9' does not. Points on the diagonal belong
// to both halves, so two halves that meet leave no seam.
bool cellCovers(char cell, double u, double v) {
    switch (cell) {
        case '#':
            return true;
        case '1':
            return u <= v;
        case '3':
            return u + v >= 1.0;
        case '7':
            return u + v <= 1.0;
        case '9':
            return u >= v;
        default:
            return false;
    }
}

// A letter that is not in the table gets the first shape, the k, so a new title may need new
// entries there.
const TitleLetter& letterShape(char name) {
    for (const TitleLetter& letter : TitleLetters)
        if (letter.name == name) return letter;
    return TitleLetters[0];
}

int letterWidth(const TitleLetter& letter) {
    return static_cast<int>(std::string(letter.rows[0]).size());
}

// 1 where the title's letters are, 0 elsewhere.
std::vector<uint8_t> titleMask(const IntroLook& look, const std::string& title) {
    std::vector<uint8_t> mask(static_cast<size_t>(PictureWidth) * PictureHeight, 0);
    int total = 0;
    for (char ch : title)
        total += letterWidth(letterShape(ch)) * look.titleCell + look.titleGap;
    // The total counts a gap after every letter, so the last one is taken off before centring. For
    // "ketralon" that is 47 cells * 11 + 7 gaps * 9 = 580 pixels, which puts x0 at 30.
    int x0 = (PictureWidth - (total - look.titleGap)) / 2;
    for (char ch : title) {
        const TitleLetter& letter = letterShape(ch);
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < letterWidth(letter); ++col)
                for (int py = 0; py < look.titleCell; ++py)
                    for (int px = 0; px < look.titleCell; ++px) {
                        // The half pixel samples each pixel at its centre, which keeps the
                        // diagonals even.
                        const double u = (px + 0.5) / look.titleCell, v = (py + 0.5) / look.titleCell;
                        if (!cellCovers(letter.rows[row][col], u, v)) continue;
                        const int x = x0 + col * look.titleCell + px,
                                  y = look.titleTop + row * look.titleCell + py;
                        // There is no clipping here: the title has to fit inside the picture, as
                        // it does with columns 30 to 609.
                        mask[static_cast<size_t>(y) * PictureWidth + x] = 1;
                    }
        x0 += letterWidth(letter) * look.titleCell + look.titleGap;
    }
    return mask;
}

// Works from the mask alone: each pass asks whether a pixel or its neighbours belong to a letter.
// The shadow goes down first, the rim over it and the chrome last, so each pass may paint where a
// later one will cover it.
void drawTitle(Canvas& c, const PaletteFile& pal, const IntroLook& look, Rng& rng) {
    const Ramp& chrome = pal.ramp("chrome");
    const Ramp& blood = pal.ramp("blood");
    const std::vector<uint8_t> mask = titleMask(look, "ketralon");
    // Anything outside the picture counts as empty, so the neighbour tests below need no edge
    // checks of their own.
    auto in = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < PictureWidth && y < PictureHeight &&
               mask[static_cast<size_t>(y) * PictureWidth + x] != 0;
    };
    const int height = 7 * look.titleCell;
    // drop shadow, then a dark rim three pixels wide
    for (int y = 0; y < look.titleTop + height + 20; ++y)
        for (int x = 0; x < PictureWidth; ++x)
            if (in(x - look.shadowDX, y - look.shadowDY)) c.plot(x, y, 0);
    // Eight extra rows are enough for a rim of three. The shadow above needs more, at least
    // shadowDY, and has 20.
    for (int y = 0; y < look.titleTop + height + 8; ++y)
        for (int x = 0; x < PictureWidth; ++x) {
            if (in(x, y)) continue;
            bool near = false;
            // The limit of 10 rounds the rim: an offset of (3, 1) gives 10 and counts, (3, 2)
            // gives 13 and does not. The search ends at the first letter pixel found.
            for (int dy = -3; dy <= 3 && !near; ++dy)
                for (int dx = -3; dx <= 3 && !near; ++dx)
                    near = dx * dx + dy * dy <= 10 && in(x + dx, y + dy);
            if (near) c.plot(x, y, blood.at(0));
        }
    // chrome: sky-blue light falling to a hard horizon in the middle, then a warm glow from below
    for (int y = look.titleTop; y < look.titleTop + height; ++y) {
        const double t = static_cast<double>(y - look.titleTop) / height;
        // The ramp step climbs from 7 to almost 19 and then drops to 2, which makes the hard
        // horizon: with 77 rows, row 40 gets step 18 and row 41 gets step 2. From there it climbs
        // again to 12 in the last row.
        const double step = t < 0.52 ? 7.0 + t / 0.52 * 12.0 : 2.0 + (t - 0.52) / 0.48 * 11.0;
        for (int x = 0; x < PictureWidth; ++x) {
            if (!in(x, y)) continue;
            int colour = chrome.at(static_cast<int>(step));
            // The lit test comes first, so a pixel that is open on both sides, as on a thin tip,
            // turns bright rather than dark.
            if (!in(x - 1, y - 1) || !in(x, y - 1))
                colour = chrome.at(19);  // lit top edges
            else if (!in(x + 1, y + 1) || !in(x + 1, y))
                colour = chrome.at(1);  // shaded lower edges
            c.plot(x, y, colour);
        }
    }
    // blood running down from the letters' lower edges
    for (int i = 0; i < look.drips; ++i) {
        // Probes random points until one lies on a lower edge; a drip that finds none in 200 tries
        // is left out. The number of random draws therefore varies, which disturbs nothing else
        // because the title is the last step.
        for (int tries = 0; tries < 200; ++tries) {
            const int x = rng.range(60, 580), y = rng.range(look.titleTop + 10, look.titleTop + height - 1);
            // The left and right columns of the drip must both be letter pixels with nothing
            // beneath them, so it hangs from a flat edge and not from a slanted one.
            if (!in(x, y) || in(x, y + 1) || !in(x + 2, y) || in(x + 2, y + 1)) continue;
            const int length = rng.range(6, 30);
            for (int k = 0; k < length; ++k) {
                // The last three rows change to a lower ramp step just above the drop; the extra
                // column on the right gives the drip a shaded side.
                c.hline(x, x + 2, y + 1 + k, blood.at(k < length - 3 ? 8 : 6));
                c.plot(x + 3, y + 1 + k, blood.at(2));
            }
            c.fillEllipse(x + 1.5, y + length + 1.5, 2.6, 3.2, blood.at(9));
            c.plot(x + 1, y + length, blood.at(11));
            break;
        }
    }
}

// Paints from far to near: the gradient, the halo, the moon, its craters and then the clouds,
// which must come last to cross the disc.
void drawSky(Canvas& c, const PaletteFile& pal, const IntroLook& look, Rng& rng) {
    const Ramp& sky = pal.ramp("sky");
    const Ramp& moon = pal.ramp("moon");
    c.verticalGradient(0, look.horizon, sky, 0.0, 23.0, 4);
    // the moon, huge and low, with a dim halo
    c.fillEllipse(look.moonX, look.moonY, look.moonRadius + 16, look.moonRadius + 16, sky.at(15));
    // Each disc covers the middle of the one before, which leaves halo rings 9 and 7 pixels wide
    // around the moon.
    c.fillEllipse(look.moonX, look.moonY, look.moonRadius + 7, look.moonRadius + 7, sky.at(18));
    c.shadedEllipse(look.moonX, look.moonY, look.moonRadius, look.moonRadius, moon, 2, 11, false);
    for (int i = 0; i < 16; ++i) {  // craters, kept inside the disc
        const double r = rng.range(6, 20);
        // The angle is a full turn in hundredths of a radian. The distance leaves room for the
        // crater and six pixels more: with r = 20 it is at most 92, so the crater ends at 112 of
        // the moon's 118.
        const double a = rng.range(0, 628) / 100.0, d = rng.range(0, 100) / 100.0 * (look.moonRadius - r - 6);
        c.shadedEllipse(look.moonX + std::cos(a) * d, look.moonY + std::sin(a) * d, r, r * 0.85, moon, 1, 6,
                        false);
    }
    // bands of dark cloud drifting over the moon's lower half
    for (int i = 0; i < 4; ++i) {
        const double y = look.moonY + 10 + i * 24 + rng.range(-4, 4);
        const double x = look.moonX + rng.range(-120, 120), w = rng.range(140, 240);
        c.fillEllipse(x, y, w / 2, rng.range(4, 7), sky.at(7 + i));
        // A thin streak along the top of the band; w is at least 140, so its half width stays at
        // 50 or more.
        c.fillEllipse(x + 10, y - 2, w / 2 - 20, 2, sky.at(12 + i));
    }
}

// Lines up random buildings from the left edge to the right, each a polygon with a ragged top and
// a few lit windows, then lays the ground over their feet.
void drawRuins(Canvas& c, const PaletteFile& pal, const IntroLook& look, Rng& rng) {
    const Ramp& shadow = pal.ramp("shadow");
    const Ramp& glow = pal.ramp("glow");
    for (int x = -8; x < PictureWidth;) {
        // The smallest width, 14, matters twice: x moves on by at least 11 per building, so the
        // loop ends, and the window range of 2 to w - 5 stays valid.
        const int w = rng.range(14, 40), top = look.horizon - rng.range(14, 60);
        std::vector<Point> outline{{double(x), double(look.horizon + 12)}};
        for (int px = x; px <= x + w; px += rng.range(3, 7))
            outline.push_back({double(px), double(top + rng.range(0, 8))});
        outline.push_back({double(x + w), double(look.horizon + 12)});
        c.fillPolygon(outline, shadow.at(2));
        for (int wy = top + 10; wy < look.horizon; wy += 9)
            if (rng.chance(18))
                c.fillRect(x + rng.range(2, w - 5), wy, x + rng.range(2, w - 5) + 2, wy + 3,
                           glow.at(rng.range(2, 6)));
        // The small random step makes neighbours overlap a little or leaves a narrow gap of sky.
        x += w + rng.range(-3, 4);
    }
    // Starts 8 rows below the horizon while the buildings reach 12 below it, so no sky shows
    // between them and the ground.
    c.verticalGradient(look.horizon + 8, PictureHeight - 1, shadow, 2.0, 0.0, 3);
}

// The ghoul: a pale, bald head with a gaping mouth, hunched shoulders and clawed hands reaching out.
void drawGhoul(Canvas& c, const PaletteFile& pal, const IntroLook& look) {
    const Ramp& flesh = pal.ramp("flesh");
    const Ramp& bone = pal.ramp("bone");
    const Ramp& blood = pal.ramp("blood");
    const Ramp& glow = pal.ramp("glow");
    // Every offset below is measured from the centre of the head and multiplied by s, so the
    // figure can be moved or resized through IntroLook alone. The other two figures work the same
    // way.
    const double x = look.ghoulX, y = look.ghoulY, s = look.ghoulSize;
    // shoulders and chest
    c.shadedEllipse(x, y + 190 * s, 170 * s, 130 * s, flesh, 1, 9, false);
    c.shadedEllipse(x - 92 * s, y + 118 * s, 62 * s, 44 * s, flesh, 2, 11, false);
    c.shadedEllipse(x + 92 * s, y + 118 * s, 62 * s, 44 * s, flesh, 1, 9, false);
    for (int side : {-1, 1})  // collarbones under thin skin
        c.line(x + side * 20 * s, y + 104 * s, x + side * 84 * s, y + 92 * s, flesh.at(11), 5 * s);
    c.line(x, y + 112 * s, x, y + 190 * s, flesh.at(2), 4 * s);
    // neck and head
    c.shadedEllipse(x, y + 70 * s, 42 * s, 40 * s, flesh, 1, 8, false);
    c.shadedEllipse(x, y, 74 * s, 86 * s, flesh, 2, 14, true);
    c.shadedEllipse(x, y + 44 * s, 62 * s, 50 * s, flesh, 2, 12, true);  // the jaw
    // brow ridge and sunken eyes with a red glow
    for (int side : {-1, 1}) {
        // Each eye is a stack of shrinking ellipses, so the largest has to be drawn first.
        c.fillEllipse(x + side * 30 * s, y - 12 * s, 22 * s, 15 * s, flesh.at(1));
        c.fillEllipse(x + side * 30 * s, y - 10 * s, 14 * s, 10 * s, blood.at(3));
        c.fillEllipse(x + side * 30 * s, y - 10 * s, 8 * s, 6 * s, blood.at(9));
        c.fillEllipse(x + side * 30 * s, y - 10 * s, 3 * s, 3 * s, glow.at(11));
        c.line(x + side * 12 * s, y - 34 * s, x + side * 50 * s, y - 24 * s, flesh.at(3), 4 * s);
    }
    // nose holes
    c.fillEllipse(x - 7 * s, y + 14 * s, 4 * s, 6 * s, flesh.at(0));
    c.fillEllipse(x + 7 * s, y + 14 * s, 4 * s, 6 * s, flesh.at(0));
    // the gaping mouth with two rows of teeth
    c.fillEllipse(x, y + 54 * s, 40 * s, 26 * s, blood.at(1));
    c.fillEllipse(x, y + 60 * s, 28 * s, 16 * s, 0);
    for (int i = -4; i <= 4; ++i) {
        const double tx = x + i * 8.5 * s;
        // The rows close in towards the corners to follow the oval mouth: the middle teeth start
        // at 34 and 78 below the centre, the outermost at 40.4 and 71.6. Their bone step falls
        // with the distance from the middle too.
        const double upper = y + 34 * s + std::abs(i) * 1.6 * s, lower = y + 78 * s - std::abs(i) * 1.6 * s;
        c.fillPolygon({{tx - 4 * s, upper}, {tx + 4 * s, upper}, {tx, upper + 12 * s}},
                      bone.at(9 - std::abs(i)));
        c.fillPolygon({{tx - 4 * s, lower}, {tx + 4 * s, lower}, {tx, lower - 11 * s}},
                      bone.at(8 - std::abs(i)));
    }
    // Strands of blood from the lower lip, with uneven ends: 79, 91 and 98 below the centre.
    for (double dx : {-18.0, 6.0, 20.0})
        c.line(x + dx * s, y + 70 * s, x + dx * s, y + (88 + dx / 2) * s, blood.at(8), 3 * s);
    // hands reaching forward, long claws
    for (int side : {-1, 1}) {
        const double hx = x + side * 150 * s, hy = y + 60 * s;
        // The arm comes before the palm, which covers its end.
        c.line(x + side * 110 * s, y + 130 * s, hx, hy + 20 * s, flesh.at(4), 34 * s);
        c.shadedEllipse(hx, hy, 32 * s, 26 * s, flesh, 2, 11, false);
        for (int f = -2; f <= 2; ++f) {
            const double fx = hx + f * 12 * s, fy = hy - 18 * s;
            // The fingers fan out: on the right hand, the outermost starts 24 from the palm's
            // centre, ends at 36, and its claw points to 42. The claw starts 2 below the fingertip
            // so that the two overlap.
            c.line(fx, fy + 10 * s, fx + side * 6 * s + f * 3 * s, fy - 30 * s, flesh.at(6), 8 * s);
            c.fillPolygon({{fx + side * 6 * s + f * 3 * s - 3 * s, fy - 28 * s},
                           {fx + side * 6 * s + f * 3 * s + 3 * s, fy - 28 * s},
                           {fx + side * 10 * s + f * 4 * s, fy - 46 * s}},
                          bone.at(10));
        }
    }
}

// The slime: a wet green blob with one great eye and a crooked grin, dripping on the ground.
void drawSlime(Canvas& c, const PaletteFile& pal, const IntroLook& look, Rng& rng) {
    const Ramp& acid = pal.ramp("acid");
    const Ramp& bone = pal.ramp("bone");
    const Ramp& glow = pal.ramp("glow");
    const double x = look.slimeX, y = look.slimeY, s = look.slimeSize;
    c.shadedEllipse(x, y + 30 * s, 128 * s, 96 * s, acid, 1, 12, true);
    // Six lumps 36 apart, from -90 to 90; every second one sits 16 lower to make the outline
    // uneven.
    for (int i = 0; i < 6; ++i)  // lumps
        c.shadedEllipse(x - 90 * s + i * 36 * s, y - 42 * s + (i % 2) * 16 * s, 26 * s, 22 * s, acid, 2, 14,
                        true);
    // the eye
    c.fillEllipse(x + 12 * s, y - 4 * s, 46 * s, 40 * s, acid.at(0));
    // Six pixels smaller than the dark ellipse under it, which leaves a rim. The iris and the slit
    // pupil sit 8 further right, so the eye looks towards the middle of the picture.
    c.shadedEllipse(x + 12 * s, y - 4 * s, 40 * s, 34 * s, bone, 3, 11, false);
    c.fillEllipse(x + 20 * s, y - 2 * s, 22 * s, 22 * s, glow.at(6));
    c.fillEllipse(x + 20 * s, y - 2 * s, 16 * s, 16 * s, glow.at(9));
    c.fillEllipse(x + 20 * s, y - 2 * s, 4 * s, 15 * s, 0);
    c.fillEllipse(x + 8 * s, y - 16 * s, 5 * s, 4 * s, bone.at(11));
    // Each vein runs from the rim of the eyeball inwards; the 0.2 added to the inner angle tilts
    // it off a straight spoke.
    for (int i = 0; i < 7; ++i)  // veins
        c.line(x + 12 * s + std::cos(i * 0.9) * 40 * s, y - 4 * s + std::sin(i * 0.9) * 34 * s,
               x + 12 * s + std::cos(i * 0.9) * 28 * s, y - 4 * s + std::sin(i * 0.9 + 0.2) * 24 * s,
               pal.index("blood") + 7);
    // the grin
    c.fillPolygon({{x - 70 * s, y + 54 * s},
                   {x + 80 * s, y + 48 * s},
                   {x + 50 * s, y + 84 * s},
                   {x - 40 * s, y + 86 * s}},
                  0);
    // The lower teeth are shifted to the right of the upper ones, with tips at tx + 7 against tx +
    // 1, which makes the grin crooked.
    for (int i = 0; i < 9; ++i) {
        const double tx = x - 60 * s + i * 16 * s;
        c.fillPolygon({{tx - 5 * s, y + 53 * s}, {tx + 6 * s, y + 52 * s}, {tx + 1 * s, y + 68 * s}},
                      bone.at(8));
        c.fillPolygon({{tx + 2 * s, y + 86 * s}, {tx + 12 * s, y + 85 * s}, {tx + 7 * s, y + 74 * s}},
                      bone.at(6));
    }
    // drips running off
    for (int i = 0; i < 9; ++i) {
        const double dx = x + rng.range(-110, 110) * s;
        const double top = y + 70 * s, length = rng.range(20, 60) * s;
        c.line(dx, top, dx, top + length, acid.at(9), rng.range(3, 6) * s);
        // The drop hangs on the end of its drip, so it uses the same random length.
        c.fillEllipse(dx, top + length, 5 * s, 6 * s, acid.at(11));
    }
}

// The horned one: a long violet skull with ram's horns, burning eyes and a fanged grin.
void drawHorned(Canvas& c, const PaletteFile& pal, const IntroLook& look) {
    const Ramp& violet = pal.ramp("violet");
    const Ramp& bone = pal.ramp("bone");
    const Ramp& glow = pal.ramp("glow");
    const double x = look.hornedX, y = look.hornedY, s = look.hornedSize;
    // body and shoulders
    c.shadedEllipse(x + 10 * s, y + 160 * s, 130 * s, 120 * s, violet, 1, 9, false);
    c.shadedEllipse(x - 70 * s, y + 90 * s, 50 * s, 36 * s, violet, 2, 11, false);
    // horns: thick curving bands of bone
    for (int side : {-1, 1}) {
        // Each horn is 90 overlapping discs along an arc, with radii shrinking from 14 to 3. It
        // starts 23 out and 82 above the centre, arches over and ends 96 out and 32 above. Two
        // discs in every nine take a bone step 4 lower, which draws the ridges. The skull comes
        // afterwards and covers what it overlaps of the roots.
        for (int k = 0; k < 90; ++k) {
            const double t = k / 89.0;
            const double a = -1.9 + t * 2.6;
            const double hx = x + side * (34 + std::cos(a) * 34 + t * 36) * s;
            const double hy = y - 40 * s + std::sin(a) * 44 * s - t * 20 * s;
            c.fillEllipse(hx, hy, (14 - t * 11) * s, (14 - t * 11) * s,
                          bone.at(3 + (k % 9 < 2 ? 0 : 4) + static_cast<int>(t * 4)));
        }
    }
    // the skull
    c.shadedEllipse(x, y, 52 * s, 70 * s, violet, 2, 14, true);
    c.shadedEllipse(x, y + 46 * s, 36 * s, 34 * s, violet, 1, 11, true);
    for (int side : {-1, 1}) {
        c.fillPolygon({{x + side * 8 * s, y - 20 * s},
                       {x + side * 46 * s, y - 26 * s},
                       {x + side * 38 * s, y + 4 * s},
                       {x + side * 10 * s, y + 2 * s}},
                      violet.at(0));
        // Lies inside the dark socket just drawn, which stays visible around it as an outline.
        c.fillPolygon({{x + side * 14 * s, y - 14 * s},
                       {x + side * 38 * s, y - 20 * s},
                       {x + side * 32 * s, y - 2 * s}},
                      glow.at(8));
        c.fillEllipse(x + side * 26 * s, y - 11 * s, 4 * s, 3 * s, glow.at(11));
    }
    // the grin, fangs reaching over the lip
    c.fillEllipse(x, y + 54 * s, 30 * s, 12 * s, 0);
    for (int i = -3; i <= 3; ++i) {
        const double tx = x + i * 8 * s;
        // Only the second tooth from the middle on each side is a fang: it ends 68 below the
        // centre, 2 past the mouth's lower edge at 66, while the others stop at 56.
        const double len = (std::abs(i) == 2 ? 22 : 10) * s;
        c.fillPolygon({{tx - 3.5 * s, y + 46 * s}, {tx + 3.5 * s, y + 46 * s}, {tx, y + 46 * s + len}},
                      bone.at(10));
    }
}

// Figures and ground sink into darkness towards the bottom edge: every colour of a ramp steps down.
void darkenTowardsBottom(Canvas& c, const PaletteFile& pal, int y0, int y1) {
    // A ramp of a single colour has no darker step to go to, so its pixels are left as they are,
    // like those outside every ramp.
    std::vector<Ramp> ramps;
    for (const auto& [name, ramp] : pal.ramps)
        if (ramp.count > 1) ramps.push_back(ramp);
    for (int y = y0; y < PictureHeight; ++y)
        for (int x = 0; x < PictureWidth; ++x) {
            const int p = c.at(x, y);
            for (const Ramp& r : ramps) {
                if (p < r.first || p > r.last()) continue;
                // Goes from 0 at y0 to 1 at y1, which must be greater than y0. With rows 338 to
                // 468, row 403 gives 0.5, so a pixel 10 steps up its ramp falls to step 5.
                const double t = std::min(1.0, static_cast<double>(y - y0) / (y1 - y0));
                const double step = (p - r.first) * (1.0 - t);
                c.plotDithered(x, y, r, step);
                // The lowest step of a ramp need not be black, so colour 0 takes over at the end:
                // for every ramp pixel from y1 down, and for nearly faded ones a little before.
                if (t >= 1.0 || (step < 0.5 && t > 0.8)) c.plot(x, y, 0);
                // The first ramp that holds the colour decides, so a pixel is darkened only once.
                break;
            }
        }
}

// A ridge of rubble in front, black against everything.
void drawForeground(Canvas& c, Rng& rng, int top) {
    // The outline starts and ends in the bottom corners, so the fill covers everything below the
    // ridge.
    std::vector<Point> ridge{{0, double(PictureHeight)}};
    // The distance from column 320 pushes the ridge down towards the sides: it peaks at about row
    // 428 near the middle and sinks below the picture at both edges.
    for (int x = 0; x <= PictureWidth; x += rng.range(5, 14))
        ridge.push_back(
            {double(x), top + 18 * std::sin(x / 70.0) + std::abs(x - 320) / 9.0 + rng.range(-4, 4)});
    ridge.push_back({double(PictureWidth), double(PictureHeight)});
    c.fillPolygon(ridge, 0);
}

// A lone soldier seen from behind, tiny against them.
void drawSoldier(Canvas& c, const PaletteFile& pal, double x, double y) {
    const Ramp& steel = pal.ramp("steel");
    // x is the middle between the legs and y the ground under them. The legs come first so that
    // the body covers their tops.
    c.fillRect(static_cast<int>(x - 6), static_cast<int>(y - 16), static_cast<int>(x - 2),
               static_cast<int>(y), steel.at(2));
    c.fillRect(static_cast<int>(x + 2), static_cast<int>(y - 16), static_cast<int>(x + 6),
               static_cast<int>(y), steel.at(1));
    c.fillEllipse(x, y - 26, 9, 13, steel.at(3));
    c.fillEllipse(x, y - 43, 6, 6, steel.at(5));
    c.line(x + 7, y - 30, x + 24, y - 52, steel.at(6), 3);  // the gun, raised
    c.line(x - 8, y - 33, x - 8, y - 22, steel.at(6), 3);
    // A single glowing pixel just above the muzzle.
    c.plot(x + 24, y - 53, pal.ramp("glow").at(11));
}

}  // namespace

// The palette must have every ramp that the steps ask for by name. The caller checks that its
// entry 0 is black, which the fade, the rubble and the title's shadow rely on.
Canvas drawIntroPicture(const PaletteFile& pal) {
    const IntroLook look;
    Rng rng(look.seed);
    Canvas c;
    drawSky(c, pal, look, rng);
    drawRuins(c, pal, look, rng);
    drawHorned(c, pal, look);
    drawSlime(c, pal, look, rng);
    drawGhoul(c, pal, look);
    // Has to follow the figures, which it fades, and come before the rubble, soldier and title,
    // which keep their own colours. Ending 12 rows early leaves the ramp colours in the bottom
    // rows fully black.
    darkenTowardsBottom(c, pal, look.horizon, PictureHeight - 12);
    drawForeground(c, rng, 446);
    // His feet at row 448 are below the crest of the rubble, so he must be drawn after it or his
    // legs would vanish.
    drawSoldier(c, pal, 320, 448);
    drawTitle(c, pal, look, rng);
    return c;
}
