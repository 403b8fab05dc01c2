// web_saves.cpp -- the game's folder in the page: the data files beside the saves the browser's storage
// keeps.
//
// The game runs in /save, an IndexedDB folder (Emscripten's IDBFS): highscor.dat and ketralon.dat are
// there on every visit. The data files come with the page into /data and are opened there. A save
// the game finished (found at the next wait or poll point by its new inode) goes to storage under the
// page's lock "ketralon-saves", which every tab of the site takes: storage is read again, the high-score
// result is placed into the table as it is now (save_merge.h), written, and the lock is let go only when
// the storage has it. A file this tab keeps beside the saves (its recording) is copied in with each store.
#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "port/save_merge.h"
#include "hosts/web/web_machine.h"

namespace {

constexpr const char* SaveFolder = "/save";

struct SaveFile {
    const char* name;
    bool merged;                      // placed into the stored table, not written over it
    std::optional<FileBytes> stored;  // as the storage held it when this tab last read or wrote it
    ino_t inode = 0;
    off_t size = -1;
    long long mtime = 0;
};

SaveFile saves[] = {{"highscor.dat", true, {}}, {"ketralon.dat", false, {}}};

std::vector<const char*> keptPaths;  // the files kept beside the saves, under their own names
bool keptDue = false;

std::optional<FileBytes> readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return std::nullopt;
    FileBytes bytes;
    uint8_t buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::close(fd);
    return bytes;
}

bool writeFile(const std::string& path, const FileBytes& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && ok;
}

std::string savePath(const char* name) {
    return std::string(SaveFolder) + "/" + name;
}

// Remembers the file as it is now, so that only a later change counts as a save.
void noteState(SaveFile& f) {
    struct stat st;
    if (::stat(savePath(f.name).c_str(), &st) == 0) {
        f.inode = st.st_ino;
        f.size = st.st_size;
        f.mtime = static_cast<long long>(st.st_mtime);
    } else {
        f.inode = 0;
        f.size = -1;
        f.mtime = 0;
    }
}

bool changed(const SaveFile& f) {
    struct stat st;
    if (::stat(savePath(f.name).c_str(), &st) != 0) return f.size != -1;
    return st.st_ino != f.inode || st.st_size != f.size || static_cast<long long>(st.st_mtime) != f.mtime;
}

}  // namespace

// clang-format off
// Mounts /save and fills it from storage.
EM_ASYNC_JS(void, web_storage_mount, (), { await Module.ketralon.mountSaves(); });
// Takes the saves' lock (held until web_storage_store_and_release) and reads storage again into /save.
EM_ASYNC_JS(void, web_storage_lock_and_reload, (), { await Module.ketralon.lockAndReload(); });
// Writes /save to storage, waits until it is there, and lets go of the lock.
EM_ASYNC_JS(void, web_storage_store_and_release, (), { await Module.ketralon.storeAndRelease(); });
// clang-format on

void loadSaves() {
    // Emscripten starts with a umask of 0777, which would leave every file the game saves unwritable.
    ::umask(022);
    web_storage_mount();
    ::chdir(SaveFolder);
    for (SaveFile& f : saves) {
        f.stored = readFile(savePath(f.name));
        noteState(f);
    }
}

void keepWithSaves(const char* path) {
    keptPaths.push_back(path);
}

void storeKeptSoon() {
    keptDue = !keptPaths.empty();
}

void syncChangedSaves() {
    bool any = keptDue;
    for (const SaveFile& f : saves)
        any = any || changed(f);
    if (!any) return;
    std::optional<FileBytes> ours[2];
    for (size_t i = 0; i < 2; i++)
        if (changed(saves[i])) ours[i] = readFile(savePath(saves[i].name));
    web_storage_lock_and_reload();
    for (size_t i = 0; i < 2; i++) {
        SaveFile& f = saves[i];
        std::optional<FileBytes> theirs = readFile(savePath(f.name));
        if (ours[i]) {
            FileBytes keep = f.merged ? mergeHighScores(f.stored, *ours[i], theirs) : *ours[i];
            if (keep != theirs) writeFile(savePath(f.name), keep);
            f.stored = keep;
        } else {
            f.stored = theirs;
        }
    }
    // After the reload, which may have brought another tab's copy: this tab's is the newer.
    for (const char* keptPath : keptPaths) {
        const char* slash = std::strrchr(keptPath, '/');
        if (std::optional<FileBytes> kept = readFile(keptPath))
            writeFile(savePath(slash ? slash + 1 : keptPath), *kept);
    }
    keptDue = false;
    web_storage_store_and_release();
    for (SaveFile& f : saves)
        noteState(f);
}
