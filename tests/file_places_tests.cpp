// file_places_tests.cpp -- where the game's files are looked for and kept, and what it says when none are.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "port/file_places.h"
#include "shell/program.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

void makeDataFolder(const std::string& dir) {
    fs::create_directories(dir);
    std::ofstream(dir + "/pic.dat") << "x";
}

struct PlaceCase {
    const char* what;
    bool dataHere;           // the current folder holds pic.dat
    const char* dataFolder;  // relative to the test folder: which candidate holds data ("" none)
    const char* dataOption;  // --data-dir, relative to the test folder
    const char* saveOption;  // --save-dir, absolute
    const char* xdg;         // $XDG_DATA_HOME
    const char* wantData;    // relative to the test folder, "" for the current folder
    const char* wantSave;    // absolute, "" for the current folder
    bool wantFound;
};

// The test folder is the current folder; the program stands in <test>/prefix/games.
const PlaceCase PlaceCases[] = {
    {"a data folder is used for everything", true, "", "", "", "/x", "", "", true},
    {"the install's share folder, saves per user", false, "prefix/share/ketralon", "", "", "/x",
     "prefix/share/ketralon", "/x/ketralon", true},
    {"the build's data folder beside the program", false, "prefix/games/data", "", "", "/x",
     "prefix/games/data", "/x/ketralon", true},
    {"a relative XDG_DATA_HOME is ignored", false, "prefix/share/ketralon", "", "", "rel",
     "prefix/share/ketralon", "/h/.local/share/ketralon", true},
    {"--save-dir wins over a data folder", true, "", "", "/s", "/x", "", "/s", true},
    {"--data-dir with a data folder here", true, "mine", "mine", "", "/x", "mine", "", true},
    {"--data-dir elsewhere", false, "mine", "mine", "", "/x", "mine", "/x/ketralon", true},
    {"--data-dir without data", false, "prefix/share/ketralon", "mine", "", "/x", "mine", "/x/ketralon",
     false},
    {"no data anywhere", false, "", "", "", "/x", "prefix/share/ketralon", "/x/ketralon", false},
};

TEST(FilePlaces, ChoiceTable) {
    for (const PlaceCase& c : PlaceCases) {
        TempDir dir;
        if (c.dataHere) makeDataFolder(dir.path());
        fs::create_directories(dir.path() + "/prefix/games");
        if (*c.dataFolder) makeDataFolder(dir.file(c.dataFolder));
        PlaceInputs in;
        in.dataDirOption = *c.dataOption ? dir.file(c.dataOption) : "";
        in.saveDirOption = c.saveOption;
        in.executableDir = dir.file("prefix/games");
        in.xdgDataHome = c.xdg;
        in.home = "/h";
        Places p = choosePlaces(in);
        std::string wantData = *c.wantData ? dir.file(c.wantData) : "";
        EXPECT_EQ(p.dataDir, wantData) << c.what;
        EXPECT_EQ(p.saveDir, c.wantSave) << c.what;
        EXPECT_EQ(p.dataFound, c.wantFound) << c.what;
    }
}

TEST(FilePlaces, NoDataNamesEveryPlaceLookedInAndHowToGetThem) {
    TempDir dir;
    fs::create_directories(dir.path() + "/prefix/games");
    PlaceInputs in;
    in.executableDir = dir.file("prefix/games");
    in.home = "/h";
    Places p = choosePlaces(in);
    ASSERT_FALSE(p.dataFound);
    std::string line = missingDataLine(p);
    for (const std::string& place :
         {std::string("the current folder"), dir.file("prefix/share/ketralon"), dir.file("prefix/games/data"),
          std::string("scripts/play.sh"), std::string("cmake --install"), std::string("--data-dir")})
        EXPECT_NE(line.find(place), std::string::npos) << place << " in: " << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

// The same round played the original's way (in the data folder) and from an empty folder with the data and
// save folders named: the save files come out byte for byte alike, in the save folder, and the current
// folder and the data folder get nothing.
TEST(FilePlaces, HeadlessDataAndSaveFoldersKeepTheFilesBytes) {
    const std::string round =
        "7000 tap 4\n+300 tap 1\n+1000 press space\n16000 release space\n17000 type pilot\\n\n"
        "23000 tap 2\n+2000 tap esc\n+2000 tap 5\n";
    TempDir original;
    original.copyDataFiles();
    HeadlessRun there = runHeadless(original.path(), round, {"--seed", "7"});
    ASSERT_EQ(there.exitCode, 0) << there.err;

    TempDir placed;
    fs::create_directories(placed.file("data"));
    fs::create_directories(placed.file("cwd"));
    for (const char* name : DataFileNames)
        fs::copy_file(original.file(name), placed.file(std::string("data/") + name));
    const std::string save = placed.file("home/.local/share/ketralon");
    HeadlessRun run = runHeadless(placed.file("cwd"), round,
                                  {"--seed", "7", "--data-dir", placed.file("data"), "--save-dir", save});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, there.out);
    for (const char* name : SaveFileNames) {
        EXPECT_EQ(placed.read(std::string("home/.local/share/ketralon/") + name), original.read(name))
            << name;
        EXPECT_FALSE(placed.exists(std::string("data/") + name)) << name;
    }
    for (const auto& entry : fs::directory_iterator(placed.file("cwd")))
        EXPECT_NE(entry.path().extension(), ".dat") << entry.path();
    // A per-user data folder is its user's alone, and so is every folder made on the way to it.
    for (const char* made : {"home", "home/.local", "home/.local/share", "home/.local/share/ketralon"}) {
        struct stat st {};
        ASSERT_EQ(::stat(placed.file(made).c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
}

// Without the data files the window game ends as the game does on a data file it cannot open, with the
// run-time error and its number, and then says in one line where it looked and how to get them; the
// program is copied to a folder of its own so that no data folder stands beside it.
TEST(FilePlaces, WindowGameWithoutDataSaysWhereItLooked) {
    if (std::string(KETRALON_WINDOW_GAME).empty()) GTEST_SKIP() << "built without the window game";
    TempDir dir;
    fs::create_directories(dir.file("games"));
    fs::create_directories(dir.file("run"));
    fs::copy_file(KETRALON_WINDOW_GAME, dir.file("games/ketralon"));
    std::string command =
        "cd '" + dir.file("run") + "' && env -i PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy HOME='" +
        dir.path() + "' XDG_CONFIG_HOME='" + dir.file("config") + "' XDG_DATA_HOME='" + dir.file("share") +
        "' '" + dir.file("games/ketralon") + "' >'" + dir.file("out") + "' 2>'" + dir.file("err") + "'";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), ENOENT);
    std::string err = readTextFile(dir.file("err"));
    EXPECT_EQ(err,
              "Run-time error 2: no such file or directory (font16.dat)\n"
              "ketralon: the data files (pic.dat, font16.dat, sprites.dat) are not in the current folder, " +
                  dir.file("share/ketralon") + " nor in " + dir.file("games/data") +
                  "; make them with scripts/play.sh (the build puts them in build/default/data), install "
                  "the game (cmake --install, or its package), or name their folder with --data-dir\n");
    EXPECT_FALSE(fs::exists(dir.file("share"))) << "nothing was saved";
}

// A failure that comes before the first data file keeps its own message.
TEST(FilePlaces, AnEarlierFailureKeepsItsMessage) {
    TempDir dir;
    freshMachine();
    Places places;
    places.dataDir = dir.file("nothing");
    places.dataFound = false;
    places.looked = {"nowhere"};
    pc::Config config;
    config.videoBios = VideoBiosMode::Absent;
    applyPlaces(places, config);
    pc::reset(config);
    testing::internal::CaptureStderr();
    int code = exitCodeOf([] { programMain(); });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err, "Error :VESA not found.\n");
}

}  // namespace
