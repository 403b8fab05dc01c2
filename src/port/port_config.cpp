// port_config.cpp -- reads and writes the port's settings file, keeping what a person wrote in it.
#include "port/port_config.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

#include "machine/machine.h"
#include "machine/os/make_folders.h"
#include "machine/os/os_errors.h"
#include "machine/os/posix_files.h"
#include "port/windows_places.h"

namespace portconfig {
namespace {

// Another copy's save takes milliseconds; a lock held longer is not one of ours.
constexpr uint32_t LockWaitMs = 2000;

struct State {
    std::string path;
    Use use = Use::ReadAndWrite;
    std::vector<std::string> lines;
    // The keys set since the file was read, each with its last value, in the order first set.
    std::vector<std::pair<std::string, std::string>> changes;
    bool refused = false;  // there, but not read: left as it is for the whole run
    bool writeReported = false;
    std::set<std::string> reported;
};

State& state() {
    static State* s = new State();
    return *s;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// A setting line: its key and value, and where its comment begins (npos for none).
struct Setting {
    std::string key, value;
    size_t comment = std::string::npos;
};

// False for comments, blank lines and lines without '=' before any comment.
bool parseLine(const std::string& line, Setting& setting) {
    setting.comment = line.find('#');
    const std::string body = line.substr(0, setting.comment);
    const size_t eq = body.find('=');
    if (eq == std::string::npos) return false;
    auto trimmed = [](const std::string& s) {
        size_t b = 0, e = s.size();
        while (b < e && isBlank(s[b]))
            b++;
        while (e > b && isBlank(s[e - 1]))
            e--;
        return s.substr(b, e - b);
    };
    setting.key = trimmed(body.substr(0, eq));
    setting.value = trimmed(body.substr(eq + 1));
    return !setting.key.empty();
}

// `key = value`, with the line's comment kept in its column where the value leaves room for it.
std::string settingLine(const std::string& key, const std::string& value, const std::string& old,
                        const Setting& parsed) {
    std::string line = key + " = " + value;
    if (parsed.comment == std::string::npos) return line;
    line.append(parsed.comment > line.size() ? parsed.comment - line.size() : 1, ' ');
    return line + old.substr(parsed.comment);
}

// Gives `key` the value in `lines`: its last line changed, or a line appended. True when that changes them.
bool put(std::vector<std::string>& lines, const std::string& key, const std::string& value) {
    Setting s;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!parseLine(*it, s) || s.key != key) continue;
        if (s.value == value) return false;
        *it = settingLine(key, value, *it, s);
        return true;
    }
    lines.push_back(key + " = " + value);
    return true;
}

void complain(const std::string& text) {
    std::fprintf(stderr, "ketralon: %s\n", text.c_str());
}

std::string reason(uint16_t error) {
    if (error == FileNotRegular) return "not a regular file";
    if (error == linuxErrorNumber(EWOULDBLOCK)) return "held locked by another program";
    if (error == linuxErrorNumber(EFBIG))
        return "larger than " + std::to_string(MaxConfigBytes / 1024) + " KiB";
    return linuxErrorText(error);
}

// The whole of an open file, up to MaxConfigBytes (EFBIG for more).
uint16_t readAll(int fd, std::string& text) {
    text.clear();
    char chunk[4096];
    for (;;) {
        uint16_t got = 0;
        if (uint16_t error = os::readFully(fd, chunk, sizeof chunk, got)) return error;
        text.append(chunk, got);
        if (text.size() > MaxConfigBytes) return linuxErrorNumber(EFBIG);
        if (got < sizeof chunk) return 0;
    }
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The file replaced by `text` through a temporary file of the saves' own beside it. The caller holds the
// lock on `final`, the file the path names after its links.
#ifdef _WIN32
uint16_t rewriteInPlace(const std::string& final, const std::string& text) {
    const int fd = ::open(final.c_str(), O_WRONLY | O_TRUNC | O_BINARY | O_CLOEXEC);
    if (fd < 0) return linuxErrorNumber(errno);
    uint16_t error = 0;
    for (size_t done = 0; error == 0 && done < text.size();) {
        const uint16_t count = static_cast<uint16_t>(std::min<size_t>(text.size() - done, 32768));
        uint16_t put = 0;
        error = os::writeFully(fd, text.data() + done, count, put);
        done += put;
    }
    if (error == 0) error = os::flushToDisk(fd);
    ::close(fd);
    return error;
}

#endif
uint16_t replaceFile(const std::string& final, const std::string& text) {
    os::removeStaleTemporaries(final);
    std::string name = os::temporaryPattern(final);
    int fd;
    if (uint16_t error = os::createTemporary(name.data(), fd)) return error;
    uint16_t error = 0;
    for (size_t done = 0; error == 0 && done < text.size();) {
        const uint16_t count = static_cast<uint16_t>(std::min<size_t>(text.size() - done, 32768));
        uint16_t put = 0;
        error = os::writeFully(fd, text.data() + done, count, put);
        done += put;
    }
    if (error == 0) error = os::flushToDisk(fd);
    if (error == 0) error = os::copyPermissions(final, name);
    if (error == 0) error = os::renameOver(name, final);
    os::closeFile(fd);
    if (error != 0) {
        os::removeFile(name);
#ifdef _WIN32
        // A system that will not replace a file another handle holds open (the lock's) gets the text
        // written over the file itself, under the same lock.
        if (error == linuxErrorNumber(EACCES)) return rewriteInPlace(final, text);
#endif
        return error;
    }
    return os::flushFolder(final);
}

// Opens `final` (made empty when missing, so that even the first save has a file to lock) and locks it
// alone: the file it names once the lock is held.
uint16_t lockFile(const std::string& final, int& fd) {
    for (;;) {
        if (uint16_t error = os::openRegular(final, O_RDONLY | O_CREAT, 0666, fd)) return error;
        uint16_t error = os::lockChecked(fd, final, true, LockWaitMs);
        if (error == 0) return 0;
        os::closeFile(fd);
        // Another copy renamed its file over the one locked: lock that one.
        if (error != linuxErrorNumber(ESTALE)) return error;
    }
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

void load(const std::string& path, Use use) {
    State& s = state();
    s = State();
    s.path = path;
    s.use = use;
    if (path.empty()) return;
    int fd;
    uint16_t error = os::openRegular(path, O_RDONLY, 0, fd);
    if (error == linuxErrorNumber(ENOENT)) return;  // not written yet
    std::string text;
    if (error == 0) {
        error = readAll(fd, text);
        // Leftovers of a save cut short, while no save runs (a save holds the lock alone).
        std::string final;
        if (error == 0 && use == Use::ReadAndWrite && os::finalPath(path, final) == 0 &&
            os::lockChecked(fd, path, false, 0) == 0)
            os::removeStaleTemporaries(final);
        os::closeFile(fd);
    }
    if (error != 0) {
        s.refused = true;
        complain("cannot read " + path + ": " + reason(error) +
                 "; the defaults are used and the file is left as it is");
        return;
    }
    s.lines = splitLines(text);
}

const std::string& path() {
    return state().path;
}

std::optional<std::string> get(const std::string& key) {
    std::optional<std::string> found;
    Setting s;
    for (const std::string& line : state().lines)
        if (parseLine(line, s) && s.key == key) found = s.value;  // the last line of a key wins
    return found;
}

void reportBadValue(const std::string& key, const std::string& value, const std::string& fallback) {
    if (!state().reported.insert(key).second) return;
    complain(state().path + ": '" + value + "' is not a value for " + key + "; " + fallback + " is used");
}

bool set(const std::string& key, const std::string& value) {
    State& s = state();
    if (!put(s.lines, key, value)) return false;
    auto same = [&](const auto& change) { return change.first == key; };
    if (auto it = std::find_if(s.changes.begin(), s.changes.end(), same); it != s.changes.end())
        it->second = value;
    else
        s.changes.emplace_back(key, value);
    return true;
}

bool save() {
    State& s = state();
    if (s.refused) return false;  // said when it was read
    if (s.changes.empty() || s.use == Use::ReadOnly || s.path.empty()) return true;
    auto fail = [&](uint16_t error) {
        if (!s.writeReported) complain("cannot write " + s.path + ": " + reason(error));
        s.writeReported = true;  // once a run, however often it is tried
        return false;
    };
    std::string final;
    if (uint16_t error = os::finalPath(s.path, final)) return fail(error);
    if (!makeFolders(os::folderOf(final), 0777)) return fail(linuxErrorNumber(errno));
    int fd;
    if (uint16_t error = lockFile(final, fd)) return fail(error);
    // What the file says now, another copy's save included, with this copy's changes on top.
    std::string text;
    uint16_t error = readAll(fd, text);
    std::vector<std::string> lines = splitLines(text);
    bool changed = false;
    for (const auto& [key, value] : s.changes)
        changed = put(lines, key, value) || changed;
    if (error == 0 && changed) {
        text.clear();
        for (const std::string& line : lines)
            text += line + "\n";
        error = replaceFile(final, text);
    }
    os::closeFile(fd);  // lets the lock go, after the rename
    if (error != 0) return fail(error);
    s.lines = std::move(lines);
    s.changes.clear();
    return true;
}

std::optional<int> wholeNumber(std::string_view text, int min, int max) {
    if (text.empty()) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > max) return std::nullopt;  // before it can grow past any width
    }
    if (value < min) return std::nullopt;
    return static_cast<int>(value);
}

std::vector<std::string> lines() {
    return state().lines;
}

}  // namespace portconfig
