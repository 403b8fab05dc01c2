// replay.cpp -- reads a recording for --replay and makes, fills and removes the folder it plays in.
#include "port/session/replay.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// The folder startReplayFolder made, "" when none is left; it lives to the very end, for the exit handler.
std::string& temporaryFolder() {
    static std::string* folder = new std::string();
    return *folder;
}

std::string temporaryBase() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}

// The starting files in `dir`: written as the header gives them, or removed where absent.
bool placeStartingFiles(const std::string& dir, const ScriptHeader& header) {
    for (const auto& file : header.startFiles) {
        std::string path = dir + "/" + file.name;
        if (!file.present) {
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
            continue;
        }
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) return false;
        bool written = std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) == file.bytes.size();
        if (std::fclose(out) != 0 || !written) return false;
    }
    return true;
}

}  // namespace

std::string inRecording(const std::string& path, const std::string& message) {
    const std::string prefix = "script ";
    return path + " " + (message.rfind(prefix, 0) == 0 ? message.substr(prefix.size()) : message);
}

bool readRecording(const std::string& path, std::vector<ScriptEvent>& events, ScriptHeader& header,
                   std::string& error) {
    std::string text, why;
    if (!readScriptText(path, text, error)) return false;
    if (!parseScript(text, events, why, header)) {
        error = inRecording(path, why);
        return false;
    }
    if (!header.recording) {
        error = path + " line 1: not a recording";
        return false;
    }
    if (!header.startError.empty()) {
        error = inRecording(path, header.startError);
        return false;
    }
    return true;
}

bool startReplayFolder(const std::string& saveDir, const char* prefix, const ScriptHeader& header,
                       std::string& folder, std::string& error) {
    removeReplayFolder();
    if (saveDir.empty()) {
        std::string pattern = temporaryBase() + "/" + prefix + ".XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            error = "cannot make a folder for the replay's files";
            return false;
        }
        static bool removedAtExit = false;
        if (!removedAtExit) removedAtExit = std::atexit(removeReplayFolder) == 0;
        temporaryFolder() = pattern;
    } else if (::mkdir(saveDir.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot make the save folder " + saveDir;
        return false;
    }
    folder = saveDir.empty() ? temporaryFolder() : saveDir;
    if (!placeStartingFiles(folder, header)) {
        error = "cannot write the starting files into " + folder;
        removeReplayFolder();
        return false;
    }
    return true;
}

void removeReplayFolder() {
    const std::string& temporary = temporaryFolder();
    if (temporary.empty()) return;
    // Whatever the game left there goes: its two files, or a save's temporary file.
    if (DIR* dir = ::opendir(temporary.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (std::string name = entry->d_name; name != "." && name != "..")
                ::unlink((temporary + "/" + name).c_str());
        ::closedir(dir);
    }
    ::rmdir(temporary.c_str());
    temporaryFolder().clear();
}
