// os_errors.cpp -- the operating system's error numbers as Linux gives them, whatever the C library's own
// are.
#include "machine/os/os_errors.h"

#include <cerrno>
#include <cstring>

#if defined(__EMSCRIPTEN__) || defined(_WIN32)

namespace {

struct Mapping {
    int host;
    uint16_t number;
    const char* text;
};

// Linux's numbers (asm-generic/errno-base.h, errno.h) and glibc's wording, for what a file call can give.
constexpr Mapping Mappings[] = {
    {EPERM, 1, "Operation not permitted"},
    {ENOENT, 2, "No such file or directory"},
    {EIO, 5, "Input/output error"},
    {ENXIO, 6, "No such device or address"},
    {EBADF, 9, "Bad file descriptor"},
    {EAGAIN, 11, "Resource temporarily unavailable"},  // EWOULDBLOCK too
#if EWOULDBLOCK != EAGAIN
    {EWOULDBLOCK, 11, "Resource temporarily unavailable"},
#endif
    {ENOMEM, 12, "Cannot allocate memory"},
    {EACCES, 13, "Permission denied"},
    {EBUSY, 16, "Device or resource busy"},
    {EEXIST, 17, "File exists"},
    {EXDEV, 18, "Invalid cross-device link"},
    {ENODEV, 19, "No such device"},
    {ENOTDIR, 20, "Not a directory"},
    {EISDIR, 21, "Is a directory"},
    {EINVAL, 22, "Invalid argument"},
    {ENFILE, 23, "Too many open files in system"},
    {EMFILE, 24, "Too many open files"},
    {EFBIG, 27, "File too large"},
    {ENOSPC, 28, "No space left on device"},
    {ESPIPE, 29, "Illegal seek"},
    {EROFS, 30, "Read-only file system"},
    {EMLINK, 31, "Too many links"},
    {ENAMETOOLONG, 36, "File name too long"},
    {ENOSYS, 38, "Function not implemented"},
    {ENOTEMPTY, 39, "Directory not empty"},
    {ELOOP, 40, "Too many levels of symbolic links"},
    {EOVERFLOW, 75, "Value too large for defined data type"},
    {ESTALE, 116, "Stale file handle"},
    {ENOTSUP, 95, "Operation not supported"},
#ifdef EDQUOT
    {EDQUOT, 122, "Disk quota exceeded"},
#endif
};

}  // namespace

uint16_t linuxErrorNumber(int hostErrno) {
    for (const Mapping& m : Mappings)
        if (m.host == hostErrno) return m.number;
    return 5;
}

const char* linuxErrorText(uint16_t linuxNumber) {
    for (const Mapping& m : Mappings)
        if (m.number == linuxNumber) return m.text;
    return "Unknown error";
}

#else

uint16_t linuxErrorNumber(int hostErrno) {
    return static_cast<uint16_t>(hostErrno);
}

const char* linuxErrorText(uint16_t linuxNumber) {
    return std::strerror(linuxNumber);
}

#endif
