// headless_bench.cpp -- whole frames of a busy game on the headless machine, as frames per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "ratios.h"
#include "shell/program.h"

namespace {

// The game runs in a temporary folder with the build's data files, as the player would run it.
void enterGameFolder() {
    auto dir = std::filesystem::temp_directory_path() / ("ketralon-bench-game-" + std::to_string(::getpid()));
    if (!std::filesystem::exists(dir / "sprites.dat")) {
        std::filesystem::create_directories(dir);
        for (const char* name : {"pic.dat", "font16.dat", "sprites.dat"})
            std::filesystem::copy_file(std::filesystem::path(KETRALON_DATA_DIR) / name, dir / name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    std::filesystem::current_path(dir);
}

// Start a game, then hold Space and walk back and forth; the delay ratio is taken down to 0 in the menu
// so that the frames are all work.
std::string busyScript() {
    std::string s = "4000 tap 3\n+100 tap 3\n+100 tap 3\n+100 tap 1\n+1000 press space\n";
    for (int i = 0; i < 400; i++) s += std::string("+50 ") + (i % 2 ? "release" : "press") + " left\n";
    return s;
}

void BM_HeadlessBusyFrames(benchmark::State& state) {
    enterGameFolder();
    const uint64_t frames = static_cast<uint64_t>(state.range(0));
    std::vector<ScriptEvent> events;
    std::string error;
    parseScript(busyScript(), events, error);
    uint64_t played = 0;
    for (auto _ : state) {
        HeadlessOptions options;
        options.seedGiven = true;
        options.seed = 1;
        options.maxFrames = frames;
        options.maxTimeMs = std::numeric_limits<uint64_t>::max() / 2;
        startHeadless(options, events, error);
        pc::setExitThrows(true);
        try {
            programMain();
        } catch (const ProgramExit&) {
        }
        played += headlessFramesDone();
    }
    state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(played), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HeadlessBusyFrames)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrameForHeadless(benchmark::State& state) {
    std::vector<uint8_t> from(307200, 1), to(307200);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFrameForHeadless);
// Per frame: how many frame-sized copies one whole frame of the game costs.
BENCH_RATIO_PER(BM_HeadlessBusyFrames, BM_MemcpyFrameForHeadless, 50000);

}  // namespace
