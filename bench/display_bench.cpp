// display_bench.cpp -- what drawing costs on the emulated PC: pictures, sprites, glyphs, fade frames; and the
// suite's main, which prints each figure against its baseline at the end.
#include <benchmark/benchmark.h>

#include "ratios.h"
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "display/palette.h"
#include "display/pictures.h"
#include "display/sprites.h"
#include "display/vesa_screen.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "text/font.h"

namespace {

// ---- fixtures: a background-sized picture, a sheet, a font, in a folder of the bench's own ----------

void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Short runs of noisy bands, about the 140 KB of run-length data of a real background.
std::vector<uint8_t> pictureArchive() {
    std::vector<uint8_t> bytes(128, 0);  // the header, never read
    uint32_t seed = 12345;
    for (uint32_t p = 0; p < 307200;) {
        seed = seed * 1103515245u + 12345u;
        uint32_t n = 1 + (seed >> 16) % 8;
        if (p + n > 307200) n = 307200 - p;
        uint8_t v = static_cast<uint8_t>((p % 640) / 20 + (p / 640) / 15 + (seed >> 24) % 4);
        if (n == 1 && v < 0xC0) {
            bytes.push_back(v);
        } else {
            bytes.push_back(static_cast<uint8_t>(0xC0 | n));
            bytes.push_back(v);
        }
        p += n;
    }
    return bytes;
}

std::vector<uint8_t> fontFile() {
    std::vector<uint8_t> bytes = {3, 0};
    bytes.resize(2 + 256 + 3 * 256);
    bytes[2 + 'B'] = 1;
    for (int i = 0; i < 3 * 256; i++)
        bytes[258 + i] = i % 5 ? static_cast<uint8_t>(i) : 0;
    return bytes;
}

// The fixture files live in a folder of their own, made once; every setup makes it current again, since
// other suites of this program move to folders of theirs.
void enterFixtureFolder() {
    static std::string fixtureDir;
    if (fixtureDir.empty()) {
        char pattern[] = "/tmp/ketralon-bench-XXXXXX";
        fixtureDir = mkdtemp(pattern);
        std::filesystem::current_path(fixtureDir);
        writeFile("pic.dat", pictureArchive());
        writeFile("font16.dat", fontFile());
    }
    std::filesystem::current_path(fixtureDir);
}

void setUpMachine(uint32_t granularity) {
    enterFixtureFolder();
    HeadlessOptions options;
    options.granularity = granularity;
    options.seedGiven = true;
    std::string error;
    if (!startHeadless(options, {}, error)) {
        std::fprintf(stderr, "display_bench: %s\n", error.c_str());
        std::exit(1);
    }
    VesaScreen = VesaScreenRecord{};
    setVesaMode(0x101);
    takeSpriteSheet();
    for (uint32_t i = 0; i < SpriteSheetBytes; i++)
        SpriteSheet[i] = i % 7 ? static_cast<uint8_t>(i) : 0;
    Font16 = Font16Record{};
    loadFont("font16.dat");
    for (int i = 0; i < 768; i++)
        Palette[i] = static_cast<uint8_t>(i * 5);
}

// Block places: most inside one granule, some across a boundary, as figures on the floor line and digits.
constexpr uint16_t BlockPlaces[][2] = {{100, 384}, {250, 95}, {320, 400}, {630, 100},
                                       {500, 200}, {16, 464}, {600, 410}, {240, 102}};
constexpr size_t PlaceCount = sizeof BlockPlaces / sizeof BlockPlaces[0];

// ---- the figures and their baselines --------------------------------------------------------------

void showPictureFull(benchmark::State& state) {
    setUpMachine(static_cast<uint32_t>(state.range(0)));
    for (auto _ : state) {
        showPicture(IntroPictureOffset, WindowSegmentA);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 307200);
}
BENCHMARK(showPictureFull)->Arg(65536)->Arg(4096)->Unit(benchmark::kMicrosecond);

void memcpyFrame(benchmark::State& state) {
    std::vector<uint8_t> from(307200, 7), to(307200);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 307200);
}
BENCHMARK(memcpyFrame)->Unit(benchmark::kMicrosecond);

void drawSpriteCall(benchmark::State& state) {
    setUpMachine(static_cast<uint32_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        drawSprite(static_cast<uint16_t>(i % 45), BlockPlaces[i % PlaceCount][0],
                   BlockPlaces[i % PlaceCount][1]);
        i++;
    }
}
BENCHMARK(drawSpriteCall)->Arg(65536)->Arg(4096);

void eraseCellCall(benchmark::State& state) {
    setUpMachine(static_cast<uint32_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        eraseCell(BlockPlaces[i % PlaceCount][0], BlockPlaces[i % PlaceCount][1]);
        i++;
    }
}
BENCHMARK(eraseCellCall)->Arg(65536)->Arg(4096);

void drawGlyphCall(benchmark::State& state) {
    setUpMachine(static_cast<uint32_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        drawGlyph(BlockPlaces[i % PlaceCount][0], BlockPlaces[i % PlaceCount][1], i % 2 ? 'B' : 'A');
        i++;
    }
}
BENCHMARK(drawGlyphCall)->Arg(65536)->Arg(4096);

// The least a 16 x 16 block with colour 0 transparent can cost: straight into a flat frame, no banks.
void copyBlockToFlatFrame(benchmark::State& state) {
    std::vector<uint8_t> frame(307200 + 16 * 640), block(256);
    for (int i = 0; i < 256; i++)
        block[i] = i % 7 ? static_cast<uint8_t>(i) : 0;
    size_t i = 0;
    for (auto _ : state) {
        uint8_t* to = frame.data() + BlockPlaces[i % PlaceCount][1] * 640u + BlockPlaces[i % PlaceCount][0];
        for (int row = 0; row < 16; row++)
            for (int column = 0; column < 16; column++)
                if (uint8_t p = block[row * 16 + column]; p != 0) to[row * 640 + column] = p;
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
        i++;
    }
}
BENCHMARK(copyBlockToFlatFrame);

void fadeFrame(benchmark::State& state) {
    setUpMachine(65536);
    int16_t step = 0;
    for (auto _ : state) {
        writeFadeFrame(step);
        step = static_cast<int16_t>((step + 1) % 65);
    }
}
BENCHMARK(fadeFrame);

// 768 DAC writes of the palette as it stands, without the fade's arithmetic.
void applyPaletteFrame(benchmark::State& state) {
    setUpMachine(65536);
    for (auto _ : state)
        applyPalette();
}
BENCHMARK(applyPaletteFrame);

// ---- the figures against their baselines ----------------------------------------------------------

[[maybe_unused]] const int ratios[] = {
    addRatio("showPictureFull/65536", "memcpyFrame"),          addRatio("showPictureFull/4096", "memcpyFrame"),
    addRatio("drawSpriteCall/65536", "copyBlockToFlatFrame"),  addRatio("drawSpriteCall/4096", "copyBlockToFlatFrame"),
    addRatio("eraseCellCall/65536", "copyBlockToFlatFrame"),   addRatio("eraseCellCall/4096", "copyBlockToFlatFrame"),
    addRatio("drawGlyphCall/65536", "copyBlockToFlatFrame"),   addRatio("drawGlyphCall/4096", "copyBlockToFlatFrame"),
    addRatio("fadeFrame", "applyPaletteFrame"),
};

}  // namespace
