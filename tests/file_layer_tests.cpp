// file_layer_tests.cpp -- the machine's file rules: locks that follow the name and their limit, and what a
// save meets in a file's place (no file, a link, a pipe, a group, a folder it may not make).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "machine/pc_testing.h"
#include "score_fixtures.h"
#include "scores/highscore_file.h"
#include "support.h"

namespace {

ino_t inodeOf(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// A save of another copy holds the old table locked and renames a new one over it: a reader waiting for
// the lock gets the old file's lock when the save lets go, and must then lock and read the new file.
TEST(FileLocks, AReaderWaitingOnARenamedFileLocksTheFileTheNameNowNames) {
    TempDir dir;
    dir.write("highscor.dat", {1, 2, 3});
    int held = ::open(dir.file("highscor.dat").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const ino_t oldInode = inodeOf(held);
    std::thread saver([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        dir.write("new.tmp", {7, 8});
        std::rename(dir.file("new.tmp").c_str(), dir.file("highscor.dat").c_str());
        ::close(held);  // lets go of the old file's lock
    });
    freshMachine();
    FileHandle handle = -1;
    uint16_t error = fileOpenLocked("highscor.dat", FileAccess::Read, FileLock::Shared, handle);
    saver.join();
    ASSERT_EQ(error, 0);
    EXPECT_NE(inodeOf(handle), oldInode) << "the lock is on the file that was replaced";
    uint8_t bytes[4] = {};
    uint16_t done = 0;
    EXPECT_EQ(fileRead(handle, bytes, 4, done), 0);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(bytes[0], 7);
    fileClose(handle);
}

// The start's clean-up and every save's remove only what a save of this program left: a file of the
// player's beside the table, whatever its name, and one of ours another user owns or a save still holds
// locked, survive a start, a game that saves its table and a quit.
TEST(SaveTemporaries, OnlyOursUnlockedAndStaleAreRemoved) {
    TempDir dir;
    dir.copyDataFiles();
    const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
    std::vector<std::string> kept = {"highscor.dat.backup", "ketralon.dat.before", "highscor.dat.ABCDEF",
                                     ".highscor.dat.ketralon-save-Held12"};
    for (const std::string& name : kept)
        dir.write(name, mine);
    const std::string others = ".ketralon.dat.ketralon-save-Other1";
    dir.write(others, mine);
    if (::chown(dir.file(others).c_str(), 65534, 65534) == 0)
        kept.push_back(others);
    else
        std::printf("not root: no file of another user to keep\n");
    const std::vector<std::string> stale = {".highscor.dat.ketralon-save-Stale1",
                                            ".ketralon.dat.ketralon-save-a1B2c3"};
    for (const std::string& name : stale)
        dir.write(name, mine);
    int held = ::open(dir.file(".highscor.dat.ketralon-save-Held12").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    HeadlessRun run =
        runHeadless(dir.path(), "8000 tap 1\n+2000 tap esc\n+4000 type kept\\n\n+3000 tap 5\n");
    ::close(held);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(dir.exists("highscor.dat")) << "the game saved no table";
    for (const std::string& name : kept)
        EXPECT_EQ(dir.read(name), mine) << name << " was not left as it was";
    for (const std::string& name : stale)
        EXPECT_FALSE(dir.exists(name)) << name << " was left behind";
}

TEST(FileLocks, AWaitForALockEndsAtTheLimitWithWouldBlock) {
    TempDir dir;
    dir.write("highscor.dat", {1});
    int held = ::open(dir.file("highscor.dat").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    freshMachine();
    pc::Config config;
    config.lockWaitMs = 100;
    pc::reset(config);
    FileHandle handle = -1;
    for (FileLock lock : {FileLock::Shared, FileLock::Exclusive})
        EXPECT_EQ(fileOpenLocked("highscor.dat", FileAccess::Read, lock, handle), EWOULDBLOCK);
    EXPECT_EQ(pc::openFileCount(), 0);
    ::close(held);
    EXPECT_EQ(fileOpenLocked("highscor.dat", FileAccess::Read, FileLock::Exclusive, handle), 0);
    fileClose(handle);
}

// A save copies the permissions of the file it replaces only from a regular file: a link to a device (whose
// 0666 would otherwise be given to the new file) counts as no file, and the umask decides.
TEST(FilePermissions, OnlyARegularFileGivesItsModeToTheNewOne) {
    TempDir dir;
    dir.write("new", {1});
    dir.write("old", {1});
    ::chmod(dir.file("old").c_str(), 0604);
    if (std::string why = makeDeviceNode(dir.file("zero"), MemoryDevice::Zero); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_EQ(::symlink(dir.file("zero").c_str(), dir.file("device").c_str()), 0);
    const mode_t previous = ::umask(027);
    freshMachine();
    struct stat st;
    EXPECT_EQ(fileCopyPermissions("device", "new"), 0);
    ASSERT_EQ(::stat(dir.file("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(fileCopyPermissions("old", "new"), 0);
    ASSERT_EQ(::stat(dir.file("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    ::umask(previous);
}

}  // namespace

// ---- what a save meets in the table's or the settings file's place --------------------------------------

namespace {

const ScoreFile LowTable = {{"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9"},
                            {"-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1"}};

// The low table as the game holds it once it has read it.
HighScoreTable lowTableLoaded() {
    HighScoreTable loaded;
    for (int i = 0; i < 10; i++) {
        loaded.names[i] = LowTable.names[static_cast<size_t>(i)].c_str();
        loaded.scores[i] = -1;
    }
    return loaded;
}

// A game every result of which beats the table (a low one), ended with Esc, the name typed, then the quit.
std::string gameAs(const std::string& name) {
    return "8000 tap 1\n+2000 tap esc\n+4000 type " + name + "\\n\n+3000 tap 5\n";
}

std::vector<std::string> namesIn(const std::vector<uint8_t>& bytes) {
    bool ok = false;
    ScoreFile file = decodeScoreFile(bytes, ok);
    if (!ok) return {"(not a table)"};
    return file.names;
}

// How many descriptors of this process are open on `path` (the tests' own and the game's).
int openDescriptorsOn(const std::string& path) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() == path) count++;
    }
    return count;
}

// Waits (up to 5 s) until the game holds a descriptor of its own on `path`, beside the test's one.
void waitForTheGameToOpen(const std::string& path) {
    for (int i = 0; i < 1000 && openDescriptorsOn(path) < 2; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

enum class NotAFile { Pipe, Device, Socket };
const char* nameOf(NotAFile kind) {
    return kind == NotAFile::Pipe ? "a named pipe" : kind == NotAFile::Device ? "a device" : "a socket";
}

// `path` made a thing that is no file; "" when made, else why not.
std::string makeNotAFile(const std::string& path, NotAFile kind) {
    switch (kind) {
        case NotAFile::Pipe:
            return ::mkfifo(path.c_str(), 0666) == 0 ? "" : std::string("mkfifo: ") + std::strerror(errno);
        case NotAFile::Device:
            return makeDeviceNode(path, MemoryDevice::Zero);
        case NotAFile::Socket: {
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            if (path.size() >= sizeof address.sun_path) return "the path is too long for a socket";
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            std::string why = bound ? "" : std::string("bind: ") + std::strerror(errno);
            if (fd >= 0) ::close(fd);
            return why;
        }
    }
    return "no such kind";
}

bool isStill(const std::string& path, NotAFile kind) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    return kind == NotAFile::Pipe     ? S_ISFIFO(st.st_mode)
           : kind == NotAFile::Device ? S_ISCHR(st.st_mode)
                                      : S_ISSOCK(st.st_mode);
}

// Runs `body` in a child that has become the user nobody (root may write any file); its exit status.
int asNobody(const std::function<int()>& body) {
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

// A pipe, a device or a socket in the settings file's place is a settings file that cannot be opened: the
// default at the start, without a word; the quit's save then reports it (as it does a folder), after a
// game whose table was saved whole, and the thing itself is left as it was.
TEST(SettingsFileNotAFile, TheDefaultAtTheStartAndTheReportAtTheQuit) {
    for (NotAFile kind : {NotAFile::Pipe, NotAFile::Device, NotAFile::Socket}) {
        SCOPED_TRACE(nameOf(kind));
        TempDir dir;
        dir.copyDataFiles();
        dir.write("highscor.dat", scoreFileBytes(LowTable));
        if (std::string why = makeNotAFile(dir.file("ketralon.dat"), kind); !why.empty()) {
            std::printf("%s cannot be made here: %s\n", nameOf(kind), why.c_str());
            continue;
        }
        HeadlessRun run = runHeadless(dir.path(), gameAs("pipe"), {"--trace", "trace.json"});
        EXPECT_EQ(run.exitCode, 150);
        EXPECT_EQ(run.err, "Run-time error 150: not a regular file (ketralon.dat)\n");
        EXPECT_EQ(run.out, "") << "the farewell comes only after the save";
        const std::string trace = readTextFile(dir.file("trace.json"));
        EXPECT_NE(trace.find("\"delayRatio\":3,"), std::string::npos) << "a game played on the default";
        const std::vector<std::string> names = namesIn(dir.read("highscor.dat"));
        EXPECT_EQ(names.back(), "pipe") << "the table holds the game's result";
        EXPECT_TRUE(isStill(dir.file("ketralon.dat"), kind));
    }
}

// Another copy holds the table while this one waits to save, and the table is removed meanwhile: once the
// lock is this copy's and the name names no file, the save makes the file with this copy's result.
TEST(FileLocks, ASaveWhoseTableIsRemovedWhileItWaitsMakesItAnew) {
    TempDir dir;
    const std::string table = dir.file("highscor.dat");
    dir.write("highscor.dat", scoreFileBytes(LowTable));
    int held = ::open(table.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::thread other([&] {
        waitForTheGameToOpen(table);
        ::unlink(table.c_str());
        ::close(held);
    });
    freshMachine();
    HighScoreTable loaded = lowTableLoaded();
    ::testing::internal::CaptureStderr();
    const int code = exitCodeOf([&] {
        saveHighScoresUpdated(loaded, 20, [](HighScoreTable& t) {
            t.names[9] = "bob";
            t.scores[9] = 4;
        });
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    other.join();
    EXPECT_EQ(code, -1) << err;
    EXPECT_EQ(namesIn(dir.read("highscor.dat")),
              (std::vector<std::string>{"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "bob"}));
    EXPECT_EQ(pc::openFileCount(), 0);
}

// A save that makes the table takes a lock all the same: with no file to lock, its folder's. A second copy
// making the table at that moment waits, then reads the first one's table and places its result into it.
TEST(FileLocks, TwoSavesThatMakeTheTableTakeTurns) {
    TempDir dir;
    int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    std::thread other([&] {
        waitForTheGameToOpen(dir.path());
        // The other copy's save: its new table renamed into place, then its lock let go.
        dir.write(".other", scoreFileBytes({{"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "alice"},
                                            {"-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "-1", "3"}}));
        std::rename(dir.file(".other").c_str(), dir.file("highscor.dat").c_str());
        ::close(folder);
    });
    freshMachine();
    HighScoreTable loaded = lowTableLoaded();
    ::testing::internal::CaptureStderr();
    const int code = exitCodeOf([&] {
        // Everything moves down a place and bob goes on top.
        saveHighScoresUpdated(loaded, 20, [](HighScoreTable& t) {
            for (int i = 0; i < 9; i++) {
                t.names[i] = t.names[i + 1];
                t.scores[i] = t.scores[i + 1];
            }
            t.names[9] = "bob";
            t.scores[9] = 5;
        });
    });
    const std::string err = ::testing::internal::GetCapturedStderr();
    other.join();
    EXPECT_EQ(code, -1) << err;
    EXPECT_EQ(namesIn(dir.read("highscor.dat")),
              (std::vector<std::string>{"n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "alice", "bob"}));
}

// A table that is a link with nothing at its end yet, in a folder that is there, is a table not made yet:
// the defaults are made at the file the link names, the game's save replaces that file, the link stays.
TEST(ScoreFileLinks, ADanglingLinkIsATableNotMadeYet) {
    TempDir dir;
    dir.copyDataFiles();
    std::filesystem::create_directories(dir.file("saves"));
    ASSERT_EQ(::symlink("saves/table", dir.file("highscor.dat").c_str()), 0);
    HeadlessRun run = runHeadless(dir.path(), gameAs("linked"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("highscor.dat"), error), "saves/table")
        << "the link kept";
    // A score of 0 does not beat the defaults' zeros: the game's save writes them back as "0".
    bool ok = false;
    ScoreFile table = decodeScoreFile(dir.read("saves/table"), ok);
    ASSERT_TRUE(ok) << "saves/table is no table";
    EXPECT_EQ(table.names, defaultNamesByEntry()) << "the defaults";
    EXPECT_EQ(table.scores, std::vector<std::string>(10, "0")) << "saved again after the game";
}

// A link relative to its own folder, reached through a chain of relative links, one of them through a link
// to a folder (so that "a/.." is where the system's "a" leads, not the name's own folder): the table read
// and replaced is the one at the chain's end, and every link stays. The game runs two folders down, so
// that a chain followed wrongly (from the name's folder, or with "a/.." cut by its name) leads to a folder
// of the test's own, which must stay empty.
TEST(ScoreFileLinks, AChainOfRelativeLinksIsFollowedFromEachLinksOwnFolder) {
    TempDir dir;
    namespace fs = std::filesystem;
    for (const char* folder : {"w/run", "deep/real/a", "deep/b", "b", "w/b"})
        fs::create_directories(dir.file(folder));
    for (const char* name : {"pic.dat", "font16.dat", "sprites.dat"})
        fs::copy_file(fs::path(KETRALON_DATA_DIR) / name, dir.file(std::string("w/run/") + name));
    dir.write("deep/b/table", scoreFileBytes(LowTable));
    const std::vector<std::pair<std::string, std::string>> links = {
        {"w/run/a", "../../deep/real/a"},      // a link to a folder
        {"w/run/highscor.dat", "a/next"},      // relative to the current folder
        {"deep/real/a/next", "../../b/last"},  // relative to deep/real/a, reached as w/run/a
        {"deep/b/last", "table"},              // relative to deep/b
    };
    for (const auto& [link, target] : links)
        ASSERT_EQ(::symlink(target.c_str(), dir.file(link).c_str()), 0) << link;
    HeadlessRun run = runHeadless(dir.file("w/run"), gameAs("chained"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const auto& [link, target] : links) {
        std::error_code error;
        EXPECT_EQ(fs::read_symlink(dir.file(link), error).string(), target) << link << " kept";
    }
    EXPECT_EQ(namesIn(dir.read("deep/b/table")),
              (std::vector<std::string>{"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "chained"}));
    EXPECT_EQ(otherFiles(dir.file("deep/b"), {"table", "last"}), std::vector<std::string>{});
    for (const char* wrong : {"b", "w/b"})
        EXPECT_EQ(otherFiles(dir.file(wrong), {}), std::vector<std::string>{}) << "written into " << wrong;
}

// A table kept by a group (a shared one, say) keeps its group through a save where the system allows it,
// as it keeps its mode.
TEST(FilePermissions, ASaveKeepsTheTablesGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give the table a group of the test's choice";
    TempDir dir;
    dir.copyDataFiles();
    dir.write("highscor.dat", scoreFileBytes(LowTable));
    ASSERT_EQ(::chown(dir.file("highscor.dat").c_str(), static_cast<uid_t>(-1), 65534), 0);
    ASSERT_EQ(::chmod(dir.file("highscor.dat").c_str(), 0664), 0);
    HeadlessRun run = runHeadless(dir.path(), gameAs("grouped"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("highscor.dat").c_str(), &st), 0);
    EXPECT_EQ(namesIn(dir.read("highscor.dat")).back(), "grouped") << "the table was saved";
    EXPECT_EQ(st.st_gid, 65534u) << "the group";
    EXPECT_EQ(st.st_mode & 07777, 0664u) << "the mode";
}

// A save folder whose parent the player may not write: the quit's save names the folder that cannot hold
// the file and the reason, once, as it does for a folder that refuses a new file.
TEST(SaveFolders, AFolderThatCannotBeMadeIsReportedAsRefused) {
    TempDir dir;
    dir.copyDataFiles();
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    std::filesystem::create_directories(dir.file("readonly"));
    ASSERT_EQ(::chmod(dir.file("readonly").c_str(), 0555), 0);
    std::filesystem::create_directories(dir.file("run"));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(dir.file("run").c_str(), 65534, 65534), 0);
    }
    const std::string saves = dir.file("readonly/share/ketralon");
    auto play = [&] {
        HeadlessRun run =
            runHeadless(dir.file("run"), "8000 tap 5\n", {"--data-dir", dir.path(), "--save-dir", saves});
        return run.exitCode;
    };
    const int code = root ? asNobody(play) : play();
    EXPECT_EQ(code, EACCES);
    EXPECT_EQ(readTextFile(dir.file("run/stderr.txt")),
              "Run-time error 13: permission denied (" + saves + "/)\n");
    EXPECT_EQ(readTextFile(dir.file("run/stdout.txt")), "");
}
