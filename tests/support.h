// support.h -- what the tests share: a fresh machine, the end of the program caught, temporary folders,
// and runs of ketralon-headless.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/pc.h"
#include "hosts/headless/headless.h"

// A fresh headless machine (text mode, nothing installed) whose ends of the program throw ProgramExit.
// `script` is taken as a headless script; a bad one fails the test.
void freshMachine(uint32_t granularity = 65536, const std::string& script = "");
void freshMachineWith(HeadlessOptions options, const std::string& script = "");
// A fresh machine with VesaScreen cleared and mode 101h set, ready to draw.
void freshScreen(uint32_t granularity = 65536);

// Runs `body`; the exit code it ends the program with, or -1 when it returns.
int exitCodeOf(const std::function<void()>& body);

// The visible frame's pixel at (x, y).
uint8_t pixelAt(int x, int y);

// A temporary folder that is the current directory while the object lives.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Copies pic.dat, font16.dat and sprites.dat of the build into the folder.
    void copyDataFiles() const;

  private:
    std::string path_;
    std::string previous_;
};

// The memory devices a test may want in place of a file, by their minor numbers (the major is 1).
enum class MemoryDevice { Null = 3, Zero = 5, Full = 7, Urandom = 9 };
// Makes `path` a character device node of the test's own, mode 0666, and checks that it behaves as that
// device, so that no test links to or hands the game the system's node: a faulty build run as root would
// rename its file over it for the whole machine. "" when made; otherwise why not (mknod refused without
// CAP_MKNOD, or a node on a nodev mount that does not open), `path` removed, for the test to skip with.
std::string makeDeviceNode(const std::string& path, MemoryDevice device);

struct HeadlessRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs ketralon-headless (or another build of it, `binary`) in `dir` with the script (written to a file
// there) and extra arguments.
HeadlessRun runHeadless(const std::string& dir, const std::string& script,
                        const std::vector<std::string>& args = {}, const std::string& binary = "");
// The same with the arguments alone.
HeadlessRun runHeadlessWith(const std::string& dir, const std::vector<std::string>& args,
                            const std::string& binary = "");

std::string readTextFile(const std::string& path);
// A frame trace without its clocks ("t" and machineMs): the game's frames alone. A script's virtual clock
// jumps at poll points where its recording's, the game's own, does not.
std::string traceWithoutTimes(const std::string& trace);

// Every operator new of the test binary counts here, so a test can show that a stretch allocates nothing.
uint64_t heapAllocations();
