// make_folders.cpp -- makes a folder and the folders above it, as mkdir -p does.
#include "machine/os/make_folders.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool makeFolders(const std::string& dir, mode_t mode) {
    for (size_t at = 1; at <= dir.size(); at++) {
#ifdef _WIN32
        if (at < dir.size() && dir[at] != '/' && dir[at] != '\\') continue;
#else
        if (at < dir.size() && dir[at] != '/') continue;
#endif
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), mode) == 0 || errno == EEXIST) continue;
        // A folder that is there may still answer otherwise (a read-only file system, no write permission
        // above it): only one that is missing stops the rest.
        const int why = errno;
        if (!isFolder(part)) {
            errno = why;
            return false;
        }
    }
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}
