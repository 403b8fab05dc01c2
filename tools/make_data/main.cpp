// main.cpp -- ketralon-make-data: draws the pictures and reads the grids, checks the game's rules, writes the
// files.
//
// pic.dat is three 640 x 480 PCX files back to back. The game finds its parts at fixed offsets:
//   0        intro picture (header + run-length data)
//   156278   intro palette       = the intro file's palette, so its data take exactly 156149 bytes
//   157046   background 0
//   296092   game palette        = background 0's palette, so its data take exactly 138917 bytes
//   296860   background 1, any length, with the game palette too
//
// Usage: ketralon-make-data --assets DIR --out DIR [--preview DIR] [--icons DIR]
// A broken rule stops the tool with one line naming it and exit code 1; no data file is written then.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "data_error.h"
#include "font_file.h"
#include "icon_file.h"
#include "palette_file.h"
#include "pcx_writer.h"
#include "pictures.h"
#include "preview.h"
#include "sprite_file.h"

namespace {

constexpr size_t IntroPaletteOffset = 156278;
constexpr size_t Background0Offset = 157046;
constexpr size_t GamePaletteOffset = 296092;
constexpr size_t Background1Offset = 296860;
constexpr size_t IntroDataSize = Background0Offset - PcxHeaderSize - PcxPaletteTrailerSize;  // 156149
constexpr size_t Background0DataSize =
    Background1Offset - Background0Offset - PcxHeaderSize - PcxPaletteTrailerSize;  // 138917

constexpr int BloodColourRedKinds = 32;  // kinds 0 and 2
constexpr int BloodColourKind1 = 100;
constexpr int HealthBarColour = 97;
constexpr int DarkLimit = 40;  // brightest component allowed where figures leave colour-0 trails

int brightness(const Rgb& c) {
    return std::max({c.r, c.g, c.b});
}

double distance(const Rgb& a, const Rgb& b) {
    return std::sqrt(std::pow(a.r - b.r, 2) + std::pow(a.g - b.g, 2) + std::pow(a.b - b.b, 2));
}

void checkGamePalette(const PaletteFile& game) {
    const auto& c = game.colours;
    if (!(c[0] == Rgb{}))
        throw DataError(game.path + ": entry 0 must be black: it is the screen's background");
    for (int entry : {BloodColourRedKinds, BloodColourKind1, HealthBarColour})
        if (brightness(c[entry]) < 120)
            throw DataError(game.path + ": entry " + std::to_string(entry) +
                            " (blood or health bar) must be a bright colour that reads on black");
    if (distance(c[BloodColourRedKinds], c[BloodColourKind1]) < 120)
        throw DataError(game.path + ": the two blood colours, entries 32 and 100, must be clearly different");
}

void checkIntroPalette(const PaletteFile& intro) {
    if (!(intro.colours[0] == Rgb{})) throw DataError(intro.path + ": entry 0 must be black");
}

// Figures erase their old cells to colour 0 and the background is never restored: where they move, and
// behind the health bar and the kill counter, a background must stay near black.
void checkDarkAreas(const std::string& what, const Canvas& picture, const PaletteFile& palette) {
    struct Area {
        int y0, y1;
        const char* name;
    };
    for (const Area& area :
         {Area{PlayBandTop, FloorRow - 1, "the band where the figures move"},
          Area{StatusStripTop, PictureHeight - 1, "the strip of the health bar and kill counter"}})
        for (int y = area.y0; y <= area.y1; ++y)
            for (int x = 0; x < PictureWidth; ++x)
                if (brightness(palette.colours[picture.at(x, y)]) > DarkLimit)
                    throw DataError(what + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                    ") in " + area.name + " (rows " + std::to_string(area.y0) + ".." +
                                    std::to_string(area.y1) + ") is too bright; keep it near black");
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw DataError("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, path);
}

int run(int argc, char** argv) {
    std::string assets, out, preview, icons;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--assets")
            assets = argv[i + 1];
        else if (option == "--out")
            out = argv[i + 1];
        else if (option == "--preview")
            preview = argv[i + 1];
        else if (option == "--icons")
            icons = argv[i + 1];
    }
    if (assets.empty() || out.empty() || argc % 2 == 0) {
        std::cerr << "usage: ketralon-make-data --assets DIR --out DIR [--preview DIR] [--icons DIR]\n";
        return 2;
    }
    const PaletteFile intro = loadPaletteFile(assets + "/palettes/intro.txt");
    const PaletteFile game = loadPaletteFile(assets + "/palettes/game.txt");
    checkIntroPalette(intro);
    checkGamePalette(game);

    const Canvas introPicture = drawIntroPicture(intro);
    const Canvas backgrounds[2] = {drawCityBackground(game), drawHallBackground(game)};
    checkDarkAreas("background 0", backgrounds[0], game);
    checkDarkAreas("background 1", backgrounds[1], game);

    std::vector<uint8_t> archive =
        writePcx("the intro picture", introPicture.pixels(), intro.bytes(), IntroDataSize);
    const std::vector<uint8_t> first =
        writePcx("background 0", backgrounds[0].pixels(), game.bytes(), Background0DataSize);
    archive.insert(archive.end(), first.begin(), first.end());
    const std::vector<uint8_t> second = writePcx("background 1", backgrounds[1].pixels(), game.bytes(), 0);
    archive.insert(archive.end(), second.begin(), second.end());
    if (archive[IntroPaletteOffset - 1] != 0x0C || archive[GamePaletteOffset - 1] != 0x0C)
        throw DataError("internal: the palettes do not lie at the archive's fixed offsets");

    const FontData font = loadFont(assets + "/font16.txt", game);
    const std::vector<Block> sprites = loadSprites(assets + "/sprites.txt", game);

    if (!preview.empty()) {
        std::filesystem::create_directories(preview);
        writePreviews(preview,
                      {&introPicture, {&backgrounds[0], &backgrounds[1]}, &intro, &game, &font, &sprites});
    }
    // The player facing right, gun level: the figure a player knows the game by.
    if (!icons.empty()) writeIcons(icons, sprites[0], game);
    std::filesystem::create_directories(out);
    writeFile(std::filesystem::path(out) / "pic.dat", archive);
    writeFile(std::filesystem::path(out) / "font16.dat", fontFileBytes(font));
    writeFile(std::filesystem::path(out) / "sprites.dat", spriteFileBytes(sprites));
    std::printf(
        "pic.dat: intro data %zu bytes (the picture needs %zu), background 0 data %zu bytes (needs %zu), "
        "background 1 file %zu bytes; font16.dat: %zu glyphs; sprites.dat: %zu sprites\n",
        IntroDataSize, minimalRunLengthSize(introPicture.pixels()), Background0DataSize,
        minimalRunLengthSize(backgrounds[0].pixels()), second.size(), font.glyphs.size(), sprites.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const DataError& error) {
        std::cerr << "ketralon-make-data: " << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "ketralon-make-data: " << error.what() << "\n";
        return 1;
    }
}
