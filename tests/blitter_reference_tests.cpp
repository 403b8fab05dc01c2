// blitter_reference_tests.cpp -- long seeded games drawn by the sprite unit (as built, and with its portable
// rows) and by a per-pixel reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace {

namespace fs = std::filesystem;

// A minute of busy play from the menu on: games one after another (Space, walking, a name entered after
// each), a snap every 1.5 s (each costs a PNG), so that freaks, the player, drops and erased cells are caught
// mid-game.
std::string busyMinute() {
    std::vector<std::pair<int, std::string>> lines = {{6000, "tap 1"}};
    for (int t = 6000; t < 66000; t += 1000) {
        lines.push_back({t + 100, "release space"});
        lines.push_back({t + 100, "tap enter"});
        lines.push_back({t + 200, "press space"});
        lines.push_back({t + 250, "press left"});
        lines.push_back({t + 400, "release left"});
        lines.push_back({t + 550, "press right"});
        lines.push_back({t + 700, "release right"});
        lines.push_back({t + 900, "tap 1"});
    }
    for (int t = 6000; t < 66000; t += 1500)
        lines.push_back({t, "snap s" + std::to_string(t)});
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string script;
    for (const auto& [t, line] : lines)
        script += std::to_string(t) + " " + line + "\n";
    return script;
}

std::string contents(const fs::path& file) {
    return readTextFile(file.string());
}

// The sprite unit as the build draws (SSE2 here), and with its portable rows, each against the reference.
struct Runner {
    const char* name;
    const char* binary;
};
const Runner Runners[] = {{"built", KETRALON_HEADLESS}, {"portable", KETRALON_HEADLESS_PORTABLE}};

class BlitterAgainstReference : public ::testing::TestWithParam<uint32_t> {};

// Every snap (frame and DAC), the trace of every frame, the high-score file and the console output are
// the same byte for byte; the games are long enough to end and start again several times.
TEST_P(BlitterAgainstReference, LongSeededGameIsTheSameByteForByte) {
    TempDir top;
    const std::string script = busyMinute();
    const std::vector<std::string> args = {"--seed",     "7",     "--granularity", std::to_string(GetParam()),
                                           "--dump",     "snaps", "--trace",       "trace.txt",
                                           "--max-time", "66000"};
    auto folderFor = [&](const std::string& name) {
        const fs::path dir = fs::path(top.path()) / name;
        fs::create_directories(dir / "snaps");
        for (const char* file : {"pic.dat", "font16.dat", "sprites.dat"})
            fs::copy_file(fs::path(KETRALON_DATA_DIR) / file, dir / file);
        return dir;
    };
    const fs::path reference = folderFor("reference");
    const int referenceExit = runHeadless(reference, script, args, KETRALON_HEADLESS_REFERENCE).exitCode;
    EXPECT_EQ(referenceExit, 124);  // --max-time
    std::string referenceTrace = contents(reference / "trace.txt");
    EXPECT_GE(std::count(referenceTrace.begin(), referenceTrace.end(), '\n'), 5000) << "frames played";
    EXPECT_NE(referenceTrace.find("\"game\":4,"), std::string::npos) << "four games at least";

    for (const Runner& runner : Runners) {
        SCOPED_TRACE(runner.name);
        const fs::path real = folderFor(runner.name);
        EXPECT_EQ(runHeadless(real, script, args, runner.binary).exitCode, referenceExit);
        EXPECT_TRUE(contents(real / "trace.txt") == referenceTrace) << "trace";
        EXPECT_EQ(contents(real / "highscor.dat"), contents(reference / "highscor.dat"));
        EXPECT_EQ(contents(real / "stdout.txt"), contents(reference / "stdout.txt"));

        int snaps = 0;
        for (const auto& entry : fs::directory_iterator(real / "snaps")) {
            const std::string ext = entry.path().extension();
            if (ext != ".frame" && ext != ".dac") continue;
            snaps += ext == ".frame";
            EXPECT_TRUE(contents(entry.path()) == contents(reference / "snaps" / entry.path().filename()))
                << entry.path().filename();
        }
        EXPECT_EQ(snaps, 40);
    }
}

INSTANTIATE_TEST_SUITE_P(Granularities, BlitterAgainstReference,
                         ::testing::Values(65536u, 4096u, 1024u, 3072u),
                         [](const ::testing::TestParamInfo<uint32_t>& p) {
                             return std::to_string(p.param / 1024) + "k";
                         });

}  // namespace
