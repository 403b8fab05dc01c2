// dos_files.cpp -- the DOS file service (functions 3Ch..42h and the rest): names to paths, handles, faults.
//
// A handle is the system's file descriptor, and only one this service opened and has not closed is a
// handle; every other is EBADF. A name the game opens is looked up in the file places of the
// configuration (the data files, the saves) and otherwise opened as given, in the current folder. The
// system's side of every call (opening without blocking, locks, links, temporary files) is
// machine/os/posix_files; the faults the tests arm (pc_testing.cpp) fire here before the system is asked.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "machine/host.h"
#include "machine/os/make_folders.h"
#include "machine/os/os_errors.h"
#include "machine/os/posix_files.h"
#include "machine/pc/pc_state.h"
#include "machine/work_count.h"

using pc::Fault;
using pc::faultFires;
using pc::machine;

namespace {

void forgetFile(int fd) {
    auto& files = machine().openFiles;
    for (size_t i = 0; i < files.size(); i++)
        if (files[i] == fd) {
            files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

bool knownFile(FileHandle handle) {
    for (int fd : machine().openFiles)
        if (fd == handle) return true;
    return false;
}

const FilePlace* placeOf(const char* name) {
    for (const FilePlace& place : machine().config.filePlaces)
        if (place.name == name) return &place;
    return nullptr;
}

// The path a name is opened at: its place, or the name itself in the current folder.
const char* placed(const char* name) {
    const FilePlace* place = placeOf(name);
    return place ? place->path.c_str() : name;
}
std::string placedPath(const char* name) {
    return placed(name);
}

// Before a save file is first written: its folder, private to its user as a per-user data folder is. 0, or
// why it cannot be made (a folder above it the user may not write is the folder refusing the file).
uint16_t makeSaveFolder(const char* name) {
    const FilePlace* place = placeOf(name);
    if (!place || place->data) return 0;
    const size_t slash = place->path.rfind('/');
    if (slash == std::string::npos || slash == 0 || makeFolders(place->path.substr(0, slash), 0700)) return 0;
    return errno == 0 ? 5 : linuxErrorNumber(errno);
}

// A data file missing where it was looked for, when no place holds the data files: the game ends on it as
// it always does, and the end of the program then says where the files were looked for.
void checkDataMissing(const char* name) {
    const FilePlace* place = placeOf(name);
    if (place && place->data && !machine().config.missingDataLine.empty()) machine().dataMissing = true;
}

}  // namespace

namespace pc {

void closeAllFiles() {
    Pc& m = machine();
    for (int fd : m.openFiles)
        os::closeFile(fd);
    m.openFiles.clear();
}

}  // namespace pc

uint16_t fileOpen(const char* name, FileAccess access, FileHandle& handle) {
    Fault fault;
    if (faultFires(pc::FileOperation::Open, fault)) return fault.error;
    int fd;
    if (uint16_t error = os::openExisting(placed(name), access, fd)) {
        if (error == linuxErrorNumber(ENOENT)) checkDataMissing(name);
        return error;
    }
    machine().openFiles.push_back(fd);
    handle = static_cast<FileHandle>(fd);
    return 0;
}

uint16_t fileOpenLocked(const char* name, FileAccess access, FileLock lock, FileHandle& handle) {
    Fault fault;
    if (faultFires(pc::FileOperation::Open, fault)) return fault.error;
    const std::string path = placedPath(name);
    uint32_t waitMs = lock == FileLock::ExclusiveIfFree ? 0 : machine().config.lockWaitMs;
    // The host's lock of the name first (the page's across its tabs, which brings the file as they left it).
    if (uint16_t error = backend::lockFile(path.c_str(), lock != FileLock::Shared, waitMs)) return error;
    for (;;) {
        int fd;
        if (uint16_t error = os::openExisting(path, access, fd)) return error;
        uint16_t error = os::lockChecked(fd, path, lock != FileLock::Shared, waitMs);
        if (error == 0) {
            machine().openFiles.push_back(fd);
            handle = static_cast<FileHandle>(fd);
            return 0;
        }
        os::closeFile(fd);
        // The name was given to another file while this one was locked: lock that one instead.
        if (error != linuxErrorNumber(ESTALE)) return error;
    }
}

uint16_t fileLockAbsent(const char* name, FileHandle& handle) {
    handle = -1;
    // The host's lock of the name first (the page's across its tabs, which brings a file another tab made).
    if (uint16_t error = backend::lockFile(placedPath(name).c_str(), true, machine().config.lockWaitMs))
        return error;
    // The folder first, where it is the save folder not made yet: there is then a folder to lock. One that
    // cannot be made is left to the save's create, which reports it.
    makeSaveFolder(name);
    int fd;
    uint16_t error = os::lockFolder(placedPath(name), machine().config.lockWaitMs, fd);
    if (error == linuxErrorNumber(EWOULDBLOCK)) return error;
    if (error != 0) return 0;
    machine().openFiles.push_back(fd);
    handle = static_cast<FileHandle>(fd);
    return 0;
}

uint16_t fileCreate(const char* name, FileHandle& handle) {
    Fault fault;
    if (faultFires(pc::FileOperation::Create, fault)) return fault.error;
    if (uint16_t error = makeSaveFolder(name)) return error;
    int fd;
    if (uint16_t error = os::createEmpty(placedPath(name), fd)) return error;
    machine().openFiles.push_back(fd);
    handle = static_cast<FileHandle>(fd);
    return 0;
}

uint16_t fileRead(FileHandle handle, void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    countWork(WorkFileCalls, 1);
    countWork(WorkFileBytes, count);  // as asked: a read at the end of the file costs its call all the same
    Fault fault;
    if (faultFires(pc::FileOperation::Read, fault)) return fault.error;
    if (!knownFile(handle)) return linuxErrorNumber(EBADF);
    return os::readFully(handle, buffer, count, done);
}

uint16_t fileWrite(FileHandle handle, const void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    countWork(WorkFileCalls, 1);
    countWork(WorkFileBytes, count);
    Fault fault;
    uint16_t limit = count;
    if (faultFires(pc::FileOperation::Write, fault)) {
        if (fault.shortCount < 0) return fault.error;
        limit = static_cast<uint16_t>(std::min<int32_t>(fault.shortCount, count));
    }
    if (!knownFile(handle)) return linuxErrorNumber(EBADF);
    return os::writeFully(handle, buffer, limit, done);
}

uint16_t fileSeek(FileHandle handle, int32_t position) {
    if (!knownFile(handle)) return linuxErrorNumber(EBADF);
    if (position < 0) return linuxErrorNumber(EINVAL);
    return os::seekTo(handle, position);
}

uint16_t filePosition(FileHandle handle, int32_t& position) {
    if (!knownFile(handle)) return linuxErrorNumber(EBADF);
    return os::positionOf(handle, position);
}

uint16_t fileSize(FileHandle handle, int32_t& size) {
    if (!knownFile(handle)) return linuxErrorNumber(EBADF);
    return os::sizeOf(handle, size);
}

uint16_t fileFlush(FileHandle handle) {
    Fault fault;
    if (faultFires(pc::FileOperation::Flush, fault)) return fault.error;
    if (!knownFile(handle)) return linuxErrorNumber(EBADF);
    return os::flushToDisk(handle);
}

uint16_t fileClose(FileHandle handle) {
    if (!knownFile(handle)) return linuxErrorNumber(EBADF);
    forgetFile(handle);
    backend::closingFile(handle);
    return os::closeFile(handle);
}

uint16_t fileTruncate(FileHandle handle) {
    if (!knownFile(handle)) return linuxErrorNumber(EBADF);
    return os::emptyFile(handle);
}

bool fileMissing(const char* name) {
    return os::isMissing(placedPath(name));
}

uint16_t fileFinalName(const char* name, char (&finalName)[256]) {
    std::string path = placedPath(name);
    std::string final;
    if (uint16_t error = os::finalPath(path, final)) return error;
    // Not a link: the name stays the game's own.
    const std::string& result = final == path ? std::string(name) : final;
    if (result.size() >= sizeof finalName) return linuxErrorNumber(ENAMETOOLONG);
    std::memcpy(finalName, result.c_str(), result.size() + 1);
    return 0;
}

void fileFolderName(const char* name, char (&folder)[256]) {
    std::string path = os::fullPath(os::folderOf(placedPath(name)));
    if (path.empty() || path.back() != '/') path += '/';
    std::snprintf(folder, sizeof folder, "%s", path.c_str());
}

uint16_t fileCreateTemporary(const char* name, char (&tempName)[256], FileHandle& handle) {
    Fault fault;
    if (faultFires(pc::FileOperation::Create, fault)) return fault.error;
    if (uint16_t error = makeSaveFolder(name)) return error;
    const std::string pattern = os::temporaryPattern(placedPath(name));
    if (pattern.size() >= sizeof tempName) return linuxErrorNumber(ENAMETOOLONG);
    std::memcpy(tempName, pattern.c_str(), pattern.size() + 1);
    int fd;
    if (uint16_t error = os::createTemporary(tempName, fd)) return error;
    machine().openFiles.push_back(fd);
    handle = static_cast<FileHandle>(fd);
    return 0;
}

uint16_t fileCopyPermissions(const char* from, const char* to) {
    return os::copyPermissions(placedPath(from), placedPath(to));
}

uint16_t fileRename(const char* from, const char* to) {
    Fault fault;
    if (faultFires(pc::FileOperation::Rename, fault)) return fault.error;
    return os::renameOver(placedPath(from), placedPath(to));
}

uint16_t fileFlushFolder(const char* name) {
    return os::flushFolder(placedPath(name));
}

uint16_t fileDelete(const char* name) {
    return os::removeFile(placedPath(name));
}

void fileRemoveStaleTemporaries(const char* name) {
    os::removeStaleTemporaries(placedPath(name));
}
