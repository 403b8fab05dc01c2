// session.cpp -- the window game's recording, trace and replay.
#include "hosts/sdl/session.h"

#include <chrono>
#include <cstdio>
#include <vector>

#include "hosts/sdl/window_title.h"
#include "machine/os/make_folders.h"
#include "machine/period/machine_profiles.h"
#include "machine/period/period.h"
#include "port/session/recorder.h"
#include "port/session/replay.h"
#include "port/session/script.h"
#include "port/trace.h"

namespace {

constexpr uint8_t EscMake = 0x01;

struct Session {
    uint64_t seed = 0;
    std::string saveFolder;
    FrameTrace trace;
    // Watching a recording
    bool replaying = false;
    std::vector<ScriptEvent> events;
    size_t next = 0;
    bool stopWatching = false;  // Esc: the next call ends the program
    bool over = false;          // the recording is played out: any key closes the window
    bool pollPoint = false;     // the call now running is a poll point
    // What startRecording writes, as startSession was given it
    std::string recordPath;
    std::string machineName;
    bool dataFound = false;
    std::vector<std::string> gameFiles;  // the data and save files, which no recording may write over
};

Session& state() {
    static Session* instance = new Session();
    return *instance;
}

bool startReplay(const std::string& path, std::string& error) {
    Session& s = state();
    ScriptHeader header;
    if (!readRecording(path, s.events, header, error)) return false;
    for (const ScriptEvent& e : s.events)
        if (e.kind == ScriptEvent::Kind::Snap) {
            error = path + " line " + std::to_string(e.line) + ": a snap has no place in the window";
            return false;
        }
    if (!header.warning.empty())
        std::fprintf(stderr, "ketralon: %s\n", inRecording(path, header.warning).c_str());
    s.seed = header.seedGiven ? header.seed : s.seed;
    if (!startReplayFolder("", "ketralon-watch", header, s.saveFolder, error)) return false;
    s.replaying = true;
    setTitleNote("replay");
    return true;
}

// The recording is played out: the window keeps its last frame until a key or a close.
[[noreturn]] void replayOver(void (*idle)()) {
    Session& s = state();
    writeErrorLine("ketralon: the replay is over; press a key to close the window");
    setTitleNote("replay over: press a key");
    s.over = true;
    while (!s.stopWatching)
        idle();
    exitProgram(0);
}

// Stamped events are due at the call that ends at their time after N others; plain ones once reached.
bool due(const ScriptEvent& e) {
    const GameClock& c = recorder::clock();
    if (e.timeMs != c.ms) return e.timeMs < c.ms;
    return e.call < 0 || static_cast<uint64_t>(e.call) <= c.n;
}

}  // namespace

bool startSession(const WindowOptions& options, const char* machineName, const Places& places,
                  std::string& error, int& exitCode) {
    Session& s = state();
    s.seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    s.saveFolder = places.saveDir;
    s.gameFiles = gameFilePaths(places);
    exitCode = 1;
    removeStaleReplayFolders();
    if (!options.replay.empty()) {
        exitCode = 64;
        if (!options.record.empty()) {
            error = "--record and --replay cannot be used together";
            return false;
        }
        if (!startReplay(options.replay, error)) return false;
        exitCode = 1;
    }
    if (!options.record.empty()) {
        if (std::string refused = recorder::refusedOutput(options.record, s.gameFiles); !refused.empty()) {
            exitCode = 64;
            error = refused;
            return false;
        }
    }
    s.recordPath = options.record;
    s.machineName = machineName;
    s.dataFound = places.dataFound;
    if (!options.trace.empty() && !s.trace.open(options.trace, error)) return false;
    return true;
}

bool startRecording(std::string& error) {
    Session& s = state();
    if (s.replaying) return true;
    recorder::setMessagePrefix("ketralon: ");
    if (!s.recordPath.empty() && !recorder::addOutput(s.recordPath, false, error)) return false;
    // The last session is kept whatever the options; a second copy of the game leaves it to the first.
    // The save folder may not be there yet: made private to its user, as the game makes it.
    if (s.dataFound && !s.saveFolder.empty()) makeFolders(s.saveFolder, 0700);
    std::string last = (s.saveFolder.empty() ? "" : s.saveFolder + "/") + "last-session.replay";
    std::string ignored;
    if (std::string file = s.dataFound ? recorder::sameFileAs(last, s.gameFiles) : ""; !file.empty())
        std::fprintf(stderr, "ketralon: %s is the game's file %s; the last session is not kept\n",
                     last.c_str(), file.c_str());
    else if (s.dataFound)
        recorder::addOutput(last, true, ignored);
    RecordingHeader header;
    header.seed = s.seed;
    header.folder = s.saveFolder;
    header.machine = s.machineName;
    if (recorder::recording()) recorder::writeHeader(header);
    return true;
}

const std::string& sessionSaveFolder() {
    return state().saveFolder;
}

namespace session {

uint64_t seed() {
    return state().seed;
}

bool replaying() {
    return state().replaying;
}

void call(uint16_t ms, bool pollPoint) {
    recorder::call(ms);
    state().pollPoint = pollPoint;
}

bool fromKeyboard(uint8_t byte) {
    Session& s = state();
    if (!s.replaying) {
        recorder::keyByte(byte);
        return true;
    }
    if (byte == EscMake || (s.over && byte < 0x80)) s.stopWatching = true;
    return false;
}

void feed(void (*give)(uint8_t byte), void (*idle)()) {
    Session& s = state();
    if (!s.replaying) return;
    if (s.stopWatching) exitProgram(0);
    bool gave = false;
    while (s.next < s.events.size() && due(s.events[s.next])) {
        const ScriptEvent& e = s.events[s.next++];
        if (e.kind != ScriptEvent::Kind::Key) replayOver(idle);  // the session ended here
        give(e.byte);
        gave = true;
    }
    if (s.next < s.events.size()) return;
    // The game waits for a key the recording does not have; or, once the game has seen the last event, its
    // clock has passed it: what follows is not in the recording (a key held at the name prompt repeats in
    // waits alone, for ever).
    if (s.pollPoint || (!gave && !s.events.empty() && recorder::clock().ms > s.events.back().timeMs))
        replayOver(idle);
}

bool quit() {
    Session& s = state();
    if (s.replaying) exitProgram(0);
    recorder::quit();
    return true;
}

void displayLost() {
    if (!state().replaying) recorder::displayLost();
}

// A trace that cannot be written is told once and stops; the player's game goes on.
void frameDone(FrameEnd end) {
    FrameTrace& trace = state().trace;
    if (!trace.frameDone(end, recorder::clock().ms)) writeErrorLine(("ketralon: " + trace.failure()).c_str());
}

void end() {
    Session& s = state();
    recorder::finish();
    if (!s.trace.close()) writeErrorLine(("ketralon: " + s.trace.failure()).c_str());
    removeReplayFolder();
}

bool failed() {
    return !state().trace.failure().empty() || recorder::failed();
}

}  // namespace session
