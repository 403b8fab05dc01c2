// preview.cpp -- renders what the game would show, so the art can be judged without running the game.
#include "preview.h"

#include <fstream>

#include "data_error.h"
#include "sprite_file.h"

namespace {

// Composes sample screens as canvases of palette indices and saves them as binary PPM files.
// writePreviews saves the three finished pictures directly, then has the text, sprite sheet and
// scene functions each build a canvas from 16 x 16 blocks. Colours enter only here in writePpm, so
// each canvas must be paired with the palette it was drawn for. Within a canvas later drawing
// covers earlier drawing, so backgrounds and erased trails come before figures, and blood after
// them.
void writePpm(const std::string& path, const Canvas& canvas, const PaletteFile& palette, int scale = 1) {
    std::ofstream out(path, std::ios::binary);
    if (!out) throw DataError("cannot write " + path);
    out << "P6\n" << canvas.width() * scale << " " << canvas.height() * scale << "\n255\n";
    for (int y = 0; y < canvas.height() * scale; ++y)
        for (int x = 0; x < canvas.width() * scale; ++x) {
            // Dividing by the scale repeats each pixel as a square: at scale 4, output columns
            // 0..3 all read canvas column 0.
            const Rgb& c = palette.colours[canvas.at(x / scale, y / scale)];
            out.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
        }
}

// Pixels of value 0 are skipped, so whatever lies beneath shows through. Where old pixels must
// vanish, eraseCell has to run first.
void drawBlock(Canvas& canvas, const Block& block, int x, int y) {
    for (int row = 0; row < 16; ++row)
        for (int col = 0; col < 16; ++col)
            if (block[row * 16 + col] != 0) canvas.plot(x + col, y + row, block[row * 16 + col]);
}

void eraseCell(Canvas& canvas, int x, int y) {
    canvas.fillRect(x, y, x + 15, y + 15, 0);
}

void drawText(Canvas& canvas, const FontData& font, int x, int y, const std::string& text) {
    // The cast matters for bytes such as 86h: where char is signed they are negative and would
    // index before the start of the map.
    for (size_t i = 0; i < text.size(); ++i)
        drawBlock(canvas, font.glyphs[font.map[static_cast<unsigned char>(text[i])]],
                  x + 16 * static_cast<int>(i), y);
}

// The title menu, the game-over screen and the high-score screen, each on black as the game draws them.
void previewTexts(const std::string& directory, const PreviewInput& in) {
    Canvas menu;
    drawText(menu, *in.font, 184, 0, "ketralon v1.12");
    drawText(menu, *in.font, 184, 15, "**************");
    drawText(menu, *in.font, 168, 50, "delay ratio (  )");
    // Lands between the brackets of the line above: they enclose characters 13 and 14, and 168 +
    // 13 * 16 = 376.
    drawText(menu, *in.font, 376, 50, "15");
    drawText(menu, *in.font, 0, 200, "1 ... start game");
    drawText(menu, *in.font, 0, 231, "2 ... show highscores");
    drawText(menu, *in.font, 0, 263, "3/4 . decrease/increase delay ratio");
    drawText(menu, *in.font, 0, 295, "5 ... quit game");
    drawText(menu, *in.font, 0, 360, "you have killed 12 freaks!");
    drawText(menu, *in.font, 0, 392, "enter your name : J\x86rvi Sepp\x84l\x84 #");
    drawText(menu, *in.font, 224, 424, "high scores");
    drawText(menu, *in.font, 0, 456, "0123456789 .*()/:!?,- \x94\x86\x84#");
    writePpm(directory + "/texts.ppm", menu, *in.gamePalette);
}

void previewSprites(const std::string& directory, const PreviewInput& in) {
    const std::vector<Block>& sprites = *in.sprites;
    const int perRow = 12;
    // Rounds up so that a part-filled last row gets its space: 45 sprites need (45 + 11) / 12 = 4
    // rows.
    const int rows = (static_cast<int>(sprites.size()) + perRow - 1) / perRow;
    Canvas sheet(perRow * 20 + 4, rows * 20 + 4, 0);
    for (size_t i = 0; i < sprites.size(); ++i) {
        const int x = 4 + static_cast<int>(i % perRow) * 20, y = 4 + static_cast<int>(i / perRow) * 20;
        // The fill reaches one pixel beyond the cell on each side, and clearing the cell
        // afterwards leaves just that border. With cells 20 pixels apart, two pixels stay free
        // between neighbouring frames.
        sheet.fillRect(x - 1, y - 1, x + 16, y + 16, in.gamePalette->index("sheet-frame"));
        sheet.fillRect(x, y, x + 15, y + 15, 0);
        drawBlock(sheet, sprites[i], x, y);
    }
    writePpm(directory + "/sprites.ppm", sheet, *in.gamePalette, 4);
}

// A frame of play on a background: the player aiming, freaks falling and walking, trails, blood, status.
void previewScene(const std::string& directory, const PreviewInput& in, int background) {
    // Works on a copy, since both the plain background and this scene are drawn from the caller's
    // canvas.
    Canvas scene = *in.backgrounds[background];
    const std::vector<Block>& s = *in.sprites;
    // trails of colour 0 where freaks fell
    for (int y = 290; y < 384; ++y)
        eraseCell(scene, 150, y);
    for (int y = 300; y < 384; ++y)
        eraseCell(scene, 470, y);
    // Continues the second trail sideways from the foot of the fall, one pixel a step, to just
    // right of the figure drawn at 430.
    for (int x = 470; x > 430; --x)
        eraseCell(scene, x, 384);
    // Blocks at row 384 fill rows 384..399 and so stand directly on FloorRow, 400. The sprite
    // indices here are not checked; they reach 40, within the 45 sprites that loadSprites insists
    // on.
    const int px = 320;
    drawBlock(scene, s[3 + 1], px, 384);
    drawBlock(scene, s[GunTipSprite], px - 32, 384);
    drawBlock(scene, s[MuzzleFlashSprite], px - 7, 383);
    drawBlock(scene, s[FreakBases[0] + 3], 250, 384);
    drawBlock(scene, s[FreakBases[1] + 1], 430, 384);
    drawBlock(scene, s[FreakBases[2] + 4], 520, 330);
    drawBlock(scene, s[FreakBases[0] + 8], 200, 384);
    drawBlock(scene, s[FreakBases[1] + 7], 560, 384);
    drawBlock(scene, s[FreakBases[2] + 0], 150, 300);
    drawBlock(scene, s[9], 100, 384);
    drawBlock(scene, s[GunTipSprite], 100 + 16, 384 - 28);
    for (int i = 0; i < 40; ++i)
        scene.plot(240 + i * 2, 399, in.gamePalette->index("blood"));
    for (int i = 0; i < 12; ++i)
        scene.plot(262 + i * 3, 370 + i, in.gamePalette->index("blood"));
    for (int i = 0; i < 30; ++i)
        scene.plot(540 + i, 399, in.gamePalette->index("green-blood"));
    scene.fillRect(0, 476, 50, 479, in.gamePalette->index("health"));
    // Text leaves its 0 pixels undrawn, so the two digit cells are cleared first; otherwise the
    // background would show between the strokes.
    eraseCell(scene, 576, 464);
    eraseCell(scene, 592, 464);
    drawText(scene, *in.font, 576, 464, "12");
    writePpm(directory + "/scene" + std::to_string(background) + ".ppm", scene, *in.gamePalette);
}

}  // namespace

// Every pointer in the input must be set. The directory must already exist, because opening a file
// does not create it and writePpm would throw.
void writePreviews(const std::string& directory, const PreviewInput& in) {
    writePpm(directory + "/intro.ppm", *in.intro, *in.introPalette);
    writePpm(directory + "/background0.ppm", *in.backgrounds[0], *in.gamePalette);
    writePpm(directory + "/background1.ppm", *in.backgrounds[1], *in.gamePalette);
    previewTexts(directory, in);
    previewSprites(directory, in);
    previewScene(directory, in, 0);
    previewScene(directory, in, 1);
}
