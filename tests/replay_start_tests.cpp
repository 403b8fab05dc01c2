// replay_start_tests.cpp -- where a replay plays: the folder given or a temporary one under $TMPDIR, its
// starting files, and a clean-up that takes away only the folder it made.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "port/session/replay.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

// $TMPDIR as a case sets it, and as it was again afterwards.
class ReplayStart : public testing::Test {
  protected:
    void SetUp() override {
        if (const char* v = std::getenv("TMPDIR")) saved = v;
        ::mkdir(dir.file("tmp").c_str(), 0755);
    }
    void TearDown() override {
        removeReplayFolder();
        if (saved)
            ::setenv("TMPDIR", saved->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    static ScriptHeader header(std::vector<uint8_t> settings) {
        ScriptHeader h;
        h.startFiles.push_back({"highscor.dat", false, {}});
        h.startFiles.push_back({"ketralon.dat", true, std::move(settings)});
        return h;
    }
    std::vector<std::string> entries(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    TempDir dir;
    std::optional<std::string> saved;
};

// A temporary folder under $TMPDIR, its user's alone, with the starting files; removed with all in it.
TEST_F(ReplayStart, ATemporaryFolderUnderTmpdirGoesWithAllInIt) {
    for (const char* tmpdir : {"tmp", "tmp/", "tmp//"}) {
        ::setenv("TMPDIR", dir.file(tmpdir).c_str(), 1);
        std::string folder, error;
        ASSERT_TRUE(startReplayFolder("", "ketralon-replay", header({7, 0}), folder, error)) << error;
        const std::string prefix = dir.file("tmp/ketralon-replay.");
        ASSERT_EQ(folder.rfind(prefix, 0), 0u) << folder;
        EXPECT_EQ(folder.size(), prefix.size() + 6) << folder;
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(entries(folder), (std::vector<std::string>{".lock", "ketralon.dat"}));
        EXPECT_EQ(dir.read(folder.substr(dir.path().size() + 1) + "/ketralon.dat"),
                  (std::vector<uint8_t>{7, 0}));
        // What the game leaves: its files, and a save's temporary file cut short.
        for (const char* left : {"highscor.dat", ".ketralon.dat.ketralon-save-Ab12Cd", "last-session.replay"})
            std::ofstream(folder + "/" + left) << "x";
        removeReplayFolder();
        EXPECT_TRUE(entries(dir.file("tmp")).empty()) << tmpdir;
        removeReplayFolder();  // a second time: nothing left to do
    }
}

TEST_F(ReplayStart, WithoutTmpdirTheFolderIsInTmp) {
    for (bool empty : {false, true}) {
        if (empty)
            ::setenv("TMPDIR", "", 1);
        else
            ::unsetenv("TMPDIR");
        std::string folder, error;
        ASSERT_TRUE(startReplayFolder("", "ketralon-watch", header({3, 0}), folder, error)) << error;
        EXPECT_EQ(folder.rfind("/tmp/ketralon-watch.", 0), 0u) << folder;
        removeReplayFolder();
        EXPECT_FALSE(fs::exists(folder)) << folder;
    }
}

// The player's --save-dir: the starting files put in it, and nothing of it removed at the end, their own
// files least of all.
TEST_F(ReplayStart, AFolderGivenIsNeverRemoved) {
    ::setenv("TMPDIR", dir.file("tmp").c_str(), 1);
    ::mkdir(dir.file("saves").c_str(), 0755);
    dir.write("saves/notes.txt", {'m', 'i', 'n', 'e'});
    std::string folder, error;
    ScriptHeader start = header({4, 0});
    start.startFiles[0] = {"highscor.dat", true, {1, 2, 3}};
    ASSERT_TRUE(startReplayFolder(dir.file("saves"), "ketralon-replay", start, folder, error)) << error;
    EXPECT_EQ(folder, dir.file("saves"));
    EXPECT_EQ(dir.read("saves/highscor.dat"), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(dir.read("saves/ketralon.dat"), (std::vector<uint8_t>{4, 0}));
    ::unlink(dir.file("saves/highscor.dat").c_str());
    removeReplayFolder();
    EXPECT_EQ(entries(dir.file("saves")), (std::vector<std::string>{"ketralon.dat", "notes.txt"}));
    EXPECT_EQ(dir.read("saves/notes.txt"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
    EXPECT_TRUE(entries(dir.file("tmp")).empty());
    // A folder given that is not there is made, one level.
    ASSERT_TRUE(startReplayFolder(dir.file("new"), "ketralon-replay", header({4, 0}), folder, error))
        << error;
    removeReplayFolder();
    EXPECT_TRUE(dir.exists("new/ketralon.dat"));
}

TEST_F(ReplayStart, FoldersThatCannotBeMadeAreNamed) {
    std::string folder, error;
    ::setenv("TMPDIR", dir.file("missing").c_str(), 1);
    EXPECT_FALSE(startReplayFolder("", "ketralon-replay", header({4, 0}), folder, error));
    EXPECT_EQ(error, "cannot make a folder for the replay's files");
    EXPECT_FALSE(startReplayFolder(dir.file("a/b"), "ketralon-replay", header({4, 0}), folder, error));
    EXPECT_EQ(error, "cannot make the save folder " + dir.file("a/b"));
    // A starting file that cannot be written: its name is taken by a folder in a folder of its own. The
    // temporary folder goes at once.
    ::setenv("TMPDIR", dir.file("tmp").c_str(), 1);
    ScriptHeader blocked = header({4, 0});
    blocked.startFiles[1].name = "sub/ketralon.dat";
    ::mkdir(dir.file("saves").c_str(), 0755);
    ::mkdir(dir.file("saves/sub").c_str(), 0755);
    ::mkdir(dir.file("saves/sub/ketralon.dat").c_str(), 0755);
    EXPECT_FALSE(startReplayFolder(dir.file("saves"), "ketralon-replay", blocked, folder, error));
    EXPECT_EQ(error, "cannot write the starting files into " + dir.file("saves"));
    EXPECT_TRUE(fs::is_directory(dir.file("saves/sub/ketralon.dat")));
    EXPECT_FALSE(startReplayFolder("", "ketralon-replay", blocked, folder, error));
    EXPECT_TRUE(entries(dir.file("tmp")).empty());
}

}  // namespace
