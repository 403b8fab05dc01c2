// headless_machine.cpp -- the machine without a window: virtual time, scripted keys, snaps and the trace.
#include "hosts/headless/headless.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "machine/period/period.h"
#include "hosts/common/png_file.h"
#include "hosts/headless/input_digest.h"
#include "port/file_places.h"
#include "port/game_files.h"
#include "port/game_results.h"
#include "machine/os/make_folders.h"
#include "port/session/game_clock.h"
#include "port/session/recorder.h"
#include "port/trace.h"
#include "shell/program.h"

namespace {

struct Headless {
    HeadlessOptions options;
    std::vector<ScriptEvent> events;
    size_t next = 0;
    GameClock clock;  // moved by waits and poll points; stamped events are taken by its calls
    // What --record stamps by: the game's own clock as the window keeps it, moved by the waits alone. The
    // virtual clock's moves at poll points are the script's, and no real-time replay would make them.
    GameClock gameClock;
    FrameTrace trace;
    uint64_t framesDone = 0;
    void (*observer)(FrameEnd) = nullptr;
    bool recording = false;      // --record: the recorder is touched only then (it is made on first use)
    bool graphicsShown = false;  // a graphics mode was set and not yet left
    bool lastSnapped = false;    // a replay's `last` is the first end's frame
    // With --results: what the games were given so far (input_digest.h), and the machine calls made.
    bool digesting = false;
    Sha256 input;
    uint64_t calls = 0;
};

Headless& headless() {
    static Headless* instance = new Headless();
    return *instance;
}

[[noreturn]] void endRun(int code, const char* why) {
    writeErrorLine(why);
    exitProgram(code);
}

// A replay with a dump folder leaves the last frame shown in graphics mode there as `last`: the one a
// recorded end came at, or else the one shown when the game went back to text mode, or at the very end.
void snapTheLastFrame() {
    Headless& h = headless();
    if (h.options.replayPath.empty() || h.options.dumpDir.empty() || !h.graphicsShown || h.lastSnapped)
        return;
    h.lastSnapped = true;
    writeSnap(h.options.dumpDir, "last");
}

void take(const ScriptEvent& event) {
    Headless& h = headless();
    if (h.digesting && event.kind != ScriptEvent::Kind::Snap) {
        h.input.addText("event");
        h.input.addNumber(h.calls);
        h.input.addNumber(static_cast<uint64_t>(event.kind));
        h.input.addNumber(event.byte);
    }
    if (event.kind == ScriptEvent::Kind::Key) {
        pc::keyByte(event.byte);
        if (h.recording) recorder::keyByte(event.byte);
    } else if (event.kind == ScriptEvent::Kind::Quit) {
        snapTheLastFrame();
        if (h.recording) recorder::quit();
        shutDown();  // as the window does when it is closed
    } else if (event.kind == ScriptEvent::Kind::DisplayLost) {
        snapTheLastFrame();
        if (h.recording) recorder::displayLost();
        quitOnLostDisplay(LostDisplayLine);  // as the window does when its X server goes
    } else {
        errno = 0;
        if (!writeSnap(h.options.dumpDir, event.name)) {
            std::string line = "headless: cannot write snap " + event.name + " into " + h.options.dumpDir +
                               ": " + pngFailureReason(errno);
            endRun(1, line.c_str());
        }
    }
}

// Takes every event due by `until`, each at its own time; a stamped event at `until` only from the call
// it names on (`call` is this one's count among the calls ending at `until`).
void takeEventsUntil(uint64_t until, uint64_t call = UINT64_MAX) {
    Headless& h = headless();
    while (h.next < h.events.size() && h.events[h.next].timeMs <= until) {
        const ScriptEvent& event = h.events[h.next];
        if (event.timeMs == until && event.call >= 0 && static_cast<uint64_t>(event.call) > call) break;
        h.next++;
        if (event.timeMs > h.clock.ms) h.clock.ms = event.timeMs;
        take(event);
    }
}

// The machine call starting now (a wait of `ms`, 0 for a poll point) on the recorded clock: the key bytes
// taken in it are stamped with its end there.
void stampCall(uint16_t ms) {
    GameClock& c = headless().gameClock;
    c.call(ms);
    recorder::callEnded(c.ms, c.n);
}

[[noreturn]] void replayOver() {
    snapTheLastFrame();
    endRun(0, "headless: the replay is over");
}

// A replay whose events are all taken is over once its clock has passed the last one: what the game does
// after that, with no key to come, is not in the recording (a key held at the name prompt would repeat for
// ever in waits alone). Looked at as a call begins, so that the game has seen the last event.
void endAReplayPlayedOut() {
    Headless& h = headless();
    if (h.options.replayPath.empty() || h.events.empty() || h.next < h.events.size()) return;
    if (h.clock.ms > h.events.back().timeMs) replayOver();
}

[[noreturn]] void timeLimitReached() {
    Headless& h = headless();
    h.clock.ms = h.options.maxTimeMs;
    char line[128];
    std::snprintf(line, sizeof line, "headless: virtual time passed %llu ms (--max-time)",
                  static_cast<unsigned long long>(h.options.maxTimeMs));
    endRun(ExitTimeLimit, line);
}

// A trace that cannot be written in full is a failed run, whatever the game did.
[[noreturn]] void traceFailed() {
    endRun(1, ("headless: " + headless().trace.failure()).c_str());
}

// A results file that cannot be written in full is a failed run, as a trace is.
void resultsWritten(int error) {
    if (error == 0) return;
    std::string line = "headless: cannot write the results file " + headless().options.resultsPath + ": " +
                       std::strerror(error);
    endRun(1, line.c_str());
}

}  // namespace

// ---- what the headless machine answers ----------------------------------------------------------

namespace backend {

void videoModeChanged(bool graphics) {
    Headless& h = headless();
    // Display memory still holds the last graphics frame: text mode draws elsewhere.
    if (!graphics) snapTheLastFrame();
    h.graphicsShown = graphics;
}

void wait(uint16_t ms) {
    Headless& h = headless();
    h.calls++;
    period::takeWorkNs();
    endAReplayPlayedOut();
    uint64_t target = h.clock.ms + ms;
    if (h.recording) stampCall(ms);
    if (target > h.options.maxTimeMs) {
        takeEventsUntil(h.options.maxTimeMs);
        timeLimitReached();
    }
    uint64_t call = h.clock.callEndingAt(target);
    takeEventsUntil(target, call);
    h.clock.ms = target;
}

void poll() {
    Headless& h = headless();
    h.calls++;
    period::takeWorkNs();
    if (h.next >= h.events.size()) {
        if (h.options.replayPath.empty())
            endRun(ExitScriptUsedUp, "headless: the script is used up (waiting for a key)");
        replayOver();
    }
    if (h.events[h.next].timeMs > h.options.maxTimeMs) timeLimitReached();
    uint64_t until = h.events[h.next].timeMs > h.clock.ms ? h.events[h.next].timeMs : h.clock.ms;
    uint64_t call = h.clock.callEndingAt(until);
    if (h.recording) stampCall(0);
    takeEventsUntil(until, call);
    h.clock.ms = until;
}

uint64_t seed() {
    Headless& h = headless();
    if (h.options.seedGiven) return h.options.seed;
    return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

void frameDone(FrameEnd end) {
    Headless& h = headless();
    h.framesDone++;
    period::takeWorkNs();
    if (h.trace.frameInGame() == 0) resultsWritten(gameresults::settle());
    const uint64_t game = h.trace.game();
    if (!h.trace.frameDone(end, h.clock.ms)) traceFailed();
    if (h.observer) h.observer(end);
    if (end != FrameEnd::None) gameresults::gameOver(game, end, h.digesting ? h.input.hex() : std::string());
    if (h.options.maxFrames != 0 && h.framesDone == h.options.maxFrames) {
        char line[128];
        std::snprintf(line, sizeof line, "headless: %llu frames played (--max-frames)",
                      static_cast<unsigned long long>(h.framesDone));
        endRun(ExitTimeLimit, line);
    }
}

void beforeExit(int /*code*/) {
    Headless& h = headless();
    snapTheLastFrame();
    if (h.recording) recorder::finish();
    if (int error = gameresults::close(); error != 0) {
        writeErrorLine(
            ("headless: cannot write the results file " + h.options.resultsPath + ": " + std::strerror(error))
                .c_str());
        std::fflush(stdout);
        std::exit(1);
    }
    if (!h.trace.close()) {
        writeErrorLine(("headless: " + h.trace.failure()).c_str());
        std::fflush(stdout);
        std::exit(1);
    }
    // A recording that could not be written in full was told when it happened; the run failed.
    if (h.recording && recorder::failed()) {
        std::fflush(stdout);
        std::exit(1);
    }
}

// Copies of the game here share the system's folder: the system's lock on the file (flock) is theirs.
uint16_t lockFile(const char* /*path*/, bool /*exclusive*/, uint32_t /*waitMs*/) {
    return 0;
}

void closingFile(int /*fd*/) {}

}  // namespace backend

// ---- the runner's side --------------------------------------------------------------------------

bool startHeadless(const HeadlessOptions& options, std::vector<ScriptEvent> events, std::string& error) {
    Headless& h = headless();
    h = Headless{};
    h.options = options;
    h.events = std::move(events);
    pc::Config config;
    config.granularity = options.granularity;
    config.videoBios = options.videoBios;
    Places places;
    places.dataDir = options.dataDir;
    places.saveDir = options.saveDir;
    applyPlaces(places, config);
    // Before anything is made or written: a recording never goes over one of the game's files.
    if (!options.recordPath.empty())
        if (error = recorder::refusedOutput(options.recordPath, gameFilePaths(places)); !error.empty())
            return false;
    pc::reset(config);
    period::start(*options.machine);
    for (const ScriptEvent& e : h.events)
        if (e.kind == ScriptEvent::Kind::Snap && options.dumpDir.empty()) {
            error = "script line " + std::to_string(e.line) + ": snap needs --dump";
            return false;
        }
    if (!options.dumpDir.empty() && !makeFolders(options.dumpDir, 0777)) {
        error = "cannot make the dump folder " + options.dumpDir;
        return false;
    }
    if (!options.tracePath.empty() && !h.trace.open(options.tracePath, error)) return false;
    const std::string folder = options.saveDir.empty() ? "" : options.saveDir + "/";
    const std::string table = SaveFileNames[0];  // highscor.dat
    if (!options.resultsPath.empty() && !gameresults::open(options.resultsPath, folder + table, error))
        return false;
    if (!options.recordPath.empty()) {
        // The seed is chosen now, so that the header can name it.
        if (!h.options.seedGiven) h.options.seed = backend::seed();
        h.options.seedGiven = true;
        if (!recorder::addOutput(options.recordPath, false, error)) return false;
        recorder::setMessagePrefix("headless: ");
        h.recording = true;
        RecordingHeader header;
        header.seed = h.options.seed;
        header.machine = options.machine->name;
        header.folder = options.saveDir;
        recorder::writeHeader(header);
    }
    if (!options.resultsPath.empty()) {
        // Each game's digest starts from the save files as the game will find them, and the seed.
        h.digesting = true;
        for (const char* name : SaveFileNames) {
            std::vector<uint8_t> bytes;
            FILE* in = std::fopen((folder + name).c_str(), "rb");
            if (in)
                for (int c; (c = std::fgetc(in)) != EOF;)
                    bytes.push_back(static_cast<uint8_t>(c));
            h.input.addText("file");
            h.input.addText(name);
            h.input.addNumber(in ? 1 : 0);
            h.input.addNumber(bytes.size());
            h.input.add(bytes.data(), bytes.size());
            if (in) std::fclose(in);
        }
        // The seed is chosen now when none is given, as for --record, so that the digest holds the one used.
        if (!h.options.seedGiven) h.options.seed = backend::seed();
        h.options.seedGiven = true;
        h.input.addText("seed");
        h.input.addNumber(h.options.seed);
    }
    return true;
}

void setFrameObserver(void (*observer)(FrameEnd end)) {
    headless().observer = observer;
}

uint64_t headlessClockMs() {
    return headless().clock.ms;
}

uint64_t headlessMachineNs() {
    return headless().clock.ms * 1'000'000 + period::totalNs();
}

uint64_t headlessFramesDone() {
    return headless().framesDone;
}

bool writeSnap(const std::string& dir, const std::string& name) {
    std::string base = dir + "/" + name;
    FILE* png = std::fopen((base + ".png").c_str(), "wb");
    if (!png || !writeFramePng(png)) return false;
    auto writeBytes = [](const std::string& path, const uint8_t* bytes, size_t count) {
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out) return false;
        bool ok = std::fwrite(bytes, 1, count, out) == count;
        return std::fclose(out) == 0 && ok;
    };
    return writeBytes(base + ".frame", pc::displayMemory(), pc::ScreenBytes) &&
           writeBytes(base + ".dac", pc::dac(), 768);
}
