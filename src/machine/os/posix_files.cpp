// posix_files.cpp -- the DOS files' system calls on POSIX: opens that never block, checked locks, saves.
#include "machine/os/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "machine/os/os_errors.h"

namespace os {

namespace {

uint16_t systemError() {
    return errno == 0 ? 5 : linuxErrorNumber(errno);
}

}  // namespace

uint16_t openRegular(const std::string& path, int flags, mode_t mode, int& fd) {
    do {
        errno = 0;
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A pipe with no reader refuses a writer, a socket every open, a device without its driver too:
        // that is no file either, whatever the open's own reason.
        const int why = errno;
        struct stat st;
        if ((why == ENXIO || why == ENODEV || why == EOPNOTSUPP) && ::stat(path.c_str(), &st) == 0 &&
            !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            return FileNotRegular;
        errno = why;
        return systemError();
    }
    struct stat st;
    uint16_t error = 0;
    if (::fstat(fd, &st) != 0) {
        error = systemError();
    } else if (S_ISDIR(st.st_mode)) {
        error = linuxErrorNumber(EISDIR);
    } else if (!S_ISREG(st.st_mode)) {
        error = FileNotRegular;
    } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        error = systemError();
    }
    if (error != 0) {
        ::close(fd);
        fd = -1;
    }
    return error;
}

uint16_t readFully(int fd, void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        errno = 0;
        ssize_t got = ::read(fd, out + done, count - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return systemError();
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
        errno = 0;
        ssize_t put = ::write(fd, in + done, count - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return systemError();
        }
        done = static_cast<uint16_t>(done + put);
    }
    return 0;
}

uint16_t seekTo(int fd, int32_t position) {
    errno = 0;
    if (::lseek(fd, position, SEEK_SET) < 0) return systemError();
    return 0;
}

uint16_t positionOf(int fd, int32_t& position) {
    errno = 0;
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return systemError();
    position = static_cast<int32_t>(at);
    return 0;
}

uint16_t sizeOf(int fd, int32_t& size) {
    struct stat st;
    errno = 0;
    if (::fstat(fd, &st) != 0) return systemError();
    size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
    return 0;
}

uint16_t flushToDisk(int fd) {
    errno = 0;
    if (::fsync(fd) != 0) return systemError();
    return 0;
}

uint16_t emptyFile(int fd) {
    errno = 0;
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return systemError();
    return 0;
}

uint16_t closeFile(int fd) {
    errno = 0;
    if (::close(fd) != 0) return systemError();
    return 0;
}

bool isMissing(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    // A link with nothing at its end (a loop is something, and stays an error) names no file yet.
    return S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

std::string fullPath(const std::string& path) {
    char* full = ::realpath(path.c_str(), nullptr);
    if (!full) return path;
    std::string result = full;
    std::free(full);
    return result;
}

uint16_t copyPermissions(const std::string& from, const std::string& to) {
    struct stat st;
    mode_t mode;
    const bool regular = ::stat(from.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (regular) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    int fd;
    do {
        errno = 0;
        fd = ::open(to.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return systemError();
    // The old file's group (a shared table's, say), where the system lets this user give it: before the
    // mode, which a change of group may clear bits of.
    if (regular && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Not this user's to give: the new file keeps the user's own group.
    }
    errno = 0;
    uint16_t error = ::fchmod(fd, mode) == 0 ? 0 : systemError();
    ::close(fd);
    return error;
}

uint16_t renameOver(const std::string& from, const std::string& to) {
    errno = 0;
    if (::rename(from.c_str(), to.c_str()) != 0) return systemError();
    return 0;
}

uint16_t removeFile(const std::string& path) {
    errno = 0;
    if (::unlink(path.c_str()) != 0) return systemError();
    return 0;
}

namespace {

uint16_t lockWaiting(int fd, bool exclusive, uint32_t waitMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point giveUp = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        errno = 0;
        if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return systemError();
        if (Clock::now() >= giveUp) return linuxErrorNumber(EWOULDBLOCK);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

uint16_t lockChecked(int fd, const std::string& path, bool exclusive, uint32_t waitMs) {
    if (uint16_t error = lockWaiting(fd, exclusive, waitMs)) return error;
    struct stat locked, named;
    if (::fstat(fd, &locked) != 0) return systemError();
    if (::stat(path.c_str(), &named) != 0) {
        if (errno == ENOENT) return linuxErrorNumber(ESTALE);
        return systemError();
    }
    if (locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) return linuxErrorNumber(ESTALE);
    return 0;
}

uint16_t lockFolder(const std::string& path, uint32_t waitMs, int& fd) {
    do {
        errno = 0;
        fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return systemError();
    if (uint16_t error = lockWaiting(fd, true, waitMs)) {
        ::close(fd);
        fd = -1;
        return error;
    }
    return 0;
}

uint16_t finalPath(const std::string& path, std::string& final) {
    final = path;
    for (int hops = 0;; hops++) {
        struct stat st;
        if (::lstat(final.c_str(), &st) != 0) {
            if (errno == ENOENT) return 0;
            return systemError();
        }
        if (!S_ISLNK(st.st_mode)) return 0;
        if (hops == 40) return linuxErrorNumber(ELOOP);
        char target[4096];
        ssize_t n = ::readlink(final.c_str(), target, sizeof target - 1);
        if (n < 0) return systemError();
        target[n] = 0;
        if (target[0] == '/')
            final = target;
        else
            final = folderOf(final) + "/" + target;
    }
}

uint16_t createTemporary(char* name, int& fd) {
    do {
        errno = 0;
        fd = ::mkostemp(name, O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return systemError();
    // Held while the save runs, so that a start tidying up stale temporary files leaves this one alone.
    ::flock(fd, LOCK_EX | LOCK_NB);
    return 0;
}

uint16_t flushFolder(const std::string& path) {
    int fd;
    do {
        errno = 0;
        fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return systemError();
    uint16_t error = 0;
    // A file system that cannot flush a folder keeps its names by other means.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) error = systemError();
    ::close(fd);
    return error;
}

void removeStaleTemporaries(const std::string& path) {
    const std::string folder = folderOf(path);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const uid_t me = ::geteuid();
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (!isTemporaryName(path, name)) continue;
        const std::string candidate = folder + "/" + name;
        int fd = ::open(candidate.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st, named;
        // A save still running holds its temporary file locked; a file of another user is not ours.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(candidate.c_str(), &named) == 0 &&
            named.st_dev == st.st_dev && named.st_ino == st.st_ino)
            ::unlink(candidate.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace os
