// screenshot.cpp -- writes the window's screenshots: the frame as the headless machine's snaps have it.
#include "hosts/sdl/screenshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "machine/machine.h"
#include "hosts/common/png_file.h"
#include "machine/os/make_folders.h"
#include "port/windows_places.h"

namespace {

std::atomic<bool> requested{false};
std::string fallbackDir;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool isFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// XDG_PICTURES_DIR="$HOME/..." or ="/..." from user-dirs.dirs, as xdg-user-dirs writes it; "" when absent.
std::string picturesFromUserDirs(const std::string& home) {
    std::string config = env("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') config = home.empty() ? "" : home + "/.config";
    if (config.empty()) return "";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = "XDG_PICTURES_DIR=\"";
        if (line.rfind(key, 0) != 0) continue;
        size_t end = line.find('"', key.size());
        if (end == std::string::npos) return "";
        std::string value = line.substr(key.size(), end - key.size());
        if (value.rfind("$HOME", 0) == 0) {
            if (home.empty()) return "";
            value = home + value.substr(5);
        }
        // A pictures folder that is the home itself means "none", as xdg-user-dirs has it.
        if (value.empty() || value[0] != '/' || value == home || value == home + "/") return "";
        return value;
    }
    return "";
}

}  // namespace

void setScreenshotFallbackDir(const std::string& dir) {
    fallbackDir = dir;
}

void requestScreenshot() {
    requested = true;
}

std::string screenshotDir() {
#ifdef _WIN32
    // The Pictures known folder (which a person may have moved), else the save folder.
    const std::string pictures = windowsPicturesFolder();
    if (!pictures.empty() && isFolder(pictures)) return pictures;
    return fallbackDir;
#endif
    std::string home = env("HOME");
    if (home.empty() || home[0] != '/') home.clear();
    std::string dir = picturesFromUserDirs(home);
    if (!dir.empty()) return dir;
    if (!home.empty() && isFolder(home + "/Pictures")) return home + "/Pictures";
    return fallbackDir;
}

void takeScreenshotIfRequested() {
    if (!requested.exchange(false)) return;
    std::string dir = screenshotDir();
    // Made as needed, as a file manager would: the user's own folder.
    if (!dir.empty()) makeFolders(dir, 0755);
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = (dir.empty() ? std::string() : dir + "/") + "ketralon-" + stamp;
    std::string path;
    int fd = -1;
    for (int n = 1; n < 1000 && fd < 0; n++) {
        path = base;
        if (n > 1) {  // appended piece by piece: GCC 12 wrongly sees an overlap in "-" + std::string
            path += '-';
            path += std::to_string(n);
        }
        path += ".png";
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    bool written = false;
    if (fd >= 0) {
        FILE* out = ::fdopen(fd, "wb");
        if (out) {
            written = writeFramePng(out);
        } else {
            int error = errno;
            ::close(fd);
            errno = error;
        }
    }
    if (!written) {
        std::string line = "ketralon: cannot write the screenshot " + path + ": " + pngFailureReason(errno);
        if (fd >= 0) ::unlink(path.c_str());
        writeErrorLine(line.c_str());
        return;
    }
    writeConsoleLine(("ketralon: screenshot " + path).c_str());
}
