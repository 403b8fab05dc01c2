// recorder.cpp -- writes the session's recording as it goes: header, stamped key bytes, the end.
#include "port/session/recorder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "machine/machine.h"
#include "machine/os/os_errors.h"
#include "machine/os/posix_files.h"
#include "port/game_files.h"
#include "port/version.h"

namespace {

struct Output {
    FILE* file = nullptr;
    std::string path;
    bool failed = false;  // told once; nothing more is written to it
};

struct Recorder {
    std::vector<Output> outputs;
    GameClock clock;
    bool finished = false;
    bool failed = false;
    std::string messagePrefix;
};

Recorder& rec() {
    static Recorder* instance = new Recorder();  // lives to the end: exit paths still write
    return *instance;
}

// An output that cannot take a line is told once, naming it and the system's reason; the game goes on.
void outputFailed(Output& out, int error) {
    out.failed = true;
    rec().failed = true;
    writeErrorLine((rec().messagePrefix + "cannot write the recording " + out.path + ": " +
                    std::strerror(error != 0 ? error : EIO))
                       .c_str());
}

void writeLine(const char* line) {
    for (Output& out : rec().outputs) {
        if (out.failed) continue;
        errno = 0;
        if (std::fputs(line, out.file) < 0 || std::fputc('\n', out.file) == EOF || std::fflush(out.file) != 0)
            outputFailed(out, errno);
    }
}

void stampedLine(const char* action) {
    char line[96];
    std::snprintf(line, sizeof line, "%llu:%llu %s", static_cast<unsigned long long>(rec().clock.ms),
                  static_cast<unsigned long long>(rec().clock.n), action);
    writeLine(line);
}

// The file's bytes in hex; "absent" when there is no such file. The game's own open, so that a pipe or a
// device in the file's place never holds the start; the size is looked at before anything is read.
std::string startingBytes(const std::string& path) {
    int fd = -1;
    if (uint16_t error = os::openRegular(path, O_RDONLY, 0, fd))
        return error == linuxErrorNumber(ENOENT) ? "absent" : StartNotReadable;
    struct stat st;
    std::string bytes;
    const char* unkept = nullptr;
    if (::fstat(fd, &st) != 0) {
        unkept = StartNotReadable;
    } else if (st.st_size > static_cast<off_t>(StartingFileLimit)) {
        unkept = StartTooLarge;
    } else {
        // One byte more than the limit, for a file that grows while it is read.
        bytes.resize(StartingFileLimit + 1);
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) unkept = StartNotReadable;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (!unkept && got > StartingFileLimit) unkept = StartTooLarge;
        bytes.resize(got);
    }
    ::close(fd);
    if (unkept) return unkept;
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Where a path ends, links followed: its file's device and inode, or for a name not there yet its folder's
// and the name, which the file will have once made.
struct Place {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;  // "" for a file that is there
};

Place placeOf(const std::string& path) {
    std::string final;
    if (os::finalPath(path, final) != 0) return {};
    struct stat st;
    if (::stat(final.c_str(), &st) == 0) return {true, st.st_dev, st.st_ino, ""};
    if (errno != ENOENT || ::stat(os::folderOf(final).c_str(), &st) != 0) return {};
    return {true, st.st_dev, st.st_ino, final.substr(final.rfind('/') + 1)};
}

}  // namespace

namespace recorder {

bool addOutput(const std::string& path, bool lock, std::string& error) {
    // Opened without emptying, so that a copy that cannot lock the file leaves it as it is.
    int fd = -1;
    if (lock) {
        if (uint16_t why = os::openRegular(path, O_WRONLY | O_CREAT, 0666, fd)) {
            error = "cannot write the recording " + path + ": " +
                    (why == FileNotRegular ? "it is no regular file" : linuxErrorText(why));
            return false;
        }
    } else if ((fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666)) < 0) {
        error = "cannot write the recording " + path + ": " + std::strerror(errno);
        return false;
    }
    if (lock && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        error = path + " is being written by another copy of the game";
        return false;
    }
    if (::ftruncate(fd, 0) != 0) {
        error = "cannot write the recording " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    FILE* out = ::fdopen(fd, "w");
    if (!out) {
        ::close(fd);
        error = "cannot write the recording " + path;
        return false;
    }
    rec().outputs.push_back({out, path, false});
    return true;
}

std::string sameFileAs(const std::string& path, const std::vector<std::string>& files) {
    const Place named = placeOf(path);
    if (!named.known) return "";
    for (const std::string& file : files) {
        const Place p = placeOf(file);
        if (p.known && p.dev == named.dev && p.ino == named.ino && p.name == named.name) return file;
    }
    return "";
}

std::string refusedOutput(const std::string& path, const std::vector<std::string>& gameFiles) {
    const std::string file = sameFileAs(path, gameFiles);
    return file.empty() ? "" : "--record " + path + " would write over the game's file " + file;
}

void setMessagePrefix(const std::string& prefix) {
    rec().messagePrefix = prefix;
}

bool failed() {
    return rec().failed;
}

bool recording() {
    return !rec().outputs.empty();
}

void writeHeader(const RecordingHeader& header) {
    char line[160];
    writeLine(RecordingFirstLine);
    std::snprintf(line, sizeof line, "# game %s, port %s", GameVersion, PortVersion);
    writeLine(line);
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(line, sizeof line, "# recorded %Y-%m-%dT%H:%M:%SZ", &utc);
    writeLine(line);
    if (!header.machine.empty()) writeLine(("# machine " + header.machine).c_str());
    for (const char* name : SaveFileNames) {
        std::string path = header.folder.empty() ? name : header.folder + "/" + name;
        std::string value = startingBytes(path);
        writeLine(("# start " + std::string(name) + " " + value).c_str());
        if (value == StartNotReadable)
            writeLine(
                ("# " + std::string(name) + " could not be read: this recording cannot be replayed exactly")
                    .c_str());
        else if (value == StartTooLarge)
            writeLine(("# " + std::string(name) + " is larger than " + std::to_string(StartingFileLimit) +
                       " bytes: this recording cannot be replayed exactly")
                          .c_str());
    }
    std::snprintf(line, sizeof line, "seed %llu", static_cast<unsigned long long>(header.seed));
    writeLine(line);
}

void call(uint16_t ms) {
    rec().clock.call(ms);
}

void callEnded(uint64_t ms, uint64_t n) {
    rec().clock = GameClock{ms, n, n + 1};
}

const GameClock& clock() {
    return rec().clock;
}

void keyByte(uint8_t byte) {
    if (rec().outputs.empty()) return;
    char action[16];
    std::snprintf(action, sizeof action, "byte 0x%02X", byte);
    stampedLine(action);
}

void quit() {
    if (!rec().outputs.empty()) stampedLine("quit");
}

void displayLost() {
    if (!rec().outputs.empty()) stampedLine("display-lost");
}

void finish() {
    Recorder& r = rec();
    if (r.finished) return;
    r.finished = true;
    writeLine(RecordingEndLine);
    for (Output& out : r.outputs) {
        errno = 0;
        // closing also lets go of the lock
        if (std::fclose(out.file) != 0 && !out.failed) outputFailed(out, errno);
    }
    r.outputs.clear();
}

}  // namespace recorder
