// web_watch.cpp -- a recording watched in the page, as the window's --replay plays it: in a folder of its
// own, the browser's storage never touched.
//
// The page runs the program with `--replay FILE` (the file put into the page's memory by its script). The
// recording's starting files go into a fresh temporary folder (port/session/replay.h), which becomes the
// game's folder; the saves' storage is never mounted, read or written. The recorded bytes reach the game at
// the calls their stamps name; the player's keys are not the game's: Space pauses and goes on (the core's
// rules for watching), Esc stops. Once the recording is played out, the last frame stays until a key.
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hosts/web/web_machine.h"
#include "machine/host.h"
#include "machine/pc.h"
#include "port/session/recorder.h"
#include "port/session/replay.h"
#include "port/session/script.h"

// clang-format off
// The recording is played out: the page says a key ends the watching.
EM_JS(void, web_watch_over, (), { Module.ketralon.watchOver && Module.ketralon.watchOver(); });
// clang-format on

namespace {

constexpr uint8_t EscMake = 0x01;

struct Watch {
    bool active = false;
    uint64_t seed = 0;
    std::vector<ScriptEvent> events;
    size_t next = 0;
    bool stop = false;       // Esc, or any key once over: the next call ends the program
    bool over = false;       // played out: the last frame stays
    bool pollPoint = false;  // the machine call now running is a poll point
};

Watch& watch() {
    static Watch* instance = new Watch();
    return *instance;
}

// A stamped event is due at the call that ends at its time after N others; a plain one once reached.
bool due(const ScriptEvent& e) {
    const GameClock& c = recorder::clock();
    if (e.timeMs != c.ms) return e.timeMs < c.ms;
    return e.call < 0 || static_cast<uint64_t>(e.call) <= c.n;
}

[[noreturn]] void playedOut() {
    Watch& w = watch();
    w.over = true;
    web_watch_over();
    while (!w.stop)
        idleWhileWatched();
    exitProgram(0);
}

}  // namespace

namespace web_watch {

bool start(const char* path) {
    Watch& w = watch();
    w.active = true;  // from here on storage is off, even for a recording that is refused
    // Emscripten starts with a umask of 0777, which would leave every file the game saves unwritable.
    ::umask(022);
    ScriptHeader header;
    std::string error, folder;
    if (!readRecording(path, w.events, header, error)) {
        std::fprintf(stderr, "ketralon: %s\n", error.c_str());
        return false;
    }
    for (const ScriptEvent& e : w.events)
        if (e.kind == ScriptEvent::Kind::Snap) {
            std::fprintf(stderr, "ketralon: %s line %d: a snap has no place in the page\n", path, e.line);
            return false;
        }
    if (!header.warning.empty())
        std::fprintf(stderr, "ketralon: %s\n", inRecording(path, header.warning).c_str());
    if (!startReplayFolder("", "ketralon-watch", header, folder, error) || ::chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "ketralon: %s\n", error.c_str());
        return false;
    }
    w.seed = header.seedGiven ? header.seed : 0;
    return true;
}

bool active() {
    return watch().active;
}

uint64_t seed() {
    return watch().seed;
}

void call(bool pollPoint) {
    watch().pollPoint = pollPoint;
}

bool fromKeyboard(uint8_t byte) {
    Watch& w = watch();
    if (byte == EscMake || (w.over && byte < 0x80)) w.stop = true;
    return false;
}

void feed() {
    Watch& w = watch();
    if (w.over) return;
    if (w.stop) exitProgram(0);
    while (w.next < w.events.size() && due(w.events[w.next])) {
        const ScriptEvent& e = w.events[w.next++];
        if (e.kind != ScriptEvent::Kind::Key) playedOut();  // the session ended here
        pc::keyByte(e.byte);
    }
    // The game waits for a key the recording does not have.
    if (w.next == w.events.size() && w.pollPoint) playedOut();
}

void end() {
    removeReplayFolder();
}

}  // namespace web_watch
