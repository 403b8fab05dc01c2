// replay_end_tests.cpp -- how a replay on the headless machine ends: the snap it leaves, and an end once its
// events are played out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

// A run that never ends is cut off after this long; it shows as killed (128 + 9).
constexpr const char* WallSeconds = "20";
constexpr int Killed = 128 + 9;

// ketralon-headless in `dir` with `args`, within WallSeconds.
HeadlessRun runWithin(const std::string& dir, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-s", "KILL", WallSeconds, KETRALON_HEADLESS};
    all.insert(all.end(), args.begin(), args.end());
    return runHeadlessWith(dir, all, "/usr/bin/timeout");
}

const std::string Head = "# ketralon recording\n# game 1.0, port test\nseed 1\n";

// Every replay with --dump leaves `last`: the last frame shown in graphics mode. Key 5 leaves the menu
// through text mode, so its frame is the menu as a snap just before showed it; a close and a replay played
// out at the menu show the same.
TEST(ReplayEnd, EveryEndLeavesTheLastGraphicsFrame) {
    static const struct {
        const char* what;
        const char* end;
    } cases[] = {
        {"key 5 at the menu", "20000:0 byte 0x06\n# end of recording\n"},
        {"the window closed", "20000:0 quit\n# end of recording\n"},
        {"played out at the menu", "20000:0 byte 0x1E\n20050:0 byte 0x9E\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.copyDataFiles();
        {
            std::ofstream out(dir.file("rec"), std::ios::binary);
            out << Head << "19000:0 snap menu\n" << c.end;
        }
        HeadlessRun run = runWithin(dir.path(), {"--replay", "rec", "--dump", "d", "--save-dir", "saves"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const char* ext : {".png", ".frame", ".dac"})
            EXPECT_TRUE(dir.exists(std::string("d/last") + ext)) << ext;
        if (!dir.exists("d/last.frame")) continue;
        EXPECT_EQ(dir.read("d/last.frame"), dir.read("d/menu.frame"));
        EXPECT_EQ(dir.read("d/last.dac"), dir.read("d/menu.dac"));
    }
}

// Into `dir`/`name`: a recording of a kill (a shot), then at the name prompt a key pressed and never let go,
// cut off there by a kill (no last line); `more` follows it.
void recordingCutAtThePrompt(const TempDir& dir, const std::string& name, const std::string& more = "") {
    HeadlessRun played =
        runHeadless(dir.path(),
                    "seed 5\n7100 tap 4\n+300 tap 1\n+1000 press space\n16000 release space\n"
                    "17000 press a\n",
                    {"--record", "full", "--max-time", "20000", "--save-dir", "played"});
    ASSERT_EQ(played.exitCode, ExitTimeLimit) << played.err;
    std::string recording = readTextFile(dir.file("full"));
    const std::string end = " byte 0x1E\n# end of recording\n";  // A's make, the last key taken
    ASSERT_GE(recording.size(), end.size());
    ASSERT_EQ(recording.substr(recording.size() - end.size()), end) << "the key was not held at the prompt";
    std::ofstream out(dir.file(name), std::ios::binary);
    out << recording.substr(0, recording.size() - std::string("# end of recording\n").size()) << more;
}

// A recording cut by a kill while a key was held at the name prompt: the prompt repeats the key in 1 ms
// waits, with no poll point, for ever. Once its events are used up and its clock has passed the last one,
// the replay is over.
TEST(ReplayEnd, ARecordingCutWhileAKeyIsHeldAtThePromptEnds) {
    TempDir dir;
    dir.copyDataFiles();
    ASSERT_NO_FATAL_FAILURE(recordingCutAtThePrompt(dir, "cut"));
    HeadlessRun run = runWithin(dir.path(), {"--replay", "cut", "--save-dir", "replayed"});
    EXPECT_EQ(run.exitCode, 0) << (run.exitCode == Killed ? "it did not end within the wall-clock limit"
                                                          : run.err);
    EXPECT_EQ(run.err, "headless: the replay is over\n");
}

// The replay's temporary folder under $TMPDIR while the prompt repeats its key (the release comes after
// years of the game's clock), with a program started with the signals at their defaults.
class ReplayFolderAtSignals : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.copyDataFiles();
        ASSERT_EQ(::mkdir(dir.file("tmp").c_str(), 0700), 0);
        ASSERT_NO_FATAL_FAILURE(recordingCutAtThePrompt(dir, "long", "900000000000:0 byte 0x9E\n"));
    }
    // Starts the replay and waits for its folder to appear beside those there; the child's pid.
    pid_t start() {
        pid_t child = fork();
        if (child == 0) {
            for (int number : {SIGTERM, SIGINT, SIGHUP})
                ::signal(number, SIG_DFL);
            ::setenv("TMPDIR", dir.file("tmp").c_str(), 1);
            if (::chdir(dir.path().c_str()) != 0) _exit(99);
            if (!std::freopen("out.txt", "w", stdout) || !std::freopen("err.txt", "w", stderr)) _exit(98);
            ::execl(KETRALON_HEADLESS, KETRALON_HEADLESS, "--replay", "long", static_cast<char*>(nullptr));
            _exit(97);
        }
        children.push_back(child);
        const size_t before = folders().size();
        for (int i = 0; i < 1000 && folders().size() == before; i++)
            ::usleep(10'000);
        return child;
    }
    // Waits for a child start() made; its status.
    int reap(pid_t child) {
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        children.erase(std::remove(children.begin(), children.end(), child), children.end());
        return status;
    }
    // A child a failed case left running (a replay of years of the game's clock) is ended here.
    void TearDown() override {
        for (pid_t child : children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    std::vector<std::string> folders() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.file("tmp")))
            names.push_back(e.path().filename().string());
        return names;
    }
    TempDir dir;
    std::vector<pid_t> children;
};

// SIGTERM, SIGINT and SIGHUP: the folder goes with all in it, and the program still ends by the signal.
TEST_F(ReplayFolderAtSignals, GoneAtTermIntAndHup) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        pid_t child = start();
        ASSERT_EQ(folders().size(), 1u) << "no temporary folder";
        ::usleep(100'000);  // well into the prompt
        ASSERT_EQ(::kill(child, number), 0);
        const int status = reap(child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << "status " << status;
        EXPECT_EQ(folders(), std::vector<std::string>{});
        for (const std::string& name : folders())
            std::filesystem::remove_all(dir.file("tmp/" + name));
    }
}

// SIGKILL leaves the folder; the next start removes it, and only what is ours and no longer in use: not a
// running replay's, not one of another name, owner or kind, not one that holds no lock file.
TEST_F(ReplayFolderAtSignals, AKilledReplaysFolderGoesAtTheNextStart) {
    pid_t killed = start();
    ASSERT_EQ(folders().size(), 1u);
    const std::string stale = folders()[0];
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    reap(killed);
    ASSERT_TRUE(std::filesystem::is_directory(dir.file("tmp/" + stale))) << "a kill no handler answers";
    std::vector<std::string> kept;
    auto folderWithLock = [&](const std::string& name) {
        ASSERT_EQ(::mkdir(dir.file("tmp/" + name).c_str(), 0700), 0);
        dir.write("tmp/" + name + "/.lock", {});
        dir.write("tmp/" + name + "/highscor.dat", {1});
        kept.push_back(name);
    };
    folderWithLock("ketralon-replay.abcde");  // not what mkdtemp makes
    folderWithLock("ketralon-replay.abcdefg");
    folderWithLock("ketralon-board.abcdef");
    folderWithLock("ketralon-watch.ab-def");
    ASSERT_EQ(::mkdir(dir.file("tmp/ketralon-watch.Nolock").c_str(), 0700), 0);  // an older program's
    kept.push_back("ketralon-watch.Nolock");
    folderWithLock("elsewhere");
    ASSERT_EQ(::symlink("elsewhere", dir.file("tmp/ketralon-watch.Linked").c_str()), 0);
    kept.push_back("ketralon-watch.Linked");
    if (::geteuid() == 0) {
        folderWithLock("ketralon-replay.Theirs");
        ASSERT_EQ(::chown(dir.file("tmp/ketralon-replay.Theirs").c_str(), 4321, 4321), 0);
    }
    auto nextStart = [&] {
        ::setenv("TMPDIR", dir.file("tmp").c_str(), 1);
        HeadlessRun next = runHeadless(dir.path(), "7000 tap 5\n");
        ::unsetenv("TMPDIR");
        EXPECT_EQ(next.exitCode, 0) << next.err;
        std::vector<std::string> left = folders();
        std::sort(left.begin(), left.end());
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(left, kept);
    };
    nextStart();
    // A replay that is running keeps its folder.
    pid_t running = start();
    ASSERT_EQ(folders().size(), kept.size() + 1);
    for (const std::string& name : folders())
        if (std::find(kept.begin(), kept.end(), name) == kept.end()) kept.push_back(name);
    nextStart();
    ::kill(running, SIGTERM);
    reap(running);
}

}  // namespace
