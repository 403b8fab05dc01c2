// settings_range_tests.cpp -- games played at stored delay ratios the menu never makes: the wait is 16 bits.
#include <gtest/gtest.h>

#include <sstream>

#include "support.h"

namespace {

struct StoredDelay {
    uint8_t low, high;
    int64_t frameMs;  // the file's two bytes as a signed word, waited as an unsigned one
};

// 03E8h = 1000 (an 8-bit wait would be E8h = 232), 0100h = 256 (8 bits: 0), FFFFh = -1 (65,535 ms).
const StoredDelay Delays[] = {{0xE8, 0x03, 1000}, {0x00, 0x01, 256}, {0xFF, 0xFF, 65535}, {0x2C, 0x01, 300}};

int64_t field(const std::string& line, const std::string& name) {
    size_t at = line.find("\"" + name + "\":");
    return at == std::string::npos ? -1 : std::stoll(line.substr(at + name.size() + 3));
}

class StoredDelays : public ::testing::TestWithParam<StoredDelay> {};

TEST_P(StoredDelays, EveryFrameOfAGameWaitsTheWholeValue) {
    const StoredDelay& d = GetParam();
    TempDir dir;
    dir.copyDataFiles();
    dir.write("ketralon.dat", {d.low, d.high});
    // Esc is held for longer than a frame, so that the frame's key read sees it.
    const int64_t hold = d.frameMs + 100;
    std::ostringstream script;
    script << "8000 tap 1\n+" << 4 * d.frameMs + 2000 << " press esc\n+" << hold
           << " release esc\n+6000 tap 5\n";
    HeadlessRun run =
        runHeadless(dir.path(), script.str(), {"--seed", "3", "--trace", dir.file("trace.json")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::istringstream trace(readTextFile(dir.file("trace.json")));
    std::string line;
    int64_t previous = -1;
    int frames = 0;
    while (std::getline(trace, line)) {
        EXPECT_EQ(field(line, "delayRatio"), static_cast<int16_t>(d.low | d.high << 8));
        if (previous >= 0) {
            EXPECT_EQ(field(line, "t") - previous, d.frameMs) << "frame " << field(line, "frame");
        }
        previous = field(line, "t");
        frames++;
    }
    EXPECT_GE(frames, 4) << "a game of several frames";
    EXPECT_EQ(dir.read("ketralon.dat"), (std::vector<uint8_t>{d.low, d.high})) << "kept as it was";
}

INSTANTIATE_TEST_SUITE_P(OutsideTheMenusRange, StoredDelays, ::testing::ValuesIn(Delays),
                         [](const ::testing::TestParamInfo<StoredDelay>& param) {
                             return "ms" + std::to_string(param.param.frameMs);
                         });

}  // namespace
