// port_config_tests.cpp -- the port's own settings file: kept comments and keys, its folder, its place, and
// what it meets: pipes, devices, links, two copies at once, kills.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "port/port_config.h"
#include "support.h"

namespace {

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(PortConfig, KeepsCommentsAndUnknownKeysAndChangesOnlyWhatIsSet) {
    TempDir dir;
    std::string file = dir.file("ketralon.conf");
    writeText(file, "# my settings\nfullscreen = yes\nfuture-key = 7\n\n  machine=386  \n");
    portconfig::load(file);
    EXPECT_EQ(portconfig::get("machine"), "386");
    EXPECT_EQ(portconfig::get("future-key"), "7");
    EXPECT_EQ(portconfig::get("absent"), std::nullopt);
    EXPECT_FALSE(portconfig::set("machine", "386"));  // already so: nothing to write
    EXPECT_TRUE(portconfig::set("machine", "pentium"));
    EXPECT_TRUE(portconfig::set("scale", "2"));
    ASSERT_TRUE(portconfig::save());
    EXPECT_EQ(readTextFile(file),
              "# my settings\nfullscreen = yes\nfuture-key = 7\n\nmachine = pentium\nscale = 2\n");
    portconfig::load(file);
    EXPECT_EQ(portconfig::get("machine"), "pentium");
}

TEST(PortConfig, MakesItsFolderAndLeavesNoTemporaryFile) {
    TempDir dir;
    std::string file = dir.path() + "/a/b/ketralon.conf";
    portconfig::load(file);
    EXPECT_TRUE(portconfig::lines().empty());
    portconfig::set("machine", "486");
    ASSERT_TRUE(portconfig::save());
    EXPECT_EQ(readTextFile(file), "machine = 486\n");
    struct stat st {};
    EXPECT_NE(::stat((file + ".new").c_str(), &st), 0);
}

TEST(PortConfig, AFileThatCannotBeReadOrWrittenIsReportedOnceNotFatal) {
    for (bool blockedAtStart : {true, false}) {
        SCOPED_TRACE(blockedAtStart ? "a file where its folder should be from the start"
                                    : "only at the save");
        TempDir dir;
        std::string file = dir.path() + "/blocker/ketralon.conf";
        if (blockedAtStart) writeText(dir.file("blocker"), "a file where a folder should be");
        testing::internal::CaptureStderr();
        portconfig::load(file);
        if (!blockedAtStart) writeText(dir.file("blocker"), "a file where a folder should be");
        portconfig::set("machine", "486");
        EXPECT_FALSE(portconfig::save());
        EXPECT_FALSE(portconfig::save());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(blockedAtStart ? "cannot read " + file : "cannot write " + file),
                  std::string::npos)
            << err;
        EXPECT_EQ(portconfig::get("machine"), "486");  // held for the run all the same
    }
}

TEST(PortConfig, PathFollowsXdgConfigHomeThenHome) {
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    std::string keepXdg = oldXdg ? oldXdg : "", keepHome = oldHome ? oldHome : "";
    ::setenv("XDG_CONFIG_HOME", "/x/conf", 1);
    ::setenv("HOME", "/h", 1);
    EXPECT_EQ(portconfig::defaultPath(), "/x/conf/ketralon/ketralon.conf");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
    EXPECT_EQ(portconfig::defaultPath(), "/h/.config/ketralon/ketralon.conf");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(portconfig::defaultPath(), "/h/.config/ketralon/ketralon.conf");
    if (oldXdg) ::setenv("XDG_CONFIG_HOME", keepXdg.c_str(), 1);
    if (oldHome) ::setenv("HOME", keepHome.c_str(), 1);
}

}  // namespace

// ---- trailing comments, hostile files, links, two copies, kills
// --------------------------------------------

namespace {

// Runs `body` in a child process; false when it has not ended after `ms` (it is killed then). What can hang
// runs there, so that a fault shows as a failed check and not as a test that never ends.
bool endsWithin(int ms, const std::function<void()>& body) {
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    for (int waited = 0; waited < ms; waited += 10) {
        if (::waitpid(child, &status, WNOHANG) == child) return true;
        ::usleep(10'000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

// The names in `folder`, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace

TEST(PortConfig, ATrailingCommentIsACommentAndIsKeptWhenTheValueChanges) {
    TempDir dir;
    std::string file = dir.file("ketralon.conf");
    writeText(file,
              "fullscreen = yes # mine\n"
              "window = 1280x960      # the window's size when not fullscreen\n"
              "machine = 486          # the period PC\n"
              "# machine = 386\n");
    portconfig::load(file);
    EXPECT_EQ(portconfig::get("fullscreen"), "yes");
    EXPECT_EQ(portconfig::get("window"), "1280x960");
    EXPECT_EQ(portconfig::get("machine"), "486");
    EXPECT_FALSE(portconfig::set("fullscreen", "yes"));
    EXPECT_TRUE(portconfig::set("machine", "pentium"));
    ASSERT_TRUE(portconfig::save());
    // The comment stays where it was as long as the value leaves room before it.
    EXPECT_EQ(readTextFile(file),
              "fullscreen = yes # mine\n"
              "window = 1280x960      # the window's size when not fullscreen\n"
              "machine = pentium      # the period PC\n"
              "# machine = 386\n");
}

TEST(PortConfig, TheReadmesExampleReadsAsItSays) {
    std::string readme = readTextFile(std::string(KETRALON_SOURCE_DIR) + "/README.md");
    size_t intro = readme.find("`ketralon.conf` is a small text file");
    ASSERT_NE(intro, std::string::npos);
    size_t begin = readme.find("```\n", intro) + 4, end = readme.find("```\n", begin);
    ASSERT_NE(end, std::string::npos);
    TempDir dir;
    writeText(dir.file("ketralon.conf"), readme.substr(begin, end - begin));
    portconfig::load(dir.file("ketralon.conf"));
    EXPECT_EQ(portconfig::get("fullscreen"), "no");
    EXPECT_EQ(portconfig::get("window"), "1280x960");
    EXPECT_EQ(portconfig::get("machine"), "486");
}

TEST(PortConfig, AFileThatIsNoRegularFileOrTooLargeIsRefusedAtOnceAndLeftAsItIs) {
    struct Case {
        const char* what;
        std::function<std::string(const TempDir&, const std::string& file)> make;  // "" when made
    } cases[] = {
        {"a named pipe",
         [](const TempDir&, const std::string& file) {
             return ::mkfifo(file.c_str(), 0644) == 0 ? "" : std::string("mkfifo: ") + std::strerror(errno);
         }},
        {"a link to a device",
         [](const TempDir& dir, const std::string& file) {
             std::string why = makeDeviceNode(dir.file("zero"), MemoryDevice::Zero);
             if (why.empty() && ::symlink("zero", file.c_str()) != 0) why = std::strerror(errno);
             return why;
         }},
        {"a file of 2 MiB",
         [](const TempDir&, const std::string& file) {
             std::string text;
             while (text.size() < 2 * 1024 * 1024)
                 text += "machine = 386\n";
             writeText(file, text);
             return std::string();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::string file = dir.file("ketralon.conf");
        if (std::string why = c.make(dir, file); !why.empty()) {
            std::printf("skipped %s: %s\n", c.what, why.c_str());
            continue;
        }
        struct stat before {};
        ASSERT_EQ(::lstat(file.c_str(), &before), 0);
        const std::string bytesBefore = S_ISREG(before.st_mode) ? readTextFile(file) : "";
        if (!endsWithin(5000, [&] { portconfig::load(file); })) {
            ADD_FAILURE() << "the start waits on it";
            continue;
        }
        testing::internal::CaptureStderr();
        portconfig::load(file);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(file), std::string::npos) << err;
        EXPECT_EQ(portconfig::get("machine"), std::nullopt);  // the defaults
        // A choice made meanwhile holds for the run; the quit leaves the file alone and says no more.
        portconfig::set("machine", "pentium");
        EXPECT_EQ(portconfig::get("machine"), "pentium");
        testing::internal::CaptureStderr();
        if (!endsWithin(5000, [&] { portconfig::save(); })) {
            testing::internal::GetCapturedStderr();
            ADD_FAILURE() << "the quit waits on it";
            continue;
        }
        portconfig::save();
        err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "");
        struct stat after {};
        ASSERT_EQ(::lstat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (S_ISREG(before.st_mode)) {
            EXPECT_TRUE(readTextFile(file) == bytesBefore);
        }
        EXPECT_EQ(namesIn(dir.path()).size(), S_ISLNK(before.st_mode) ? 2u : 1u);
    }
}

TEST(PortConfig, ANamedPipeWhereAnEarlierBuildKeptItsNewFileIsLeftAlone) {
    TempDir dir;
    std::string file = dir.file("ketralon.conf");
    writeText(file, "machine = 386\n");
    ASSERT_EQ(::mkfifo(dir.file("ketralon.conf.new").c_str(), 0644), 0);
    writeText(dir.file("ketralon.conf.backup"), "mine\n");
    portconfig::load(file);
    portconfig::set("machine", "486");
    ASSERT_TRUE(endsWithin(5000, [] { portconfig::save(); })) << "the quit waits on ketralon.conf.new";
    ASSERT_TRUE(portconfig::save());
    EXPECT_EQ(readTextFile(file), "machine = 486\n");
    struct stat st {};
    ASSERT_EQ(::lstat(dir.file("ketralon.conf.new").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(readTextFile(dir.file("ketralon.conf.backup")), "mine\n");
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"ketralon.conf", "ketralon.conf.backup", "ketralon.conf.new"}));
}

TEST(PortConfig, ALinkIsWrittenThroughAndTheFileKeepsItsMode) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("dotfiles").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("config").c_str(), 0755), 0);
    std::string target = dir.file("dotfiles/ketralon.conf");
    writeText(target, "# mine\nmachine = 386\n");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    std::string link = dir.file("config/ketralon.conf");
    ASSERT_EQ(::symlink("../dotfiles/ketralon.conf", link.c_str()), 0);
    portconfig::load(link);
    EXPECT_EQ(portconfig::get("machine"), "386");
    portconfig::set("machine", "pentium");
    ASSERT_TRUE(portconfig::save());
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
    char pointsAt[256] = {};
    ASSERT_GT(::readlink(link.c_str(), pointsAt, sizeof pointsAt - 1), 0);
    EXPECT_STREQ(pointsAt, "../dotfiles/ketralon.conf");
    EXPECT_EQ(readTextFile(target), "# mine\nmachine = pentium\n");
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(namesIn(dir.file("dotfiles")), std::vector<std::string>{"ketralon.conf"});
    EXPECT_EQ(namesIn(dir.file("config")), std::vector<std::string>{"ketralon.conf"});
}

TEST(PortConfig, TwoCopiesSavingAtOnceKeepWhatEachChanged) {
    TempDir dir;
    std::string file = dir.file("ketralon.conf");
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        writeText(file, "# mine\nfullscreen = no\n");
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::fflush(nullptr);
        // Each copy reads the file as it starts, then both quit at once with their own change.
        auto copy = [&](const char* key, const char* value) {
            pid_t pid = ::fork();
            if (pid != 0) return pid;
            ::close(go[1]);
            portconfig::load(file);
            portconfig::set(key, value);
            char byte;
            while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(portconfig::save() ? 0 : 1);
        };
        pid_t a = copy("window", "800x600");
        pid_t b = copy("machine", "pentium");
        ASSERT_GT(a, 0);
        ASSERT_GT(b, 0);
        ::usleep(20'000);
        ::close(go[0]);
        ::close(go[1]);
        for (pid_t pid : {a, b}) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a copy could not save";
        }
        std::vector<std::string> lines = linesOf(readTextFile(file));
        std::sort(lines.begin(), lines.end());
        EXPECT_EQ(lines, (std::vector<std::string>{"# mine", "fullscreen = no", "machine = pentium",
                                                   "window = 800x600"}));
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"ketralon.conf"});
        if (testing::Test::HasFailure()) break;
    }
}

TEST(PortConfig, WhatASaveCutShortLeavesIsRemovedAndNothingElse) {
    TempDir dir;
    std::string file = dir.file("ketralon.conf");
    writeText(file, "machine = 386\n");
    // As a kill leaves it: of this program's shape, ours, not held by a save.
    writeText(dir.file(".ketralon.conf.ketralon-save-Ab12Cd"), "machine = 4");
    // A save still running holds its file locked.
    writeText(dir.file(".ketralon.conf.ketralon-save-Zz99Yy"), "machine = 4");
    int running = ::open(dir.file(".ketralon.conf.ketralon-save-Zz99Yy").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(running, 0);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);
    // The player's own files.
    for (const char* name :
         {"ketralon.conf.new", "ketralon.conf.backup", ".ketralon.conf.ketralon-save-mine"})
        writeText(dir.file(name), "mine\n");
    portconfig::load(file);
    portconfig::set("machine", "486");
    ASSERT_TRUE(portconfig::save());
    ::close(running);
    EXPECT_EQ(readTextFile(file), "machine = 486\n");
    EXPECT_EQ(
        namesIn(dir.path()),
        (std::vector<std::string>{".ketralon.conf.ketralon-save-Zz99Yy", ".ketralon.conf.ketralon-save-mine",
                                  "ketralon.conf", "ketralon.conf.backup", "ketralon.conf.new"}));
    for (const char* name :
         {"ketralon.conf.new", "ketralon.conf.backup", ".ketralon.conf.ketralon-save-mine"})
        EXPECT_EQ(readTextFile(dir.file(name)), "mine\n") << name;
}

TEST(PortConfig, AKillDuringASaveLeavesAWholeFileAndTheNextStartTidiesUp) {
    TempDir dir;
    std::string file = dir.file("ketralon.conf");
    for (int round = 0; round < 24; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        writeText(file, "# mine\nmachine = 386\n");
        std::fflush(nullptr);
        pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {  // saves for ever, one value after the other
            portconfig::load(file);
            for (int i = 0;; i++) {
                portconfig::set("machine", i % 2 ? "386" : "486");
                portconfig::save();
            }
        }
        ::usleep(static_cast<useconds_t>(2'000 + 1'000 * (round % 8)));
        ::kill(saver, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(saver, &status, 0), saver);
        std::string text = readTextFile(file);
        EXPECT_TRUE(text == "# mine\nmachine = 386\n" || text == "# mine\nmachine = 486\n") << text;
        portconfig::load(file);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"ketralon.conf"});
        if (testing::Test::HasFailure()) break;
    }
}

TEST(PortConfig, AWholeNumberIsDigitsAloneWithinItsRange) {
    struct Case {
        const char* text;
        std::optional<int> expected;
    } cases[] = {
        {"640", 640}, {"16384", 16384}, {"160", 160},       {"0640", 640},
        {"159", {}},  {"16385", {}},    {"4294967936", {}}, {"99999999999999999999", {}},
        {"-640", {}}, {"+640", {}},     {" 640", {}},       {"640 ", {}},
        {"6 40", {}}, {"", {}},         {"0x280", {}},      {"640.0", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portconfig::wholeNumber(c.text, 160, 16384), c.expected) << "'" << c.text << "'";
}
