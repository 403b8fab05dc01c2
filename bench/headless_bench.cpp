// headless_bench.cpp -- whole frames of a busy game on the headless machine, as frames per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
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

// Key 1 held from the menu on, so every game starts at once; Space held, walking back and forth, and an
// Enter now and then for the name entry. Games end on health; the frames at delay ratio 3 are the work.
std::string busyScript() {
    std::string s = "6000 press 1\n+500 press space\n";
    for (int i = 0; i < 2000; i++) {
        s += std::string("+150 ") + (i % 2 ? "release" : "press") + (i % 4 < 2 ? " left\n" : " right\n");
        if (i % 10 == 0) s += "+0 tap enter\n";
    }
    return s;
}

// Time between the ends of two frames of one game: play alone, without the menu, the fades and the
// game-over screen between games.
struct PlayClock {
    std::chrono::steady_clock::time_point last;
    bool inGame = false;
    double seconds = 0;
    uint64_t frames = 0;
};
PlayClock playClock;

void timeFrame(FrameEnd end) {
    auto now = std::chrono::steady_clock::now();
    if (playClock.inGame) {
        playClock.seconds += std::chrono::duration<double>(now - playClock.last).count();
        playClock.frames++;
    }
    playClock.inGame = end == FrameEnd::None;
    playClock.last = now;
}

void BM_HeadlessBusyFrames(benchmark::State& state) {
    enterGameFolder();
    const uint64_t frames = static_cast<uint64_t>(state.range(0));
    std::vector<ScriptEvent> events;
    std::string error;
    parseScript(busyScript(), events, error);
    playClock = PlayClock{};
    for (auto _ : state) {
        HeadlessOptions options;
        options.seedGiven = true;
        options.seed = 1;
        options.maxFrames = frames;
        options.maxTimeMs = std::numeric_limits<uint64_t>::max() / 2;
        startHeadless(options, events, error);
        pc::setExitThrows(true);
        setFrameObserver(timeFrame);
        try {
            programMain();
        } catch (const ProgramExit&) {
        }
    }
    state.counters["play_frames_per_second"] = static_cast<double>(playClock.frames) / playClock.seconds;
    state.counters["us_per_play_frame"] = playClock.seconds * 1e6 / static_cast<double>(playClock.frames);
}
BENCHMARK(BM_HeadlessBusyFrames)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrameForHeadless(benchmark::State& state) {
    std::vector<uint8_t> from(307200, 1), to(307200);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFrameForHeadless);
// The whole run of 20,000 frames, games and screens between them included, in frame-sized copies per frame.
[[maybe_unused]] const int runRatio = addRatio("BM_HeadlessBusyFrames/20000", "BM_MemcpyFrameForHeadless", 20000);

}  // namespace
