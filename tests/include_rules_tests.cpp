// include_rules_tests.cpp -- the layers of src/ by their #include lines: none reaches above itself, no host
// into another, and no two units of the machine layer include each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::set<std::string> GameFolders = {"shell", "display", "text", "input", "game", "scores"};

std::string firstFolder(const std::string& path) {
    return path.substr(0, path.find('/'));
}

// The host a path under hosts/ belongs to ("common", "sdl", ...), or "" for none.
std::string hostOf(const std::string& path) {
    if (path.rfind("hosts/", 0) != 0) return "";
    const std::string rest = path.substr(6);
    return rest.substr(0, rest.find('/'));
}

bool inGame(const std::string& path) {
    return GameFolders.count(firstFolder(path)) != 0;
}

// Whether `file` (a path under src/) may include `header` (as written in its #include "...").
bool allowed(const std::string& file, const std::string& header) {
    const std::string top = firstFolder(file);
    const bool toMachine = firstFolder(header) == "machine";
    if (top == "machine") return toMachine;
    if (GameFolders.count(top)) {
        static const std::set<std::string> seams = {"machine/machine.h", "machine/runtime.h",
                                                    "machine/work_count.h"};
        return inGame(header) || seams.count(header) != 0;
    }
    if (top == "port") return toMachine || inGame(header) || firstFolder(header) == "port";
    // The board verifies recordings by running the headless program: the port's files, never a host's code.
    if (top == "board")
        return toMachine || firstFolder(header) == "port" || firstFolder(header) == "board" ||
               firstFolder(header) == "site";
    // The site's serving rules know nothing of the game or the board that serves by them.
    if (top == "site") return firstFolder(header) == "site";
    const std::string host = hostOf(file);
    if (host == "common") return toMachine || hostOf(header) == "common";
    if (!host.empty()) {
        // The page's test probes read the game's state: the one file of a host that may.
        if (file == "hosts/web/web_probes.cpp" && inGame(header)) return true;
        return toMachine || firstFolder(header) == "port" || hostOf(header) == "common" ||
               hostOf(header) == host || header == "shell/program.h";
    }
    return false;  // a folder of src/ no rule names
}

struct Case {
    const char* file;
    const char* header;
    bool allowed;
};

// Each layer's edges, inside and just over its line.
const Case Cases[] = {
    {"machine/pc/pc.cpp", "machine/os/posix_files.h", true},
    {"machine/pc/pc.cpp", "port/trace.h", false},
    {"machine/runtime.cpp", "shell/program.h", false},
    {"game/player.cpp", "machine/machine.h", true},
    {"game/player.cpp", "display/sprites.h", true},
    {"game/player.cpp", "machine/host.h", false},
    {"scores/game_over.cpp", "port/version.h", false},
    {"hosts/common/present.cpp", "machine/host.h", true},
    {"hosts/common/present.cpp", "port/trace.h", false},
    {"hosts/common/present.cpp", "game/world.h", false},
    {"port/trace.cpp", "game/world.h", true},
    {"port/trace.cpp", "hosts/common/present.h", false},
    {"hosts/sdl/session.cpp", "port/session/recorder.h", true},
    {"hosts/sdl/session.cpp", "shell/program.h", true},
    {"hosts/sdl/session.cpp", "shell/settings.h", false},
    {"hosts/sdl/session.cpp", "hosts/headless/headless.h", false},
    {"hosts/web/web_machine.cpp", "game/world.h", false},
    {"hosts/web/web_probes.cpp", "game/world.h", true},
    {"hosts/web/web_probes.cpp", "hosts/sdl/session.h", false},
    {"board/board_main.cpp", "port/version.h", true},
    {"board/board_main.cpp", "board/board_server.h", true},
    {"board/verifier.cpp", "hosts/headless/headless.h", false},
    {"board/verifier.cpp", "game/world.h", false},
    {"board/board_server.cpp", "site/site_http.h", true},
    {"site/site_serving.cpp", "board/recording_check.h", false},
    {"site/site_main.cpp", "port/version.h", false},
    {"tools/anything.cpp", "machine/machine.h", false},
};

TEST(IncludeRules, EachLayerMayReachOnlyBelowItself) {
    for (const Case& c : Cases)
        EXPECT_EQ(allowed(c.file, c.header), c.allowed) << c.file << " including " << c.header;
}

struct Include {
    std::string file;  // under src/
    std::string header;
    int line;
};

// The header of a line `#include "header"` (spaces allowed around the #), "" for any other line.
std::string quotedInclude(const std::string& line) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return "";
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return "";
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || line[at] != '"') return "";
    const size_t end = line.find('"', at + 1);
    return end == std::string::npos ? "" : line.substr(at + 1, end - at - 1);
}

std::vector<Include> includesUnderSrc() {
    const fs::path src = fs::path(KETRALON_SOURCE_DIR) / "src";
    std::vector<Include> found;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string file = fs::relative(entry.path(), src).generic_string();
        std::ifstream in(entry.path());
        std::string text;
        for (int line = 1; std::getline(in, text); line++)
            if (std::string header = quotedInclude(text); !header.empty()) found.push_back({file, header, line});
    }
    return found;
}

TEST(IncludeRules, TheTreeKeepsThem) {
    const std::vector<Include> includes = includesUnderSrc();
    ASSERT_GT(includes.size(), 100u) << "the sources were not found under " << KETRALON_SOURCE_DIR;
    for (const Include& i : includes)
        EXPECT_TRUE(allowed(i.file, i.header)) << i.file << ":" << i.line << " includes " << i.header;
}

// A unit is a file pair (x.h and x.cpp); two units that include each other are one unit in two files. The
// game's own units call each other as the game was written (the menu quits through the program, which runs
// the menu); the rule is for the machine, the hosts and the port.
TEST(IncludeRules, NoTwoUnitsOutsideTheGameDependOnEachOther) {
    std::map<std::string, std::set<std::string>> uses;
    auto unit = [](const std::string& path) { return path.substr(0, path.rfind('.')); };
    for (const Include& i : includesUnderSrc())
        if (!inGame(i.file) && unit(i.file) != unit(i.header)) uses[unit(i.file)].insert(unit(i.header));
    // Every cycle passes through some unit that reaches itself: a search from each finds it.
    for (const auto& [start, direct] : uses) {
        std::set<std::string> seen;
        std::vector<std::string> stack(direct.begin(), direct.end());
        while (!stack.empty()) {
            std::string u = stack.back();
            stack.pop_back();
            if (u == start) {
                ADD_FAILURE() << start << " reaches itself through its includes";
                break;
            }
            if (!seen.insert(u).second) continue;
            if (auto next = uses.find(u); next != uses.end())
                stack.insert(stack.end(), next->second.begin(), next->second.end());
        }
    }
}

}  // namespace
