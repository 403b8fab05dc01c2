// screenshot.cpp -- writes the window's screenshots: the frame as the headless machine's snaps have it.
#include "platform/sdl/screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <vector>

#include "platform/backend.h"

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

bool writePng(int fd, const std::vector<uint8_t>& rgb) {
    FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        ::close(fd);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, 640, 480, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < 480; y++)
        png_write_row(png, rgb.data() + static_cast<size_t>(y) * 640 * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}

}  // namespace

void setScreenshotFallbackDir(const std::string& dir) {
    fallbackDir = dir;
}

void requestScreenshot() {
    requested = true;
}

std::string screenshotDir() {
    std::string home = env("HOME");
    if (home.empty() || home[0] != '/') home.clear();
    std::string dir = picturesFromUserDirs(home);
    if (!dir.empty()) return dir;
    if (!home.empty() && isFolder(home + "/Pictures")) return home + "/Pictures";
    return fallbackDir;
}

void takeScreenshotIfRequested() {
    if (!requested.exchange(false)) return;
    std::vector<uint8_t> rgb(pc::ScreenBytes * 3);
    pc::frameToRgb(rgb.data());
    std::string dir = screenshotDir();
    if (!dir.empty()) {
        // Made as needed, as a file manager would: the user's own folder.
        for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
            ::mkdir(dir.substr(0, slash).c_str(), 0755);
            if (slash == std::string::npos) break;
        }
    }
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
    if (fd < 0 || !writePng(fd, rgb)) {
        std::string line = "ketralon: cannot write the screenshot " + path + ": " + std::strerror(errno);
        if (fd >= 0) ::unlink(path.c_str());
        writeErrorLine(line.c_str());
        return;
    }
    writeConsoleLine(("ketralon: screenshot " + path).c_str());
}
