// file_names.cpp -- what the file layer shares on every system: folders and save temporaries, and the two
// opens made of each system's openRegular.
#include <fcntl.h>

#include <string>

#include "machine/os/posix_files.h"

namespace os {

namespace {

constexpr char TemporaryMark[] = ".ketralon-save-";

// The last separator of `path`: Windows takes a backslash as well as a slash.
size_t lastSeparator(const std::string& path) {
#ifdef _WIN32
    return path.find_last_of("/\\");
#else
    return path.rfind('/');
#endif
}

std::string baseOf(const std::string& path) {
    size_t slash = lastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string temporaryPattern(const std::string& path) {
    const size_t slash = lastSeparator(path);
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return folder + "." + baseOf(path) + TemporaryMark + "XXXXXX";
}

bool isTemporaryName(const std::string& path, const std::string& name) {
    const std::string prefix = "." + baseOf(path) + TemporaryMark;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    // The characters mkstemp puts in place of XXXXXX.
    for (size_t i = prefix.size(); i < name.size(); i++) {
        char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

std::string folderOf(const std::string& path) {
    size_t slash = lastSeparator(path);
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
#ifdef _WIN32
    // "C:\name" is in the root of C:, which "C:" alone would not say (that is C:'s current folder).
    if (slash == 2 && path[1] == ':') return path.substr(0, 3);
#endif
    return path.substr(0, slash);
}

// The game's open of a file that is there, in its access, and its create: both regular files only.
uint16_t openExisting(const std::string& path, FileAccess access, int& fd) {
    const int flags = access == FileAccess::Read ? O_RDONLY : access == FileAccess::Write ? O_WRONLY : O_RDWR;
    return openRegular(path, flags, 0, fd);
}

uint16_t createEmpty(const std::string& path, int& fd) {
    return openRegular(path, O_RDWR | O_CREAT | O_TRUNC, 0666, fd);
}

}  // namespace os
