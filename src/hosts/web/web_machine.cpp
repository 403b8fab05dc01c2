// web_machine.cpp -- the machine in a browser page: the real-time core over the page's clock, its Asyncify
// sleep, its key and visibility events and its canvas.
//
// The game runs on the page's only thread; Asyncify turns each sleep of the core into a return to the
// browser, which delivers key events and animation frames meanwhile and resumes the game afterwards. The
// page's events are queued here while the game sleeps and end the sleep; the core takes them at its next
// pass. Pacing, the pause and the keys are the core's (hosts/common/realtime.h); this file only adapts it.
#include "hosts/web/web_machine.h"

#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "hosts/common/realtime.h"
#include "machine/host.h"
#include "machine/pc.h"
#include "machine/pc/key_codes.h"
#include "machine/period/machine_profiles.h"
#include "machine/period/period.h"
#include "hosts/common/present.h"

// clang-format off
// Sleeps until `deadline` on performance.now() (Infinity: until an event), or less when an event comes.
EM_ASYNC_JS(void, web_sleep_until, (double deadline), { await Module.ketralon.sleepUntil(deadline); });
// A turn for the page without a timer (no clamp): a message to ourselves.
EM_ASYNC_JS(void, web_yield, (), { await Module.ketralon.yieldOnce(); });
EM_JS(double, web_now, (), { return performance.now(); });
EM_JS(int, web_hidden, (), { return document.hidden ? 1 : 0; });
// A frame is converted: its bands go on the canvas at the next animation frame, then web_painted().
EM_JS(void, web_show_frame, (int bands), { Module.ketralon.showFrame(bands); });
// The pause's causes or the machine profile chosen changed: the page shows them.
EM_JS(void, web_state_changed, (int pauseCauses, int profile), {
    Module.ketralon.stateChanged(pauseCauses, profile);
});
// Key bytes reached the game: the page times the key event that brought them.
EM_JS(void, web_keys_taken, (), { Module.ketralon.keysTaken(); });
// The program has ended: the page shows what it wrote, and the game is never resumed (a new one starts
// with the page).
EM_ASYNC_JS(void, web_ended, (int code), { await Module.ketralon.end(code); });
// clang-format on

namespace {

constexpr int64_t MsNs = 1'000'000;
// A poll point that finds nothing new sleeps until a key comes, or this long: a spin on KeyState changes
// nothing until a key comes, and an idle page should cost next to nothing.
constexpr int64_t IdlePollNs = 500 * MsNs;
// The window's idle poll, for a watched recording, and the shortest sleep the page takes on a timer then.
constexpr int64_t WatchIdlePollNs = 1 * MsNs;
constexpr int64_t WatchTimerNs = 4 * MsNs;
// The longest the game keeps the page (a run of waits that are already due) before it gives the browser a
// turn anyway, for events and painting.
constexpr int64_t LongestRunNs = 16 * MsNs;
// The page cannot ask the display's refresh; animation frames come at 60 a second on most.
constexpr int64_t RefreshPeriodNs = 16'666'667;

class PageHost : public RealTimeHost {
  public:
    std::vector<HostInput> queued;
    bool painting = false;  // a frame waits for its animation frame
    bool keysDelivered = false;
    // A look at the frame in this call of the game (a wait or a poll point) found it shown or handed it
    // over: the game draws only between its calls, so no later look in the call can find anything new, and
    // an idle poll point sleeps its whole time instead of waking for every look of the refresh grid.
    bool shownThisCall = false;
    int64_t lastTurnNs = 0;  // when the browser last had a turn

    int64_t nowNs() override { return static_cast<int64_t>(web_now() * 1e6); }
    void sleepUntilNs(int64_t untilNs) override {
        // Events that came while the game had the page's turn (a store of the saves, a yield) end it at once.
        if (!queued.empty()) return;
        // A watched recording's poll points pass as the window's do, a millisecond each when nothing comes:
        // the player's session took its bytes after that many of them. A shorter timer is held to 4 ms.
        if (web_watch::active() && untilNs - nowNs() < WatchTimerNs) {
            web_yield();
            lastTurnNs = nowNs();
            return;
        }
        web_sleep_until(untilNs == INT64_MAX ? INFINITY : static_cast<double>(untilNs) / 1e6);
        lastTurnNs = nowNs();
    }
    void takeInput(std::vector<HostInput>& into) override {
        into.insert(into.end(), queued.begin(), queued.end());
        queued.clear();
    }
    int64_t idlePollNs() override { return web_watch::active() ? WatchIdlePollNs : IdlePollNs; }
    // A hidden page shows nothing: no looks at the frame wake the game.
    bool showsFrames() override { return !shownThisCall && web_hidden() == 0; }
    // Asked at a look that is due; the look then hands the frame over if it changed.
    bool readyForFrame() override {
        shownThisCall = !painting && web_hidden() == 0;
        return shownThisCall;
    }
    int64_t refreshPeriodNs() override { return RefreshPeriodNs; }
    void present(const uint8_t* frame, const uint8_t* dac) override {
        const int bands = convertForPage(frame, dac, pc::graphicsMode());
        if (bands == 0) return;
        painting = true;
        web_show_frame(bands);
    }
    void chores() override {
        if (keysDelivered) {
            keysDelivered = false;
            web_keys_taken();
        }
        if (web_watch::active())
            web_watch::feed();
        else
            saveChores();
        if (nowNs() - lastTurnNs > LongestRunNs) {
            web_yield();
            lastTurnNs = nowNs();
        }
    }
    // F11 and F12 stay the browser's (fullscreen, its tools); the page has its own fullscreen button.
    void portKey(PortKey /*key*/) override {}
    void stateChanged() override;
};

struct Web {
    PageHost host;
    RealTimeMachine machine{host};
    double clockMs = 0;  // the game's own time: the waits it has made
};

Web& web() {
    static Web* instance = new Web();
    return *instance;
}

void PageHost::stateChanged() {
    web_state_changed(web().machine.pauseCauses(), web().machine.chosenProfile());
}

bool tapKeyByte(uint8_t byte) {
    web().host.keysDelivered = true;
    return web_watch::active() ? web_watch::fromKeyboard(byte) : web_session::keyByte(byte);
}

}  // namespace

void startMachine() {
    Web& w = web();
    w.machine.setByteTap(tapKeyByte);
    w.machine.startProfile(MachineProfiles[w.machine.chosenProfile()]);
    w.host.lastTurnNs = w.host.nowNs();
}

void queueInput(const HostInput& input) {
    web().host.queued.push_back(input);
}

void startWatching() {
    web().machine.setWatching(true);
}

void idleWhileWatched() {
    web().machine.takeInput();
    web().machine.idle(IdlePollNs);
}

namespace backend {

void videoModeChanged(bool graphics) {
    web().machine.videoModeChanged(graphics);
}

void wait(uint16_t ms) {
    Web& w = web();
    web_session::call(ms);
    web_watch::call(false);
    w.host.shownThisCall = false;
    w.machine.wait(ms);
    w.clockMs += ms;
}

void poll() {
    web_session::call(0);
    web_watch::call(true);
    web().host.shownThisCall = false;
    web().machine.poll();
}

uint64_t seed() {
    return web_watch::active() ? web_watch::seed() : web_session::seed();
}

void frameDone(FrameEnd end) {
    web().machine.frameDone(end);
    if (end != FrameEnd::None) web_session::gameEnded();
}

void beforeExit(int code) {
    if (web_watch::active()) {
        web_watch::end();
    } else {
        web_session::end();
        saveChores();
    }
    web_ended(code);
}

}  // namespace backend

extern "C" {

EMSCRIPTEN_KEEPALIVE void web_key(int usage, int press, int repeat, int alt) {
    web().host.queued.push_back(HostInput::key(static_cast<uint16_t>(usage), press != 0, repeat != 0, alt != 0));
}

EMSCRIPTEN_KEEPALIVE void web_focus(int focused) {
    web().host.queued.push_back(HostInput::state(HostInput::Focus, focused != 0));
}

EMSCRIPTEN_KEEPALIVE void web_visibility(int hidden) {
    web().host.queued.push_back(HostInput::state(HostInput::Hidden, hidden != 0));
    // A tab in the background may be closed without another turn: what was played goes to storage at once.
    if (hidden && !web_watch::active()) storeKeptSoon();
}

EMSCRIPTEN_KEEPALIVE void web_painted() {
    web().host.painting = false;
}

EMSCRIPTEN_KEEPALIVE double web_clock_ms() {
    return web().clockMs;
}

// The period PCs the page can play on, slowest first, and the one chosen (the page chooses before the
// program starts, and may change it while it runs, as F7 and F8 do).
EMSCRIPTEN_KEEPALIVE int web_machine_count() {
    return MachineProfileCount;
}

EMSCRIPTEN_KEEPALIVE const char* web_machine_name(int index) {
    return index >= 0 && index < MachineProfileCount ? MachineProfiles[index].name : "";
}

EMSCRIPTEN_KEEPALIVE int web_machine() {
    return web().machine.chosenProfile();
}

EMSCRIPTEN_KEEPALIVE int web_set_machine(int index) {
    if (index < 0 || index >= MachineProfileCount) return 0;
    web().machine.chooseProfile(index);
    return 1;
}

// The game's clock plus the modelled work so far: the time a player on the period PC lived through.
EMSCRIPTEN_KEEPALIVE double web_machine_ms() {
    return web().clockMs + static_cast<double>(period::totalNs()) / 1e6;
}

EMSCRIPTEN_KEEPALIVE double web_frames() {
    return static_cast<double>(web().machine.frames());
}

}  // extern "C"
