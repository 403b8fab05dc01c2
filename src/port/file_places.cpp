// file_places.cpp -- chooses the data and save folders at start-up and hands them to the file layer.
#include "port/file_places.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "port/windows_places.h"

namespace {

bool holdsData(const std::string& dir) {
    struct stat st;
    std::string probe = (dir.empty() ? std::string(".") : dir) + "/" + DataFileNames[0];
    return ::stat(probe.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string parentOf(const std::string& path) {
#ifdef _WIN32
    size_t slash = path.find_last_of("/\\");
#else
    size_t slash = path.find_last_of('/');
#endif
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string join(const std::string& dir, const char* name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// $XDG_DATA_HOME/ketralon, with ~/.local/share when the variable is unset, empty or not absolute (as the
// XDG base directory rules say); "" when neither gives an absolute folder.
std::string userSaveDir(const PlaceInputs& in) {
#ifdef _WIN32
    // Windows: the roaming application data folder, %APPDATA%\ketralon (placeInputsFromProcess puts it here).
    if (windowsAbsolute(in.xdgDataHome)) return in.xdgDataHome + "\\ketralon";
#endif
    if (!in.xdgDataHome.empty() && in.xdgDataHome[0] == '/') return join(in.xdgDataHome, "ketralon");
    if (!in.home.empty() && in.home[0] == '/') return join(in.home, ".local/share/ketralon");
    return "";
}

}  // namespace

Places choosePlaces(const PlaceInputs& in) {
    Places p;
    bool here = false;
    if (!in.dataDirOption.empty()) {
        p.dataDir = in.dataDirOption;
        p.looked.push_back(in.dataDirOption);
        p.dataFound = holdsData(p.dataDir);
        here = holdsData("");
    } else {
        p.looked.push_back("the current folder");
        here = holdsData("");
        p.dataFound = here;
        if (!here) {
            std::vector<std::string> candidates;
            if (!in.executableDir.empty()) {
                candidates.push_back(join(parentOf(in.executableDir), "share/ketralon"));
                candidates.push_back(join(in.executableDir, "data"));
            }
            for (const std::string& dir : candidates) {
                p.looked.push_back(dir);
                if (holdsData(dir)) {
                    p.dataDir = dir;
                    p.dataFound = true;
                    break;
                }
            }
            if (!p.dataFound && !candidates.empty()) p.dataDir = candidates.front();
        }
    }
    if (!in.saveDirOption.empty()) {
        p.saveDir = in.saveDirOption;
    } else if (!here) {
        p.saveDir = userSaveDir(in);  // no home at all: the current folder, as the original
    }
    return p;
}

PlaceInputs placeInputsFromProcess(const std::string& dataDirOption, const std::string& saveDirOption) {
    PlaceInputs in;
    in.dataDirOption = dataDirOption;
    in.saveDirOption = saveDirOption;
#ifdef _WIN32
    // The zip's layout: the data folder beside the .exe; the saves in the user's application data.
    in.executableDir = windowsProgramFolder();
    in.xdgDataHome = windowsAppDataFolder();
#else
    char exe[4096];
    ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length > 0) {
        exe[length] = '\0';
        in.executableDir = parentOf(exe);
    }
    if (const char* v = std::getenv("XDG_DATA_HOME")) in.xdgDataHome = v;
    if (const char* v = std::getenv("HOME")) in.home = v;
#endif
    return in;
}

std::string missingDataLine(const Places& places) {
    std::string line = "ketralon: the data files (pic.dat, font16.dat, sprites.dat) are not in ";
    for (size_t i = 0; i < places.looked.size(); i++) {
        if (i > 0) line += i + 1 == places.looked.size() ? " nor in " : ", ";
        line += places.looked[i];
    }
    line +=
        "; make them with scripts/play.sh (the build puts them in build/default/data), install the game "
        "(cmake --install, or its package), or name their folder with --data-dir";
    return line;
}

std::vector<std::string> gameFilePaths(const Places& places) {
    std::vector<std::string> paths;
    for (const char* name : DataFileNames)
        paths.push_back(join(places.dataDir, name));
    for (const char* name : SaveFileNames)
        paths.push_back(join(places.saveDir, name));
    return paths;
}

void applyPlaces(const Places& places, pc::Config& config) {
    config.filePlaces.clear();
    if (!places.dataDir.empty() || !places.dataFound)
        for (const char* name : DataFileNames)
            config.filePlaces.push_back(FilePlace{name, join(places.dataDir, name), true});
    if (!places.saveDir.empty())
        for (const char* name : SaveFileNames)
            config.filePlaces.push_back(FilePlace{name, join(places.saveDir, name), false});
    config.missingDataLine = places.dataFound ? "" : missingDataLine(places);
}
