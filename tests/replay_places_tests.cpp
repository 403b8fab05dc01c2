// replay_places_tests.cpp -- where ketralon-headless --replay finds its data files and which save folder it
// may play in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace {

const std::string KeyFive =
    "# ketralon recording\n# game 1.0, port test\n# start highscor.dat absent\n# start ketralon.dat 0700\n"
    "seed 1\n20000:0 byte 0x06\n# end of recording\n";
const char* const Farewell = "Thanks for playing ketralon";
const std::string NoFont = "Run-time error 2: no such file or directory (font16.dat)\n";

// In a folder without the data files, --replay finds the program's own: an install's share/ketralon beside
// its bin, or a build's data beside the program; never anywhere else (another installed version's). A
// script keeps the current folder, as everything else the headless machine does.
TEST(ReplayData, FoundBesideTheProgramWhenTheFolderHasNone) {
    static const struct {
        const char* what;
        const char* program;  // the folder of the copy of the program
        const char* data;     // where its data files are, nullptr for nowhere
    } cases[] = {
        {"an install", "usr/bin", "usr/share/ketralon"},
        {"a build", "build", "build/data"},
        {"no data beside the program", "opt/bin", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir.file(c.program));
        const std::string program = dir.file(std::string(c.program) + "/ketralon-headless");
        fs::copy_file(KETRALON_HEADLESS, program);
        if (c.data) {
            fs::create_directories(dir.file(c.data));
            for (const char* name : {"pic.dat", "font16.dat", "sprites.dat"})
                fs::copy_file(std::string(KETRALON_DATA_DIR) + "/" + name,
                              dir.file(std::string(c.data) + "/" + name));
        }
        ASSERT_EQ(::mkdir(dir.file("here").c_str(), 0755), 0);
        std::ofstream(dir.file("here/rec"), std::ios::binary) << KeyFive;
        HeadlessRun replay = runHeadlessWith(dir.file("here"), {"--replay", "rec"}, program);
        HeadlessRun script = runHeadlessWith(dir.file("here"), {"--script", "rec"}, program);
        if (c.data) {
            EXPECT_EQ(replay.exitCode, 0) << replay.err;
            EXPECT_EQ(replay.out.rfind(Farewell, 0), 0u) << replay.out;
        } else {
            EXPECT_EQ(replay.exitCode, 2);
            EXPECT_EQ(replay.err, NoFont);
        }
        EXPECT_EQ(script.exitCode, 2) << "a script plays in the current folder";
        EXPECT_EQ(script.err, NoFont);
    }
}

// A --save-dir that already holds a save file, whatever it is, would have it replaced by the recording's
// start and result (the player's own table, say): refused, naming them, with nothing touched.
TEST(ReplaySaveDir, AFolderThatHoldsSaveFilesIsRefused) {
    static const struct {
        const char* what;
        std::vector<const char*> files;
        const char* link;  // highscor.dat as a dangling link to this
        const char* named;
    } cases[] = {
        {"the table", {"highscor.dat"}, nullptr, "highscor.dat"},
        {"the settings", {"ketralon.dat"}, nullptr, "ketralon.dat"},
        {"both", {"highscor.dat", "ketralon.dat"}, nullptr, "highscor.dat and ketralon.dat"},
        {"a dangling link as the table", {}, "gone/table", "highscor.dat"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.copyDataFiles();
        std::ofstream(dir.file("rec"), std::ios::binary) << KeyFive;
        ASSERT_EQ(::mkdir(dir.file("mine").c_str(), 0755), 0);
        for (const char* name : c.files)
            dir.write(std::string("mine/") + name, {9, 0, 4});
        if (c.link) {
            ASSERT_EQ(::symlink(c.link, dir.file("mine/highscor.dat").c_str()), 0);
        }
        HeadlessRun run = runHeadlessWith(dir.path(), {"--replay", "rec", "--save-dir", "mine"});
        EXPECT_EQ(run.exitCode, ExitUsage);
        EXPECT_EQ(run.err, std::string("ketralon-headless: the save folder mine already holds ") + c.named +
                               ", which the replay would replace: give it a folder without the game's save "
                               "files\n");
        EXPECT_EQ(run.out, "");
        for (const char* name : c.files)
            EXPECT_EQ(dir.read(std::string("mine/") + name), (std::vector<uint8_t>{9, 0, 4})) << name;
        if (c.link) {
            EXPECT_TRUE(fs::is_symlink(dir.file("mine/highscor.dat")));
        }
        const auto entries =
            std::distance(fs::directory_iterator(dir.file("mine")), fs::directory_iterator());
        EXPECT_EQ(static_cast<size_t>(entries), c.files.size() + (c.link ? 1 : 0)) << "a file was added";
    }
    // The player's other files are no save files: the replay plays there, and leaves them.
    TempDir dir;
    dir.copyDataFiles();
    std::ofstream(dir.file("rec"), std::ios::binary) << KeyFive;
    ASSERT_EQ(::mkdir(dir.file("mine").c_str(), 0755), 0);
    dir.write("mine/notes.txt", {'m', 'e'});
    HeadlessRun run = runHeadlessWith(dir.path(), {"--replay", "rec", "--save-dir", "mine"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.read("mine/ketralon.dat"), (std::vector<uint8_t>{7, 0}));
    EXPECT_EQ(dir.read("mine/notes.txt"), (std::vector<uint8_t>{'m', 'e'}));
}

}  // namespace
