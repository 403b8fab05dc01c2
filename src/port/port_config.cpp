// port_config.cpp -- reads and writes the port's settings file, keeping what a person wrote in it.
#include "port/port_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "machine/os/make_folders.h"
#include "port/windows_places.h"

namespace portconfig {
namespace {

struct State {
    std::string path;
    std::vector<std::string> lines;
    bool dirty = false;
    std::set<std::string> reported;
};

State& state() {
    static State* s = new State();
    return *s;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The key and value of a setting line; false for comments, blank lines and lines without '='.
bool splitLine(const std::string& line, std::string& key, std::string& value) {
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return !key.empty();
}

void complain(const std::string& text) {
    std::fprintf(stderr, "ketralon: %s\n", text.c_str());
}

}  // namespace

std::string defaultPath() {
#ifdef _WIN32
    // Beside the saves, in %APPDATA%\ketralon.
    const std::string appData = windowsAppDataFolder();
    return appData.empty() ? "" : appData + "\\ketralon\\ketralon.conf";
#endif
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/ketralon/ketralon.conf";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/ketralon/ketralon.conf";
    return "";
}

void load(const std::string& path) {
    State& s = state();
    s.path = path;
    s.lines.clear();
    s.dirty = false;
    if (path.empty()) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errno != ENOENT)
            complain("cannot read " + path + ": " + std::strerror(errno) + " (defaults used)");
        return;
    }
    std::string line;
    while (std::getline(in, line))
        s.lines.push_back(line);
}

const std::string& path() {
    return state().path;
}

std::optional<std::string> get(const std::string& key) {
    std::optional<std::string> found;
    std::string k, v;
    for (const std::string& line : state().lines)
        if (splitLine(line, k, v) && k == key) found = v;  // the last line of a key wins
    return found;
}

void reportBadValue(const std::string& key, const std::string& value, const std::string& fallback) {
    if (!state().reported.insert(key).second) return;
    complain(state().path + ": '" + value + "' is not a value for " + key + "; " + fallback + " is used");
}

bool set(const std::string& key, const std::string& value) {
    State& s = state();
    std::string wanted = key + " = " + value;
    std::string k, v;
    for (auto it = s.lines.rbegin(); it != s.lines.rend(); ++it) {
        if (!splitLine(*it, k, v) || k != key) continue;
        if (v == value) return false;
        *it = wanted;
        s.dirty = true;
        return true;
    }
    s.lines.push_back(wanted);
    s.dirty = true;
    return true;
}

bool save() {
    State& s = state();
    if (!s.dirty || s.path.empty()) return true;
#ifdef _WIN32
    size_t slash = s.path.find_last_of("/\\");
#else
    size_t slash = s.path.rfind('/');
#endif
    std::string dir = slash == std::string::npos ? "." : s.path.substr(0, slash);
    std::string text;
    for (const std::string& line : s.lines)
        text += line + "\n";
    std::string temp = s.path + ".new";
    auto fail = [&](int fd) {
        std::string why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        complain("cannot write " + s.path + ": " + why);
        return false;
    };
    if (!makeFolders(dir, 0777)) return fail(-1);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(-1);
    for (size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(fd);
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return fail(fd);
    ::close(fd);
#ifdef _WIN32
    // Windows' rename never replaces a file; its replacing move does.
    if (replaceFile(temp.c_str(), s.path.c_str()) != 0) return fail(-1);
#else
    if (::rename(temp.c_str(), s.path.c_str()) != 0) return fail(-1);
#endif
    s.dirty = false;
    return true;
}

std::vector<std::string> lines() {
    return state().lines;
}

}  // namespace portconfig
