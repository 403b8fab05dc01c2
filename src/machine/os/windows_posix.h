// windows_posix.h -- the few POSIX names the port's own files use, as Windows builds answer them.
//
// Put before every file of the Windows build (-include), never included by name: the POSIX build never
// sees it. The file layer itself (windows_files.cpp) speaks Win32; this is for the port's small files (the
// config, the recordings, the scripts, the screenshots), which keep their POSIX calls.
#pragma once

#ifdef _WIN32

#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

// Not inherited by programs started meanwhile: what close-on-exec is for.
#define O_CLOEXEC _O_NOINHERIT
// Windows opens no terminal on open, follows no symbolic link the way POSIX means, and never blocks on
// opening a file; the file layer checks what it opened.
#define O_NONBLOCK 0
#define O_NOCTTY 0
#define O_NOFOLLOW 0
#define O_DIRECTORY 0
// mingw's C library has no ESTALE; a number it never gives, which the error table turns into Linux's 116.
#define ESTALE 2116

#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8

#ifdef __cplusplus
extern "C" {
#endif
// flock(2) by LockFileEx on the byte the file layer locks, so that both see each other's locks.
int flock(int fd, int operation);
// fsync(2) by FlushFileBuffers.
int fsync(int fd);
// rename(2) as POSIX has it: `to` replaced in one step when it is there (MoveFileExW, write-through).
int replaceFile(const char* from, const char* to);
// mkdtemp(3): a new folder from `pattern`'s XXXXXX, made with CreateDirectoryW.
char* mkdtemp(char* pattern);
#ifdef __cplusplus
}

// mkdir(2)'s mode has no meaning on Windows; the path is UTF-8.
int mkdir(const char* path, mode_t mode);
#endif

static inline struct tm* gmtime_r(const time_t* when, struct tm* out) {
    return gmtime_s(out, when) == 0 ? out : 0;
}
static inline struct tm* localtime_r(const time_t* when, struct tm* out) {
    return localtime_s(out, when) == 0 ? out : 0;
}

#endif
