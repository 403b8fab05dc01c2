// recording_check_tests.cpp -- what the board reads from a recording before replaying it.
#include <gtest/gtest.h>

#include "board/recording_check.h"

namespace {

const std::string Head =
    "# ketralon recording\n# game 1.0, port 1.0.0\n# recorded 2027-01-01T00:00:00Z\n# machine 486\n"
    "# start highscor.dat absent\n# start ketralon.dat 0300\nseed 5\n";
const std::string Keys = "7100:0 byte 0x05\n7150:0 byte 0x85\n";
const std::string End = "# end of recording\n";

TEST(RecordingFacts, HeaderLines) {
    RecordingFacts f = readRecordingFacts(Head + Keys + End);
    EXPECT_TRUE(f.recording);
    EXPECT_TRUE(f.complete);
    EXPECT_EQ(f.gameVersion, "1.0");
    EXPECT_EQ(f.portVersion, "1.0.0");
    EXPECT_EQ(f.profile, "486");
    EXPECT_EQ(refusalBeforeReplay(f, "1.0"), "");
}

// The hash of "seed 5\n# start ...\n..." worked out by sha256sum, independently of the code:
//   printf '# start highscor.dat absent\n# start ketralon.dat 0300\nseed 5\n7100:0 byte 0x05\n
//           7150:0 byte 0x85\n' | sha256sum
TEST(RecordingFacts, HashOfTheLinesThatAreReplayed) {
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string base = readRecordingFacts(Head + Keys + End).hash;
    EXPECT_EQ(base, "53875ebb51b4b71fff47336661f8ff0e9c5c12c0e026cd7f4034ba0f7e7e1963");
    static const struct {
        const char* what;
        std::string text;
        bool same;
    } cases[] = {
        {"another date",
         "# ketralon recording\n# game 1.0, port 1.0.0\n# recorded 2030-05-05T01:02:03Z\n"
         "# machine 486\n# start highscor.dat absent\n# start ketralon.dat 0300\nseed 5\n" +
             Keys + End,
         true},
        {"another port version and profile, CR LF endings",
         "# ketralon recording\r\n# game 1.0, port 9.9\r\n# machine pentium\r\n# start highscor.dat "
         "absent\r\n"
         "# start ketralon.dat 0300\r\nseed 5\r\n7100:0 byte 0x05\r\n7150:0 byte 0x85\r\n" +
             End,
         true},
        {"one key byte changed", Head + "7100:0 byte 0x05\n7150:0 byte 0x84\n" + End, false},
        {"another starting settings file",
         "# ketralon recording\n# game 1.0, port 1.0.0\n# start highscor.dat absent\n# start ketralon.dat "
         "0400\n"
         "seed 5\n" +
             Keys + End,
         false},
        {"another seed", Head.substr(0, Head.size() - 7) + "seed 6\n" + Keys + End, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readRecordingFacts(c.text).hash == base, c.same) << c.what;
}

TEST(RecordingFacts, RefusalsBeforeAnyReplay) {
    static const struct {
        const char* what;
        std::string text;
        const char* reasonStart;
    } cases[] = {
        {"garbage",
         "\x7f"
         "ELF\x02\x01\x01 and so on\n",
         "not a recording"},
        {"a script", "seed 5\n100 tap 1\n", "not a recording"},
        {"a NUL inside", Head + std::string("7100:0 byte 0x05\0\n", 19) + End, "not a recording"},
        {"cut off", Head + Keys, "cut off before"},
        {"another game version", "# ketralon recording\n# game 2.0, port 1.0.0\nseed 5\n" + Keys + End,
         "a recording of game version 2.0"},
        {"no version line", "# ketralon recording\nseed 5\n" + Keys + End,
         "a recording of game version (none)"},
        {"another format", "# ketralon recording 2\n# game 1.0, port 1.0.0\nseed 5\n" + Keys + End,
         "another recording format"},
    };
    for (const auto& c : cases) {
        std::string why = refusalBeforeReplay(readRecordingFacts(c.text), "1.0");
        EXPECT_EQ(why.rfind(c.reasonStart, 0), 0u) << c.what << ": " << why;
    }
}

}  // namespace
