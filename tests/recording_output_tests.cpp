// recording_output_tests.cpp -- ketralon-headless --record: a large table's recording replays, a recording
// that cannot be written is told and fails the run, and a recording never goes over one of the game's files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

// A kill, a name typed, the table shown, then key 5 at the menu.
const std::string KillNameTableQuit =
    "seed 5\n7100 tap 4\n+300 tap 1\n+1000 press space\n16000 release space\n17000 type ze\\bed\\n\n"
    "23000 tap 2\n25000 tap esc\n28000 tap 5\n";
const char* const Farewell = "Thanks for playing ketralon";

// One record of highscor.dat: its length, then each character plus 9Dh.
void addRecord(std::vector<uint8_t>& table, const std::string& text) {
    table.push_back(static_cast<uint8_t>(text.size()));
    for (char c : text)
        table.push_back(static_cast<uint8_t>(static_cast<uint8_t>(c) + 0x9D));
}

// A 40 KB highscor.dat: ten names and ten scores as the game reads them, then bytes it never reads. The game
// plays with it as with any table; its recording, header and all, is one the replay takes, and the replay
// gives the same files and frames.
TEST(RecordingOutput, ALargeTableIsRecordedSoThatItReplays) {
    TempDir dir;
    dir.copyDataFiles();
    std::vector<uint8_t> table;
    for (int i = 0; i < 10; i++)
        addRecord(table, "player " + std::to_string(i));
    for (int i = 0; i < 10; i++)
        addRecord(table, std::to_string(100 * (i + 1)));
    table.resize(40 * 1024, 0xAA);
    ASSERT_EQ(::mkdir(dir.file("played").c_str(), 0700), 0);
    dir.write("played/highscor.dat", table);
    HeadlessRun played = runHeadless(dir.path(), KillNameTableQuit,
                                     {"--save-dir", "played", "--record", "rec", "--trace", "t1"});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    ASSERT_NE(dir.read("played/highscor.dat"), table) << "the game saved no entry";
    HeadlessRun replayed =
        runHeadlessWith(dir.path(), {"--replay", "rec", "--save-dir", "replayed", "--trace", "t2"});
    ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
    EXPECT_EQ(dir.read("replayed/highscor.dat"), dir.read("played/highscor.dat"));
    EXPECT_EQ(dir.read("replayed/ketralon.dat"), dir.read("played/ketralon.dat"));
    EXPECT_EQ(traceWithoutTimes(readTextFile(dir.file("t2"))),
              traceWithoutTimes(readTextFile(dir.file("t1"))));
}

// The line a run writes on standard error when its recording cannot take a line.
std::string cannotWrite(const std::string& path, const char* reason) {
    return "headless: cannot write the recording " + path + ": " + reason + "\n";
}

// --record onto a full filesystem (a small tmpfs of the test's own, mounted in a mount namespace of the
// child's own so that nothing else ever sees it): one line naming the recording and the system's reason,
// the game goes on to its end, and the exit status says the run failed.
TEST(RecordingOutput, AFullFilesystemIsToldAndFailsTheRun) {
    TempDir dir;
    dir.copyDataFiles();
    ASSERT_EQ(::mkdir(dir.file("full").c_str(), 0755), 0);
    std::ofstream(dir.file("keys")) << "7000 tap 5\n";
    pid_t child = fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.file("full").c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") != 0)
            _exit(77);
        int fill = ::open(dir.file("full/fill").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        static const char block[4096] = {};
        while (fill >= 0 && ::write(fill, block, sizeof block) > 0) {
        }
        if (fill < 0 || errno != ENOSPC) _exit(78);
        ::close(fill);
        if (::chdir(dir.path().c_str()) != 0 || !std::freopen("out.txt", "w", stdout) ||
            !std::freopen("err.txt", "w", stderr))
            _exit(79);
        ::execl(KETRALON_HEADLESS, KETRALON_HEADLESS, "--script", "keys", "--record", "full/rec",
                static_cast<char*>(nullptr));
        _exit(97);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tmpfs of the test's own (mount namespaces refused)";
    ASSERT_NE(WEXITSTATUS(status), 78) << "the tmpfs did not fill";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readTextFile(dir.file("err.txt")), cannotWrite("full/rec", "No space left on device"));
    EXPECT_EQ(readTextFile(dir.file("out.txt")).rfind(Farewell, 0), 0u) << "the game did not go on";
}

// /proc/version opens for writing as root but takes no line: the same.
TEST(RecordingOutput, AFileThatTakesNoLineIsToldAndFailsTheRun) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can open /proc/version for writing";
    TempDir dir;
    dir.copyDataFiles();
    HeadlessRun run = runHeadless(dir.path(), "7000 tap 5\n", {"--record", "/proc/version"});
    EXPECT_EQ(run.exitCode, 1);
    const std::string start = cannotWrite("/proc/version", "");
    EXPECT_EQ(run.err.rfind(start.substr(0, start.size() - 1), 0), 0u) << run.err;
    EXPECT_GT(run.err.size(), start.size()) << "no reason given";
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out.rfind(Farewell, 0), 0u) << "the game did not go on";
}

// --record naming one of the game's files (links followed; a save file not made yet by its name in the save
// folder) is refused before anything is written, as the window refuses it.
TEST(RecordingOutput, TheGamesOwnFilesAreRefused) {
    static const struct {
        const char* record;
        std::vector<std::string> options;
        const char* file;  // the game's file it names
    } cases[] = {
        {"highscor.dat", {}, "highscor.dat"},
        {"ketralon.dat", {}, "ketralon.dat"},  // not there yet
        {"./font16.dat", {}, "font16.dat"},
        {"table-link", {}, "highscor.dat"},
        {"saves/ketralon.dat", {"--save-dir", "saves"}, "saves/ketralon.dat"},
        {"data/../data/pic.dat", {"--data-dir", "data"}, "data/pic.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        TempDir dir;
        dir.copyDataFiles();
        ASSERT_EQ(::mkdir(dir.file("saves").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(dir.file("data").c_str(), 0755), 0);
        for (const char* name : {"pic.dat", "font16.dat", "sprites.dat"})
            dir.write(std::string("data/") + name, dir.read(name));
        const std::vector<uint8_t> table = {1, 0x9D + 'a'};
        dir.write("highscor.dat", table);
        ASSERT_EQ(::symlink("highscor.dat", dir.file("table-link").c_str()), 0);
        const std::vector<uint8_t> pic = dir.read("data/pic.dat"), font = dir.read("font16.dat");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--record", c.record, "--trace", "trace"});
        HeadlessRun run = runHeadless(dir.path(), "7000 tap 5\n", args);
        EXPECT_EQ(run.exitCode, ExitUsage);
        EXPECT_EQ(run.err, "ketralon-headless: --record " + std::string(c.record) +
                               " would write over the game's file " + c.file + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(dir.read("highscor.dat"), table);
        EXPECT_EQ(dir.read("data/pic.dat"), pic);
        EXPECT_EQ(dir.read("font16.dat"), font);
        EXPECT_FALSE(dir.exists("ketralon.dat"));
        EXPECT_FALSE(dir.exists("saves/ketralon.dat"));
        EXPECT_FALSE(dir.exists("trace")) << "written before the refusal";
    }
}

}  // namespace
