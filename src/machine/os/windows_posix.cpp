// windows_posix.cpp -- flock, fsync, mkdtemp and mkdir(path, mode) for the Windows build, and binary files.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "machine/os/windows_posix.h"

namespace {

// The same byte as the file layer's locks (far past any data: Windows' locks keep out reads and writes).
constexpr DWORD LockOffsetHigh = 0x40000000;

std::wstring wide(const char* utf8) {
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out.data(), n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// Every file the C library opens, and the standard streams, are binary: a trace or a file the game writes
// has the same bytes as on Linux, never a CR before each LF. The console shows UTF-8.
struct BinaryFiles {
    BinaryFiles() {
        _fmode = _O_BINARY;
        ::_setmode(0, _O_BINARY);
        ::_setmode(1, _O_BINARY);
        ::_setmode(2, _O_BINARY);
        ::SetConsoleOutputCP(CP_UTF8);
    }
};
const BinaryFiles binaryFiles;

// The command line as UTF-8, whatever the ANSI code page: each argument the C library split from the
// narrow command line is put back from the wide one (run before main's body, by GCC's start-up code, and
// main's argv is the C library's array). Left alone when the two splits disagree.
struct Utf8Arguments {
    Utf8Arguments() {
        int count = 0;
        wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
        if (!wide) return;
        if (count == __argc) {
            for (int i = 0; i < count; i++) {
                int n = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
                char* utf8 = static_cast<char*>(std::malloc(static_cast<size_t>(n > 0 ? n : 1)));
                if (!utf8) break;
                utf8[0] = 0;
                ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8, n, nullptr, nullptr);
                __argv[i] = utf8;  // kept for the program's life, as the C library's own are
            }
        }
        ::LocalFree(wide);
    }
};
const Utf8Arguments utf8Arguments;

}  // namespace

extern "C" int flock(int fd, int operation) {
    HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    OVERLAPPED at = {};
    at.OffsetHigh = LockOffsetHigh;
    if (operation & LOCK_UN) return ::UnlockFileEx(h, 0, 1, 0, &at) ? 0 : (errno = EINVAL, -1);
    ::UnlockFileEx(h, 0, 1, 0, &at);  // a lock held is changed, as flock does, not stacked
    DWORD flags = (operation & LOCK_EX) ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (operation & LOCK_NB) flags |= LOCKFILE_FAIL_IMMEDIATELY;
    if (::LockFileEx(h, flags, 0, 1, 0, &at)) return 0;
    errno = ::GetLastError() == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : EIO;
    return -1;
}

extern "C" int fsync(int fd) {
    HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    if (::FlushFileBuffers(h)) return 0;
    errno = ::GetLastError() == ERROR_INVALID_HANDLE ? EINVAL : EIO;
    return -1;
}

extern "C" int replaceFile(const char* from, const char* to) {
    if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    const DWORD error = ::GetLastError();
    errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT
          : error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ? EACCES
          : error == ERROR_NOT_SAME_DEVICE ? EXDEV : EIO;
    return -1;
}

extern "C" char* mkdtemp(char* pattern) {
    std::string name = pattern;
    if (name.size() < 6 || name.compare(name.size() - 6, 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 pick(seed());
    for (int tries = 0; tries < 100; tries++) {
        for (size_t i = name.size() - 6; i < name.size(); i++) name[i] = Letters[pick() % (sizeof Letters - 1)];
        if (::CreateDirectoryW(wide(name.c_str()).c_str(), nullptr)) {
            name.copy(pattern, name.size());
            return pattern;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    errno = EEXIST;
    return nullptr;
}

int mkdir(const char* path, mode_t /*mode*/) {
    const std::wstring name = wide(path);
    if (::CreateDirectoryW(name.c_str(), nullptr)) return 0;
    const DWORD error = ::GetLastError();
    errno = error == ERROR_ALREADY_EXISTS ? EEXIST : error == ERROR_PATH_NOT_FOUND ? ENOENT
          : error == ERROR_ACCESS_DENIED ? EACCES : EIO;
    if (error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY) {
        // Windows says "no such path" where a file stands in the way; POSIX says ENOTDIR.
        const size_t slash = name.find_last_of(L"/\\");
        if (slash != std::wstring::npos && slash > 0) {
            const DWORD above = ::GetFileAttributesW(name.substr(0, slash).c_str());
            if (above != INVALID_FILE_ATTRIBUTES && !(above & FILE_ATTRIBUTE_DIRECTORY)) errno = ENOTDIR;
        }
    }
    return -1;
}
