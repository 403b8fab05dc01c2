// windows_files.cpp -- the DOS files' system calls on Windows: the same rules as on POSIX, by Win32's means.
//
// A file is a HANDLE from CreateFileW, wrapped in a C library descriptor (_open_osfhandle, binary) so that
// the callers keep their int; every call goes to the HANDLE. Names are UTF-8 inside and UTF-16 at the
// system's edge. Opens share reading, writing and deleting, and a save renames with POSIX semantics, so
// that its new file replaces one another copy has open and locked (Windows 10 1709 and later). Locks are LockFileEx on one byte far past any data: Windows' locks
// are mandatory, and a byte no read or write reaches makes them act as flock's advisory ones. A file is the
// same file by volume serial number and file index (st_ino is always 0 here). Errors are Linux's numbers.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

#include "machine/os/os_errors.h"
#include "machine/os/posix_files.h"

namespace os {

namespace {

// Linux's numbers for the Win32 errors a file call gives.
uint16_t linuxNumberOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME: return 2;         // ENOENT
    case ERROR_INVALID_HANDLE: return 9;       // EBADF
    case ERROR_LOCK_VIOLATION: return 11;      // EWOULDBLOCK
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return 12;         // ENOMEM
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return 13;   // EACCES
    case ERROR_BUSY: return 16;                // EBUSY
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return 17;      // EEXIST
    case ERROR_NOT_SAME_DEVICE: return 18;     // EXDEV
    case ERROR_DIRECTORY: return 20;           // ENOTDIR
    case ERROR_INVALID_PARAMETER:
    case ERROR_NEGATIVE_SEEK:
    case ERROR_INVALID_NAME: return 22;        // EINVAL
    case ERROR_TOO_MANY_OPEN_FILES: return 24; // EMFILE
    case ERROR_FILE_TOO_LARGE: return 27;      // EFBIG
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return 28;    // ENOSPC
    case ERROR_WRITE_PROTECT: return 30;       // EROFS
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW: return 36;     // ENAMETOOLONG
    case ERROR_DIR_NOT_EMPTY: return 39;       // ENOTEMPTY
    case ERROR_CANT_RESOLVE_FILENAME: return 40;  // ELOOP
    case ERROR_NOT_SUPPORTED:
    case ERROR_CALL_NOT_IMPLEMENTED: return 95;   // ENOTSUP
    default: return 5;                         // EIO
    }
}

uint16_t lastError() {
    return linuxNumberOf(::GetLastError());
}

constexpr uint16_t IsADirectory = 21;  // EISDIR
constexpr uint16_t StaleName = 116;    // ESTALE
constexpr uint16_t WouldBlock = 11;    // EWOULDBLOCK
constexpr uint16_t NotSupported = 95;  // EOPNOTSUPP

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The byte the locks are taken on: past any file the game writes, so no read or write is ever refused.
constexpr DWORD LockOffsetHigh = 0x40000000;

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const wchar_t* text, size_t length) {
    if (length == 0) return {};
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr, nullptr);
    return out;
}

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// A device's name in any folder (CON, NUL, COM1, "nul.txt", "aux .dat"): Windows opens the device.
bool isReservedName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    base = base.substr(0, base.find('.'));
    while (!base.empty() && (base.back() == ' ' || base.back() == ':')) base.pop_back();
    for (char& c : base)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    static const char* const Devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* device : Devices)
        if (base == device) return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '0' && base[3] <= '9';
}

struct Identity {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;
    bool operator==(const Identity& other) const {
        return volume == other.volume && high == other.high && low == other.low;
    }
};

bool identityOf(HANDLE h, Identity& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) return false;
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

// Opened only to be looked at: attributes and identity, links followed, folders too.
HANDLE openToLookAt(const std::string& path) {
    return ::CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool tryLock(HANDLE h, bool exclusive) {
    OVERLAPPED at = {};
    at.OffsetHigh = LockOffsetHigh;
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return ::LockFileEx(h, flags, 0, 1, 0, &at) != 0;
}

void unlock(HANDLE h) {
    OVERLAPPED at = {};
    at.OffsetHigh = LockOffsetHigh;
    ::UnlockFileEx(h, 0, 1, 0, &at);
}

// A regular file on a disk: not a device, a pipe or a folder.
uint16_t checkRegular(HANDLE h) {
    if (::GetFileType(h) != FILE_TYPE_DISK) return FileNotRegular;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) return lastError();
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return IsADirectory;
    return 0;
}

uint16_t wrap(HANDLE h, int flags, int& fd) {
    fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), (flags & (O_RDONLY | O_WRONLY | O_RDWR)) | O_BINARY);
    if (fd < 0) {
        ::CloseHandle(h);
        return 24;  // EMFILE: the C library's table is full
    }
    return 0;
}

}  // namespace

uint16_t openRegular(const std::string& path, int flags, mode_t mode, int& fd) {
    fd = -1;
    if (isReservedName(path)) return FileNotRegular;
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return IsADirectory;
    const int access = flags & (O_RDONLY | O_WRONLY | O_RDWR);
    DWORD wanted = access == O_RDONLY ? GENERIC_READ : access == O_WRONLY ? GENERIC_WRITE
                                                                          : GENERIC_READ | GENERIC_WRITE;
    DWORD disposition = OPEN_EXISTING;
    if ((flags & O_CREAT) && (flags & O_EXCL)) {
        disposition = CREATE_NEW;
    } else if (flags & O_CREAT) {
        disposition = (flags & O_TRUNC) ? CREATE_ALWAYS : OPEN_ALWAYS;
    } else if (flags & O_TRUNC) {
        disposition = TRUNCATE_EXISTING;
    }
    // A new file without write permission for its owner is made read-only, as the mode would on POSIX.
    const DWORD made = (mode & 0200) || !(flags & O_CREAT) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    HANDLE h = ::CreateFileW(wide(path).c_str(), wanted, ShareAll, nullptr, disposition, made, nullptr);
    if (h == INVALID_HANDLE_VALUE) return lastError();
    if (uint16_t error = checkRegular(h)) {
        ::CloseHandle(h);
        return error;
    }
    return wrap(h, flags, fd);
}

uint16_t readFully(int fd, void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        DWORD got = 0;
        if (!::ReadFile(handleOf(fd), out + done, count - done, &got, nullptr)) {
            if (::GetLastError() == ERROR_HANDLE_EOF || ::GetLastError() == ERROR_BROKEN_PIPE) break;
            return lastError();
        }
        if (got == 0) break;
        done = static_cast<uint16_t>(done + got);
    }
    return 0;
}

uint16_t writeFully(int fd, const void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        DWORD put = 0;
        if (!::WriteFile(handleOf(fd), in + done, count - done, &put, nullptr)) return lastError();
        if (put == 0) return 28;  // ENOSPC: nothing more goes
        done = static_cast<uint16_t>(done + put);
    }
    return 0;
}

uint16_t seekTo(int fd, int32_t position) {
    if (position < 0) return 22;  // EINVAL, as lseek gives
    LARGE_INTEGER to;
    to.QuadPart = position;
    if (!::SetFilePointerEx(handleOf(fd), to, nullptr, FILE_BEGIN)) return lastError();
    return 0;
}

uint16_t positionOf(int fd, int32_t& position) {
    LARGE_INTEGER none, at;
    none.QuadPart = 0;
    if (!::SetFilePointerEx(handleOf(fd), none, &at, FILE_CURRENT)) return lastError();
    position = at.QuadPart > INT32_MAX ? INT32_MAX : static_cast<int32_t>(at.QuadPart);
    return 0;
}

uint16_t sizeOf(int fd, int32_t& size) {
    LARGE_INTEGER bytes;
    if (!::GetFileSizeEx(handleOf(fd), &bytes)) return lastError();
    size = bytes.QuadPart > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes.QuadPart);
    return 0;
}

uint16_t flushToDisk(int fd) {
    if (!::FlushFileBuffers(handleOf(fd))) return lastError();
    return 0;
}

uint16_t emptyFile(int fd) {
    LARGE_INTEGER start;
    start.QuadPart = 0;
    if (!::SetFilePointerEx(handleOf(fd), start, nullptr, FILE_BEGIN) || !::SetEndOfFile(handleOf(fd)))
        return lastError();
    return 0;
}

uint16_t closeFile(int fd) {
    HANDLE h = handleOf(fd);
    if (h == INVALID_HANDLE_VALUE) return 9;  // EBADF
    // Released now, not whenever the system gets to it after the close.
    unlock(h);
    if (::_close(fd) != 0) return 9;
    return 0;
}

bool isMissing(const std::string& path) {
    if (::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string fullPath(const std::string& path) {
    HANDLE h = openToLookAt(path);
    if (h == INVALID_HANDLE_VALUE) return path;
    wchar_t full[MAX_PATH * 4];
    DWORD n = ::GetFinalPathNameByHandleW(h, full, MAX_PATH * 4, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    ::CloseHandle(h);
    if (n == 0 || n >= MAX_PATH * 4) return path;
    // "\\?\C:\..." is the same name without its long-path mark.
    const wchar_t* start = full;
    if (n >= 4 && full[0] == L'\\' && full[1] == L'\\' && full[2] == L'?' && full[3] == L'\\') start += 4;
    return narrow(start, n - static_cast<DWORD>(start - full));
}

uint16_t copyPermissions(const std::string& from, const std::string& to) {
    // Windows keeps no mode bits, only "read-only", which would stop the next save from replacing the
    // file: the new file keeps what it was made with.
    (void)from;
    (void)to;
    return 0;
}

namespace {

// FileRenameInfoEx's record (Windows 10 1709 and later), written out: mingw's header has it only for a
// later _WIN32_WINNT than the game asks for.
struct RenameRecord {
    DWORD flags;
    HANDLE root;
    DWORD nameBytes;
    WCHAR name[1];
};
constexpr FILE_INFO_BY_HANDLE_CLASS RenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD ReplaceIfExists = 0x1, PosixSemantics = 0x2;

// The rename POSIX makes: `to` replaced even while another program has it open (and locked), which a
// plain MoveFileExW refuses on Windows. false with the error where the system has no such rename.
bool posixRename(const std::wstring& source, const std::wstring& target, DWORD& error) {
    HANDLE h = ::CreateFileW(source.c_str(), DELETE, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return false;
    }
    wchar_t full[MAX_PATH * 4];
    DWORD n = ::GetFullPathNameW(target.c_str(), MAX_PATH * 4, full, nullptr);
    bool done = false;
    error = ERROR_FILENAME_EXCED_RANGE;
    if (n > 0 && n < MAX_PATH * 4) {
        std::string record(sizeof(RenameRecord) + n * sizeof(WCHAR), '\0');
        auto* rename = reinterpret_cast<RenameRecord*>(record.data());
        rename->flags = ReplaceIfExists | PosixSemantics;
        rename->nameBytes = n * sizeof(WCHAR);
        std::copy(full, full + n, rename->name);
        done = ::SetFileInformationByHandle(h, RenameInfoEx, rename, static_cast<DWORD>(record.size())) != 0;
        if (!done) error = ::GetLastError();
    }
    ::CloseHandle(h);
    return done;
}

}  // namespace

uint16_t renameOver(const std::string& from, const std::string& to) {
    const std::wstring source = wide(from), target = wide(to);
    DWORD error = 0;
    if (posixRename(source, target, error)) return 0;
    // Without POSIX renames (Windows before 10 1709, FAT, Wine): MoveFileExW, which replaces a file no one
    // holds open; one held open gives EACCES, and the game's save then rewrites that file in place, under
    // its lock. Another program (a virus scanner, an indexer) may hold the target for a moment: a few
    // more tries before the error is the game's.
    for (int tries = 0;; tries++) {
        if (::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return 0;
        error = ::GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || tries == 4)
            return linuxNumberOf(error);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

uint16_t removeFile(const std::string& path) {
    if (!::DeleteFileW(wide(path).c_str())) return lastError();
    return 0;
}

uint16_t lockChecked(int fd, const std::string& path, bool exclusive, uint32_t waitMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(waitMs);
    HANDLE h = handleOf(fd);
    // flock takes a lock a descriptor already holds as a change of kind; Windows would stack a second one
    // on the same byte, or refuse it: the one held is let go first, as flock does too.
    unlock(h);
    while (!tryLock(h, exclusive)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return linuxNumberOf(error);
        if (Clock::now() >= giveUp) return WouldBlock;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Identity locked, named;
    if (!identityOf(h, locked)) return lastError();
    HANDLE now = openToLookAt(path);
    if (now == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return StaleName;
        return linuxNumberOf(error);
    }
    const bool looked = identityOf(now, named);
    ::CloseHandle(now);
    if (!looked) return lastError();
    if (!(locked == named)) return StaleName;
    return 0;
}

// Windows locks no folder (LockFileEx takes files only): the save that makes a missing table goes on
// without that lock, so two copies making the table at the same moment still race there.
uint16_t lockFolder(const std::string& /*path*/, uint32_t /*waitMs*/, int& fd) {
    fd = -1;
    return NotSupported;
}

uint16_t finalPath(const std::string& path, std::string& final) {
    final = path;
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
    // A symbolic link: the file it ends at, by the name the system gives the file itself.
    HANDLE h = openToLookAt(path);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : linuxNumberOf(error);
    }
    ::CloseHandle(h);
    final = fullPath(path);
    return 0;
}

uint16_t createTemporary(char* name, int& fd) {
    fd = -1;
    std::string pattern = name;
    const size_t marks = pattern.size() - 6;
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 pick(seed());
    for (int tries = 0; tries < 100; tries++) {
        for (size_t i = marks; i < pattern.size(); i++) pattern[i] = Letters[pick() % (sizeof Letters - 1)];
        HANDLE h = ::CreateFileW(wide(pattern).c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return linuxNumberOf(error);
        }
        // Held while the save runs, so that a start tidying up stale temporary files leaves this one alone.
        tryLock(h, true);
        pattern.copy(name, pattern.size());
        return wrap(h, O_RDWR, fd);
    }
    return 17;  // EEXIST
}

uint16_t flushFolder(const std::string& path) {
    // The rename was made with MOVEFILE_WRITE_THROUGH, which returns once the new name is on the disk;
    // Windows has no flush of a folder of its own.
    (void)path;
    return 0;
}

void removeStaleTemporaries(const std::string& path) {
    const std::string folder = folderOf(path);
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(wide(folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = narrow(found.cFileName, wcslen(found.cFileName));
        if (!isTemporaryName(path, name)) continue;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        const std::string candidate = folder + "\\" + name;
        HANDLE h = ::CreateFileW(wide(candidate).c_str(), GENERIC_READ | DELETE, ShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        // A save still running holds its temporary file locked; the file is removed through the handle
        // that was checked, never by its name again.
        if (checkRegular(h) == 0 && tryLock(h, true)) {
            FILE_DISPOSITION_INFO gone = {};
            gone.DeleteFile = TRUE;
            unlock(h);
            ::SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
        }
        ::CloseHandle(h);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

}  // namespace os
