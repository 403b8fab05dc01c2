// replay_tests.cpp -- recordings played on the headless machine with --replay: start, events and end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "input/keyboard.h"
#include "port/session/recorder.h"
#include "support.h"

namespace {

class ReplayRuns : public ::testing::Test {
  protected:
    void SetUp() override { dir.copyDataFiles(); }
    std::vector<uint8_t> settings() const { return dir.read("ketralon.dat"); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(dir.file(name), std::ios::binary) << text;
    }
    TempDir dir;
};

// The title menu raises the delay ratio only for a key 4 it saw held: press and release at one time are
// taken in one call, but stamped at two calls of that time they are seen as the window saw them.
TEST_F(ReplayRuns, KeyTapWhileTheMenuSpins) {
    static const struct {
        const char* keys;
        uint8_t ratio;
    } cases[] = {
        {"20000:0 byte 0x05\n20000:5 byte 0x85\n", 4},
        {"20000:0 byte 0x05\n20000:2 byte 0x85\n", 4},
        // call 0 is the poll point that reaches 20000, call 1 the next pass's 0 ms wait: the release comes
        // before the pass looks at the key
        {"20000:0 byte 0x05\n20000:1 byte 0x85\n", 3},
        {"20000 press 4\n20000 release 4\n", 3},
    };
    for (const auto& c : cases) {
        std::remove(dir.file("ketralon.dat").c_str());
        HeadlessRun run = runHeadless(dir.path(), std::string(c.keys) + "30000 tap 5\n");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(settings(), (std::vector<uint8_t>{c.ratio, 0})) << c.keys;
    }
}

// At delay ratio 0 a frame's only call is its 0 ms wait and the clock stands still for the whole game:
// keys stamped N calls apart are held for exactly N frames.
TEST_F(ReplayRuns, KeysDuringAGameAtDelayRatioZero) {
    const std::string start = "20000 tap 3\n20500 tap 3\n21000 tap 3\n21500 tap 1\n";
    HeadlessRun probe = runHeadless(dir.path(), start, {"--seed", "7", "--trace", "t0", "--max-frames", "1"});
    ASSERT_EQ(probe.exitCode, ExitTimeLimit) << probe.err;
    std::string first = readTextFile(dir.file("t0"));
    ASSERT_EQ(first.rfind("{\"t\":", 0), 0u);
    const std::string t = first.substr(5, first.find(',') - 5);
    for (int held : {1, 20}) {
        std::ostringstream script;
        script << start << t << ":50 press left\n"
               << t << ":" << 50 + held << " release left\n"
               << t << ":100 press esc\n";
        HeadlessRun run = runHeadless(dir.path(), script.str(), {"--seed", "7", "--trace", "t1"});
        EXPECT_EQ(run.exitCode, ExitScriptUsedUp) << run.err;
        std::istringstream lines(readTextFile(dir.file("t1")));
        std::string line, x, previous;
        int walked = 0, frames = 0;
        bool ended = false;
        while (std::getline(lines, line) && !ended) {
            frames++;
            x = line.substr(line.find("\"playerX\":"), 15);
            x = x.substr(0, x.find(','));
            if (!previous.empty() && x != previous) walked++;
            previous = x;
            EXPECT_NE(line.find("\"t\":" + t + ","), std::string::npos) << "the clock moved at delay 0";
            ended = line.find("\"end\":\"esc\"") != std::string::npos;
        }
        EXPECT_TRUE(ended) << "Esc did not end the game";
        EXPECT_EQ(walked, held);
    }
}

// `--seed` wins over a seed line; without it the line gives the seed.
TEST_F(ReplayRuns, SeedLineGivesTheSeedUnlessTheCommandLineDoes) {
    const std::string keys = "20000 tap 1\n";
    auto firstFrame = [&](const std::string& script, std::vector<std::string> args) {
        args.insert(args.end(), {"--trace", "t", "--max-frames", "1"});
        HeadlessRun run = runHeadless(dir.path(), script, args);
        EXPECT_EQ(run.exitCode, ExitTimeLimit) << run.err;
        return readTextFile(dir.file("t"));
    };
    std::string five = firstFrame(keys, {"--seed", "5"});
    std::string six = firstFrame(keys, {"--seed", "6"});
    ASSERT_NE(five, six);
    EXPECT_EQ(firstFrame("seed 5\n" + keys, {}), five);
    EXPECT_EQ(firstFrame("seed 5\n" + keys, {"--seed", "6"}), six);
}

const std::string RecordingHead = "# ketralon recording\n# game 1.0, port test\nseed 1\n";

// A kill may cut a recording's last line: it is left out with one warning and the rest plays. In a script
// that is not a recording, a last line without its newline means what it says.
TEST_F(ReplayRuns, RecordingCutByAKillPlaysToItsLastWholeLine) {
    const std::string body = "20000:0 byte 0x05\n20000:4 byte 0x85\n30000:0 byte 0x06\n40000:0 byt";
    HeadlessRun run = runHeadless(dir.path(), RecordingHead + body);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(settings(), (std::vector<uint8_t>{4, 0}));
    EXPECT_EQ(
        run.err,
        "ketralon-headless: script.txt line 7: the recording's last line was cut off; it is left out\n");

    HeadlessRun script = runHeadless(dir.path(), body);
    EXPECT_EQ(script.exitCode, ExitUsage);
    EXPECT_EQ(script.err, "ketralon-headless: script line 4: unknown action 'byt'\n");
    // A complete recording's last line stands as it is.
    HeadlessRun complete = runHeadless(dir.path(), RecordingHead + "# end of recording\n" + body);
    EXPECT_EQ(complete.exitCode, ExitUsage);
}

// A recorded close or lost display ends the replay the way the window ended: through shutDown (farewell,
// exit 0) or through the lost display's path (settings saved, one line, exit 1).
TEST_F(ReplayRuns, RecordedEndsTakeTheWindowsOwnPaths) {
    const std::string tap = "20000:0 byte 0x05\n20000:2 byte 0x85\n";
    HeadlessRun quit = runHeadless(dir.path(), tap + "30000:0 quit\n");
    EXPECT_EQ(quit.exitCode, 0) << quit.err;
    EXPECT_EQ(std::count(quit.out.begin(), quit.out.end(), '\n'), 3) << "the farewell";
    EXPECT_EQ(settings(), (std::vector<uint8_t>{4, 0}));
    std::remove(dir.file("ketralon.dat").c_str());
    HeadlessRun lost = runHeadless(dir.path(), tap + "30000:0 display-lost\n");
    EXPECT_EQ(lost.exitCode, 1);
    EXPECT_EQ(lost.err, std::string(LostDisplayLine) + "\n");
    EXPECT_EQ(lost.out, "");
    EXPECT_EQ(settings(), (std::vector<uint8_t>{4, 0}));
}

TEST_F(ReplayRuns, BadRecordingsNameTheFileAndLine) {
    static const struct {
        std::string text;
        const char* line;
    } cases[] = {
        {"10 tap a\n", "rec line 1: not a recording"},
        {"\x7f"
         "ELF\x02\x01\x01\n",
         "rec line 1: expected a time and an action"},
        {RecordingHead + "10 push a\n", "rec line 4: unknown action 'push'"},
        {RecordingHead + "seed 12x\n", "rec line 4: bad seed '12x'"},
        {RecordingHead + "seed 99999999999999999999\n", "rec line 4: bad seed '99999999999999999999'"},
        {RecordingHead + "10:0 byte 0x05\nseed 3\n", "rec line 5: seed after an event"},
        {RecordingHead + "20:3 byte 0x05\n20:1 byte 0x85\n",
         "rec line 5: stamp 20:1 is earlier than the line before"},
        {RecordingHead + "20:3 byte 0x05\n19:9 byte 0x85\n",
         "rec line 5: time 19 is earlier than the line before"},
        {RecordingHead + "20:x byte 0x05\n", "rec line 4: bad time '20:x'"},
        {RecordingHead + "20: byte 0x05\n", "rec line 4: bad time '20:'"},
        {RecordingHead + "20:1 quit now\n", "rec line 4: unknown action 'quit'"},
        {RecordingHead + "# start highscor.dat 0g\n", "rec line 4: the bytes of highscor.dat do not parse"},
        {RecordingHead + "# start ketralon.dat 030\n", "rec line 4: the bytes of ketralon.dat do not parse"},
        {RecordingHead + "# start pic.dat absent\n", "rec line 4: unknown starting file 'pic.dat'"},
        {RecordingHead + "# start ketralon.dat 0300\n# start ketralon.dat absent\n",
         "rec line 5: starting file ketralon.dat named twice"},
    };
    for (const auto& c : cases) {
        write("rec", c.text);
        HeadlessRun run = runHeadlessWith(dir.path(), {"--replay", "rec"});
        EXPECT_EQ(run.exitCode, ExitUsage) << c.text;
        EXPECT_EQ(run.err, std::string("ketralon-headless: ") + c.line + "\n") << c.text;
    }
}

// --replay plays from the starting files its header gives, in the save folder, and leaves the files of the
// folder it runs in alone; the default time limit does not cut it.
TEST_F(ReplayRuns, ReplayStartsFromItsHeaderInTheSaveFolder) {
    dir.write("ketralon.dat", {9, 0});
    dir.write("highscor.dat", {1, 2, 3});
    ASSERT_EQ(::mkdir(dir.file("saved").c_str(), 0755), 0);
    dir.write("saved/notes.txt", {'m', 'i', 'n', 'e'});  // the player's own, in the folder they gave
    write("rec", RecordingHead + "# start highscor.dat absent\n# start ketralon.dat 0700\n" +
                     "20000:0 byte 0x05\n20000:2 byte 0x85\n40000000:1 quit\n# end of recording\n");
    HeadlessRun run = runHeadlessWith(dir.path(), {"--replay", "rec", "--save-dir", "saved"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.read("saved/ketralon.dat"), (std::vector<uint8_t>{8, 0}));
    EXPECT_FALSE(dir.exists("saved/highscor.dat"));
    EXPECT_EQ(dir.read("ketralon.dat"), (std::vector<uint8_t>{9, 0}));
    EXPECT_EQ(dir.read("highscor.dat"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(dir.read("saved/notes.txt"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    // As a script it plays in the folder it is given, under the usual time limit.
    HeadlessRun script = runHeadlessWith(dir.path(), {"--script", "rec"});
    EXPECT_EQ(script.exitCode, ExitTimeLimit) << script.err;
}

// Without --save-dir the replay plays in a folder of its own under $TMPDIR, gone at the end; a $TMPDIR
// that is not there is no place for it.
TEST_F(ReplayRuns, WithoutASaveDirTheReplayPlaysUnderTmpdir) {
    const char* previous = std::getenv("TMPDIR");
    const std::string keep = previous ? previous : "";
    write("rec", RecordingHead + "# start ketralon.dat 0700\n20000:0 byte 0x05\n20000:2 byte 0x85\n" +
                     "30000:0 quit\n# end of recording\n");
    ASSERT_EQ(::mkdir(dir.file("tmp").c_str(), 0755), 0);
    ::setenv("TMPDIR", dir.file("tmp").c_str(), 1);
    HeadlessRun run = runHeadlessWith(dir.path(), {"--replay", "rec"});
    ::setenv("TMPDIR", dir.file("missing").c_str(), 1);
    HeadlessRun nowhere = runHeadlessWith(dir.path(), {"--replay", "rec"});
    if (previous)
        ::setenv("TMPDIR", keep.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 3) << "the farewell";
    EXPECT_FALSE(dir.exists("ketralon.dat")) << "the replay's files are not the folder it runs in";
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("tmp")));
    EXPECT_EQ(nowhere.exitCode, ExitUsage);
    EXPECT_EQ(nowhere.err, "ketralon-headless: cannot make a folder for the replay's files\n");
}

}  // namespace

namespace {

// --record on the headless machine: what a script played, replayed from its header, gives the same files
// and the same frames; the header holds the folder's files as they were before the run.
TEST(HeadlessRecord, AScriptRecordedReplaysToTheSameFilesAndFrames) {
    static const struct {
        const char* what;
        const char* script;
    } cases[] = {
        {"a kill, a typed name, the table, quit from the menu",
         "seed 5\n7100 tap 4\n+300 tap 1\n+1000 press space\n16000 release space\n17000 type ze\\bed\\n\n"
         "23000 tap 2\n25000 tap esc\n28000 tap 5\n"},
        {"delay 0, the window closed mid-game",
         "seed 9\n7000 tap 3\n+200 tap 3\n+200 tap 3\n+200 tap 1\n+1000 press right\n+3000 press space\n"
         "+500 quit\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.copyDataFiles();
        ASSERT_EQ(::mkdir(dir.file("played").c_str(), 0700), 0);
        dir.write("played/ketralon.dat", {3, 0});
        HeadlessRun played = runHeadless(dir.path(), c.script,
                                         {"--save-dir", "played", "--record", "rec", "--trace", "trace1"});
        ASSERT_EQ(played.exitCode, 0) << c.what << ": " << played.err;
        std::string recording = readTextFile(dir.file("rec"));
        EXPECT_EQ(recording.rfind(std::string(RecordingFirstLine) + "\n", 0), 0u) << c.what;
        EXPECT_NE(recording.find("\n# start highscor.dat absent\n# start ketralon.dat 0300\n"),
                  std::string::npos)
            << c.what;
        EXPECT_NE(recording.find("\nseed "), std::string::npos) << c.what;
        HeadlessRun replayed =
            runHeadlessWith(dir.path(), {"--replay", "rec", "--save-dir", "replayed", "--trace", "trace2"});
        ASSERT_EQ(replayed.exitCode, 0) << c.what << ": " << replayed.err;
        EXPECT_EQ(dir.read("replayed/ketralon.dat"), dir.read("played/ketralon.dat")) << c.what;
        EXPECT_EQ(dir.exists("replayed/highscor.dat"), dir.exists("played/highscor.dat")) << c.what;
        if (dir.exists("played/highscor.dat")) {
            EXPECT_EQ(dir.read("replayed/highscor.dat"), dir.read("played/highscor.dat")) << c.what;
        }
        std::string frames = readTextFile(dir.file("trace1"));
        EXPECT_GT(frames.size(), 1000u) << c.what;
        EXPECT_EQ(traceWithoutTimes(readTextFile(dir.file("trace2"))), traceWithoutTimes(frames)) << c.what;
    }
}

}  // namespace
