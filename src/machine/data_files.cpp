// data_files.cpp -- the run-time's checked files (exact byte counts, failures reported) and the safe save.
//
// Declared in runtime.h, the run-time the game is written against.
#include <cerrno>

#include "machine/os/os_errors.h"
#include "machine/runtime.h"

namespace {

void closeQuietly(FileHandle& handle) {
    if (handle >= 0) fileClose(handle);
    handle = -1;
}

[[noreturn]] void fileError(DataFile& file, uint16_t code, const char* reportName = nullptr) {
    closeQuietly(file.handle);
    closeQuietly(file.old);
    if (file.temporary) fileDelete(file.tempName);
    file.temporary = false;
    runtimeError(code, reportName ? reportName : file.name);
}

// The folder refused a new name in it: the report names the folder, not the file.
[[noreturn]] void folderError(DataFile& file, uint16_t code) {
    char folder[256];
    fileFolderName(file.target, folder);
    fileError(file, code, folder);
}

bool refused(uint16_t error) {
    return error == linuxErrorNumber(EACCES) || error == linuxErrorNumber(EPERM);
}

// The rename over the old file was refused: its contents become the temporary file's, written in place.
void rewriteInPlace(DataFile& file) {
    if (uint16_t error = fileSeek(file.handle, 0)) fileError(file, error);
    if (uint16_t error = fileTruncate(file.old)) fileError(file, error);
    uint8_t buffer[4096];
    for (;;) {
        uint16_t got = 0, put = 0;
        if (uint16_t error = fileRead(file.handle, buffer, sizeof buffer, got)) fileError(file, error);
        if (got == 0) break;
        if (uint16_t error = fileWrite(file.old, buffer, got, put)) fileError(file, error);
        if (put < got) fileError(file, ErrorDiskWrite);
    }
    if (uint16_t error = fileFlush(file.old)) fileError(file, error);
    closeQuietly(file.handle);
    fileDelete(file.tempName);
    file.temporary = false;
    FileHandle old = file.old;
    file.old = -1;
    if (uint16_t error = fileClose(old)) fileError(file, error);
}

}  // namespace

uint16_t tryOpenDataFile(DataFile& file, const char* name, FileAccess access) {
    file = DataFile{};
    file.name = name;
    return fileOpen(name, access, file.handle);
}

uint16_t tryOpenSharedDataFile(DataFile& file, const char* name) {
    file = DataFile{};
    file.name = name;
    return fileOpenLocked(name, FileAccess::Read, FileLock::Shared, file.handle);
}

void openDataFile(DataFile& file, const char* name, FileAccess access) {
    if (uint16_t error = tryOpenDataFile(file, name, access)) {
        file.handle = -1;
        runtimeError(error, name);
    }
}

void readData(DataFile& file, void* buffer, uint16_t count) {
    uint16_t done = 0;
    if (uint16_t error = fileRead(file.handle, buffer, count, done)) fileError(file, error);
    if (done < count) fileError(file, ErrorReadPastEnd);
}

void writeData(DataFile& file, const void* buffer, uint16_t count) {
    uint16_t done = 0;
    if (uint16_t error = fileWrite(file.handle, buffer, count, done)) fileError(file, error);
    if (done < count) fileError(file, ErrorDiskWrite);
}

void seekData(DataFile& file, int32_t position) {
    if (uint16_t error = fileSeek(file.handle, position)) fileError(file, error);
}

int32_t dataFileSize(DataFile& file) {
    int32_t size = 0;
    if (uint16_t error = fileSize(file.handle, size)) fileError(file, error);
    return size;
}

int32_t dataFilePosition(DataFile& file) {
    int32_t position = 0;
    if (uint16_t error = filePosition(file.handle, position)) fileError(file, error);
    return position;
}

void closeData(DataFile& file) {
    FileHandle handle = file.handle;
    file.handle = -1;
    if (uint16_t error = fileClose(handle)) fileError(file, error);
}

void openForSave(DataFile& file, const char* name, FileAccess access) {
    file = DataFile{};
    file.name = name;
    if (uint16_t error = fileFinalName(name, file.target)) runtimeError(error, name);
    // No file yet: made under the lock all the same, unless another copy made it while this one waited.
    if (fileMissing(file.target)) {
        if (uint16_t error = fileLockNew(file.target)) runtimeError(error, name);
        if (fileMissing(file.target)) return;
    }
    // Opened to learn whether it may be written, and to hold the lock; it is not emptied.
    if (uint16_t error = fileOpenLocked(file.target, access, FileLock::Exclusive, file.handle)) {
        file.handle = -1;
        runtimeError(error, name);
    }
    fileRemoveStaleTemporaries(file.target);
}

void startSave(DataFile& file) {
    file.old = file.handle;
    file.handle = -1;
    uint16_t error = fileCreateTemporary(file.target, file.tempName, file.handle);
    if (error == 0) {
        file.temporary = true;
        return;
    }
    file.handle = -1;
    if (!refused(error) || file.old < 0) {
        if (refused(error)) folderError(file, error);
        fileError(file, error);
    }
    // The folder takes no new file but the file itself may be written: rewrite it, as the game always did.
    file.handle = file.old;
    file.old = -1;
    file.inPlace = true;
    if (uint16_t e = fileTruncate(file.handle)) fileError(file, e);
}

void beginSave(DataFile& file, const char* name) {
    openForSave(file, name, FileAccess::Write);
    startSave(file);
}

void finishSave(DataFile& file) {
    if (uint16_t error = fileFlush(file.handle)) fileError(file, error);
    if (file.inPlace) {
        FileHandle handle = file.handle;
        file.handle = -1;
        if (uint16_t error = fileClose(handle)) fileError(file, error);
        return;
    }
    // The temporary file stays open, and so locked, until it has its final name.
    if (uint16_t error = fileCopyPermissions(file.target, file.tempName)) fileError(file, error);
    if (uint16_t error = fileRename(file.tempName, file.target)) {
        // A sticky shared folder: the file may be written but not replaced by another user's.
        if (refused(error) && file.old >= 0) {
            rewriteInPlace(file);
            return;
        }
        if (refused(error)) folderError(file, error);
        fileError(file, error);
    }
    file.temporary = false;
    FileHandle handle = file.handle;
    file.handle = -1;
    if (uint16_t error = fileClose(handle)) fileError(file, error);
    if (uint16_t error = fileFlushFolder(file.target)) fileError(file, error);
    FileHandle old = file.old;
    file.old = -1;
    if (old >= 0) fileClose(old);
}

void removeStaleSaveFiles(const char* name) {
    char target[256];
    if (fileFinalName(name, target) != 0) return;
    // Under the lock of the file when there is one, and not while a save holds it; what is no file here is
    // reported when the game opens it. A save still running holds its temporary file locked in any case.
    FileHandle handle = -1;
    if (!fileMissing(target) &&
        fileOpenLocked(target, FileAccess::Read, FileLock::ExclusiveIfFree, handle) != 0)
        return;
    fileRemoveStaleTemporaries(target);
    if (handle >= 0) fileClose(handle);
}
