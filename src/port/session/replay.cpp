// replay.cpp -- reads a recording for --replay and makes, fills and removes the folder it plays in.
#include "port/session/replay.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/file.h>
#include <sys/syscall.h>
#else
#include <filesystem>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port/game_files.h"

namespace {

// The prefixes of the temporary folders the two programs make (ketralon-headless, the window).
constexpr const char* TemporaryPrefixes[] = {"ketralon-replay", "ketralon-watch"};

// The folder startReplayFolder made, "" when none is left; it lives to the very end, for the exit handler.
std::string& temporaryFolder() {
    static std::string* folder = new std::string();
    return *folder;
}

#ifndef _WIN32
// The same folder for the signal handler, which may touch nothing that allocates: its path and an open
// descriptor of it.
char signalPath[4096];
volatile sig_atomic_t folderFd = -1;
#endif
// In every temporary folder of ours: a file whose lock, held as long as the folder's process lives, tells
// a later start that the folder is in use. A folder without one is not ours to remove (a program that did
// not lock its folder may still be playing in it).
constexpr const char* LockName = ".lock";
int lockFd = -1;

std::string temporaryBase() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}

// Whether `name` is PREFIX.XXXXXX of one of ours: what mkdtemp makes of the pattern.
bool temporaryName(const std::string& name) {
    for (const char* prefix : TemporaryPrefixes) {
        const size_t n = std::strlen(prefix);
        if (name.size() != n + 7 || name.compare(0, n, prefix) != 0 || name[n] != '.') continue;
        bool letters = true;
        for (size_t i = n + 1; i < name.size(); i++) {
            const char c = name[i];
            letters = letters && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        }
        if (letters) return true;
    }
    return false;
}

#ifndef _WIN32
// Removes every entry but a folder from the open folder `fd`, by system calls alone (a signal handler calls
// it). Read again after each pass, since removing while reading may skip a name.
void emptyFolder(int fd) {
#if defined(__linux__)
    alignas(8) char buffer[4096];
    for (bool removed = true; removed;) {
        removed = false;
        if (::lseek(fd, 0, SEEK_SET) != 0) return;
        for (;;) {
            long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (long at = 0; at < got;) {
                // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name
                unsigned short length;
                std::memcpy(&length, buffer + at + 16, sizeof length);
                const char* name = buffer + at + 19;
                const bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
                if (!dots && ::unlinkat(fd, name, 0) == 0) removed = true;
                at += length;
            }
        }
    }
#else
    // No raw system call here (the page's machine), and no signal handler either: the C library's reading.
    for (bool removed = true; removed;) {
        removed = false;
        const int copy = ::dup(fd);
        if (copy < 0) return;
        DIR* dir = ::fdopendir(copy);
        if (!dir) {
            ::close(copy);
            return;
        }
        ::rewinddir(dir);
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            const bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
            if (!dots && ::unlinkat(fd, name, 0) == 0) removed = true;
        }
        ::closedir(dir);
    }
#endif
}

// The lock file in the open folder `dir`, locked without waiting (made first with `make`); -1 when it is
// not there or another process holds it. A lock file that was removed while it was being locked is none.
int takeLock(int dir, bool make) {
    int fd = ::openat(dir, LockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC | (make ? O_CREAT | O_EXCL : 0), 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_nlink == 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void removeOnSignal(int number) {
    const int fd = folderFd;
    if (fd >= 0) {
        emptyFolder(fd);
        ::rmdir(signalPath);
    }
    // Then the signal's own end, as without the handler.
    ::signal(number, SIG_DFL);
    ::raise(number);
}

// Removes the temporary folders of this user that no running replay holds.
void removeStaleFolders(const std::string& base) {
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!temporaryName(name)) continue;
        const std::string path = base + "/" + name;
        struct stat st, opened;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
            if (int lock = takeLock(fd, false); lock >= 0) {
                emptyFolder(fd);
                ::rmdir(path.c_str());
                ::close(lock);
            }
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// A fresh folder PREFIX.XXXXXX under `base`, locked for as long as this process lives; false when none can
// be made. One that a start sweeping stale folders took from under us before the lock is left to it.
bool makeTemporaryFolder(const std::string& base, const char* prefix) {
    for (int attempt = 0; attempt < 8; attempt++) {
        std::string pattern = base + "/" + prefix + ".XXXXXX";
        if (pattern.size() >= sizeof signalPath || !::mkdtemp(pattern.data())) return false;
        int dir = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int lock = dir >= 0 ? takeLock(dir, true) : -1;
        struct stat held, named;
        if (lock >= 0 && ::fstat(dir, &held) == 0 && held.st_nlink > 0 &&
            ::lstat(pattern.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            std::memcpy(signalPath, pattern.c_str(), pattern.size() + 1);
            folderFd = dir;
            lockFd = lock;
            temporaryFolder() = pattern;
            return true;
        }
        if (lock >= 0) ::close(lock);
        if (dir >= 0) ::close(dir);
    }
    return false;
}

#else
// Windows has no descriptors of folders to work through and no signals to clean up on: the folder is
// handled by its name, its .lock by the file layer's flock, and one a kill left is removed at a later start.
int takeLock(const std::string& dir, bool make) {
    const std::string path = dir + "/" + LockName;
    int fd = ::open(path.c_str(), O_RDWR | O_BINARY | O_CLOEXEC | (make ? O_CREAT | O_EXCL : 0), 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void removeFolder(const std::string& dir) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(dir), ignored);
}

void removeStaleFolders(const std::string& base) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(base), error)) {
        std::error_code ignored;
        // Our names are ASCII, and the path is the base as given with one of them.
        const std::string name = entry.path().filename().string();
        if (!temporaryName(name) || entry.is_symlink(ignored) || !entry.is_directory(ignored)) continue;
        const std::string path = base + "/" + name;
        if (int lock = takeLock(path, false); lock >= 0) {
            ::close(lock);
            removeFolder(path);
        }
    }
}

bool makeTemporaryFolder(const std::string& base, const char* prefix) {
    std::string pattern = base + "/" + prefix + ".XXXXXX";
    if (!::mkdtemp(pattern.data())) return false;
    lockFd = takeLock(pattern, true);
    if (lockFd < 0) {
        removeFolder(pattern);
        return false;
    }
    temporaryFolder() = pattern;
    return true;
}
#endif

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

// The save files already in a folder given for a replay, as "A" or "A and B"; "" for none. Anything by
// those names counts, a link or a pipe too: the replay would put its own in their place.
std::string saveFilesIn(const std::string& dir) {
    std::string found;
    for (const char* name : SaveFileNames) {
        struct stat st;
#ifdef _WIN32
        if (::stat((dir + "/" + name).c_str(), &st) != 0) continue;
#else
        if (::lstat((dir + "/" + name).c_str(), &st) != 0) continue;
#endif
        found += (found.empty() ? "" : " and ") + std::string(name);
    }
    return found;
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
        if (!makeTemporaryFolder(temporaryBase(), prefix)) {
            error = "cannot make a folder for the replay's files";
            return false;
        }
        static bool removedAtExit = false;
        if (!removedAtExit) removedAtExit = std::atexit(removeReplayFolder) == 0;
    } else if (std::string held = saveFilesIn(saveDir); !held.empty()) {
        error = "the save folder " + saveDir + " already holds " + held +
                ", which the replay would replace: give it a folder without the game's save files";
        return false;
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

void removeStaleReplayFolders() {
    removeStaleFolders(temporaryBase());
}

void removeReplayFolderOnSignals() {
#ifndef _WIN32
    struct sigaction action {
    }, before{};
    action.sa_handler = removeOnSignal;
    sigfillset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        // A signal the program was started to ignore (nohup) stays ignored.
        if (::sigaction(number, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(number, &action, nullptr);
#endif
}

void removeReplayFolder() {
    std::string& temporary = temporaryFolder();
    if (temporary.empty()) return;
#ifdef _WIN32
    ::close(lockFd);
    lockFd = -1;
    removeFolder(temporary);
#else
    // Whatever the game left there goes: its two files, or a save's temporary file; the lock last.
    const int fd = folderFd;
    folderFd = -1;
    emptyFolder(fd);
    ::rmdir(temporary.c_str());
    ::close(fd);
    ::close(lockFd);
    lockFd = -1;
#endif
    temporary.clear();
}
