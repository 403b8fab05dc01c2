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

// One session, sent after its first game (which ended with line 8 taken: Head is lines 1..7) and again
// after a second: the first game is the same in both, and only what changes the replay before its end
// makes another. Lines: 8 a press during the game, 9 the name typed after it.
TEST(GameKey, TheSameGameInAnyRecordingThatHoldsIt) {
    const std::string firstGame = Head + "7100:0 byte 0x05\n20000:3 byte 0x1e\n";
    const std::string sentAfterOne = firstGame + End;
    const std::string key = gameKey(sentAfterOne, 1, 8);
    EXPECT_EQ(key.size(), 64u);
    // The key of "sha256sum" over its number, the starting files, the seed and line 8, by hand:
    //   printf 'game 1\n# start highscor.dat absent\n# start ketralon.dat 0300\nseed 5\n7100:0 byte 0x05\n'
    EXPECT_EQ(key, "7e4f8ed88ee70381e548dd40820f84175d395a814228e56f3599be905350e237");
    static const struct {
        const char* what;
        std::string text;
        int game, eventLine;
        bool same;
    } cases[] = {
        {"the whole session, a second game after it",
         firstGame + "30000:0 byte 0x1c\n40000:1 byte 0x39\n50000:0 quit\n" + End, 1, 8, true},
        {"another date, and comments between its lines (its line numbers move)",
         "# ketralon recording\n# game 1.0, port 1.0.0\n# recorded 2031-01-01T00:00:00Z\n# machine 486\n"
         "# a note\n# start highscor.dat absent\n# start ketralon.dat 0300\nseed 5\n\n7100:0 byte 0x05\n" +
             End,
         1, 10, true},
        {"another name typed after its end", Head + "7100:0 byte 0x05\n20000:3 byte 0x1f\n" + End, 1, 8,
         true},
        {"one key byte changed before its end", Head + "7100:0 byte 0x06\n20000:3 byte 0x1e\n" + End, 1, 8,
         false},
        {"the same byte at another time", Head + "7101:0 byte 0x05\n" + End, 1, 8, false},
        {"the game ending a line later (the name's press in it)", sentAfterOne, 1, 9, false},
        {"another number in the session", sentAfterOne, 2, 8, false},
        {"another seed", Head.substr(0, Head.size() - 7) + "seed 6\n7100:0 byte 0x05\n" + End, 1, 8, false},
        {"another starting file, even after its end", firstGame + "# start highscor.dat 00\n" + End, 1, 8,
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gameKey(c.text, c.game, c.eventLine) == key, c.same) << c.what;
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
