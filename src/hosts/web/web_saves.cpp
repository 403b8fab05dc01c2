// web_saves.cpp -- the game's folder in the page, and the saves' locks the page answers across its tabs.
//
// The game runs in /save, a folder in memory that storage.js fills from the browser's storage before the
// game starts; the data files come with the page into /data. The saves' locks (host.h) are navigator.locks,
// one name per file: when the game takes a file's lock, the page takes the lock of that name and mode
// across the site's tabs and reloads the file from storage; when the handle that holds it is closed (for a
// save, the new file's, after its rename) the file goes to storage and the lock is let go once it is there.
// A file this tab keeps beside the saves (its recording) goes to storage with each save and when asked.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "hosts/web/web_machine.h"
#include "machine/host.h"
#include "machine/os/os_errors.h"

namespace {

constexpr const char* SaveFolder = "/save";

struct HeldLock {
    std::string path;
    bool exclusive;
};
std::vector<HeldLock> held;

bool keptDue = false;

// The path as storage names the file: in the game's folder, from the root.
std::string inSaveFolder(const char* path) {
    if (path[0] == '/') return path;
    std::string name = path;
    if (name.rfind("./", 0) == 0) name.erase(0, 2);
    return std::string(SaveFolder) + "/" + name;
}

bool sharedFile(const std::string& path) {
    return path.rfind(std::string(SaveFolder) + "/", 0) == 0 && path.find('/', 6) == std::string::npos;
}

}  // namespace

// clang-format off
// Fills /save from storage, every entry waited for (unless storage is off).
EM_ASYNC_JS(void, web_storage_load, (), { await ketralonStorage.load(); });
// The lock of `path` across tabs, then the file reloaded: 0 held, 1 not within waitMs, 2 too large, 3 no file.
EM_ASYNC_JS(int, web_storage_lock, (const char* path, int exclusive, int waitMs), {
    return await ketralonStorage.lock(UTF8ToString(path), exclusive !== 0, waitMs);
});
// Stores the file when it was saved under a lock held alone, then lets go of the lock.
EM_ASYNC_JS(void, web_storage_release, (const char* path, int exclusive), {
    await ketralonStorage.release(UTF8ToString(path), exclusive !== 0);
});
EM_JS(void, web_storage_keep, (const char* path, const char* name), {
    ketralonStorage.keep(UTF8ToString(path), UTF8ToString(name));
});
EM_ASYNC_JS(void, web_storage_store_kept, (), { await ketralonStorage.storeKept(); });
// Whether `fd` is open on the file `path` names now (Emscripten's fstat looks the descriptor's old path up
// again, which a rename has given to another file).
EM_JS(int, web_open_on, (int fd, const char* path), {
    try {
        const stream = FS.getStream(fd);
        return stream && stream.node === FS.lookupPath(UTF8ToString(path)).node ? 1 : 0;
    } catch (e) {
        return 0;
    }
});
// clang-format on

namespace {

void letGo(size_t i) {
    const HeldLock lock = held[i];
    held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
    web_storage_release(lock.path.c_str(), lock.exclusive ? 1 : 0);
}

}  // namespace

void loadSaves() {
    // Emscripten starts with a umask of 0777, which would leave every file the game saves unwritable.
    ::umask(022);
    web_storage_load();
    ::chdir(SaveFolder);
}

void keepWithSaves(const char* path) {
    const char* name = path;
    for (const char* c = path; *c; c++)
        if (*c == '/') name = c + 1;
    web_storage_keep(path, name);
}

void storeKeptSoon() {
    keptDue = true;
}

void saveChores() {
    // At a wait or a poll point no file of the game's is open: a lock still held has no handle to end it.
    while (!held.empty())
        letGo(held.size() - 1);
    if (keptDue) {
        keptDue = false;
        web_storage_store_kept();
    }
}

namespace backend {

uint16_t lockFile(const char* name, bool exclusive, uint32_t waitMs) {
    const std::string path = inSaveFolder(name);
    if (!sharedFile(path)) return 0;
    for (size_t i = 0; i < held.size(); i++) {
        if (held[i].path != path) continue;
        if (held[i].exclusive || !exclusive) return 0;
        letGo(i);
        break;
    }
    switch (web_storage_lock(path.c_str(), exclusive ? 1 : 0, static_cast<int>(waitMs))) {
        case 0:
            held.push_back({path, exclusive});
            return 0;
        case 1:
            return linuxErrorNumber(EWOULDBLOCK);
        case 2:
            return linuxErrorNumber(EFBIG);
        default:
            return linuxErrorNumber(EIO);
    }
}

void closingFile(int fd) {
    for (size_t i = 0; i < held.size(); i++)
        if (web_open_on(fd, held[i].path.c_str())) {
            letGo(i);
            return;
        }
}

}  // namespace backend
