// window_host.cpp -- the window as the real-time core's host on the game thread (the steady clock, the sleep
// on the condition variable, the input the window thread queued, the frame handed to it), and the backend
// calls answered through the core.
#include "hosts/sdl/window_host.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "hosts/common/realtime.h"
#include "hosts/sdl/screenshot.h"
#include "hosts/sdl/session.h"
#include "port/machine_choice.h"
#include "port/session/recorder.h"
#include "shell/program.h"

namespace window {

std::string ask(Request request) {
    Shared& s = shared();
    std::unique_lock<std::mutex> hold(s.lock);
    s.request = request;
    hold.unlock();
    wakeWindowThread();
    hold.lock();
    // A window thread that lost its display answers nothing more.
    s.gameWakes.wait(hold, [&s] { return s.request == Request::None || s.displayLost; });
    return s.displayLost ? std::string() : s.requestFailure;
}

namespace {

int64_t sinceEpochNs(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

class WindowHost : public RealTimeHost {
  public:
    int64_t nowNs() override { return sinceEpochNs(Clock::now()); }

    void sleepUntilNs(int64_t until) override {
        Shared& s = shared();
        // A pause without a window has no next look: it is looked at again a few times a second.
        const Clock::time_point latest = Clock::now() + milliseconds(100);
        const Clock::time_point wanted{std::chrono::duration_cast<Clock::duration>(
            std::chrono::nanoseconds(std::min(until, sinceEpochNs(latest))))};
        std::unique_lock<std::mutex> hold(s.lock);
        s.gameWakes.wait_until(hold, wanted, [&s] { return !s.input.empty() || s.displayLost; });
    }

    void takeInput(std::vector<HostInput>& into) override {
        Shared& s = shared();
        std::lock_guard<std::mutex> hold(s.lock);
        if (s.input.empty()) return;
        into.insert(into.end(), s.input.begin(), s.input.end());
        s.input.clear();
    }

    // A poll point that finds nothing gives the core away for a millisecond: a key is seen that soon.
    int64_t idlePollNs() override { return 1'000'000; }

    bool showsFrames() override { return shared().windowOpen; }

    bool readyForFrame() override {
        Shared& s = shared();
        if (!s.windowVisible) return false;
        std::lock_guard<std::mutex> hold(s.lock);
        return !s.frameHanded && !s.painting;  // still busy with the last one: look again later
    }

    int64_t refreshPeriodNs() override { return shared().refreshPeriodNs; }

    void present(const uint8_t* frame, const uint8_t* dac) override {
        Shared& s = shared();
        {
            std::lock_guard<std::mutex> hold(s.lock);
            s.frame = frame;
            s.dac = dac;
            s.frameHanded = true;
        }
        wakeWindowThread();
    }

    // After the key bytes: a replay's own bytes, a lost display, F12's screenshot, and a closed window (or an
    // interrupt from the terminal), which quits as the menu's quit key does.
    void chores() override;

    void portKey(PortKey key) override {
        if (key == PortKey::Screenshot) requestScreenshot();  // taken in this pass's chores
        if (key != PortKey::Fullscreen) return;
        {
            std::lock_guard<std::mutex> hold(shared().lock);
            shared().fullscreenToggles++;
        }
        wakeWindowThread();
    }

    void stateChanged() override;

    void profileTaken(const MachineProfile& profile) override { rememberMachineProfile(profile); }
};

WindowHost& host() {
    static WindowHost* instance = new WindowHost();
    return *instance;
}

// Lives to the end of the process, as the records do.
RealTimeMachine& core() {
    static RealTimeMachine* instance = new RealTimeMachine(host());
    return *instance;
}

void WindowHost::stateChanged() {
    Shared& s = shared();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.paused = core().paused();
        s.chosenProfile = core().chosenProfile();
    }
    wakeWindowThread();
}

// While a replay is over: the keys are only looked at, the window kept painted.
void idleWhileWatching() {
    core().takeInput();
    if (core().quitAsked()) session::quit();
    core().idle(int64_t{WindowThreadPauseMs} * 1'000'000);
}

void WindowHost::chores() {
    Shared& s = shared();
    GameSide& g = game();
    session::feed(pc::keyByte, idleWhileWatching);
    if (s.displayLost && !g.losingDisplay) {
        g.losingDisplay = true;
        g.shuttingDown = true;
        session::displayLost();
        quitOnLostDisplay(LostDisplayLine);
    }
    takeScreenshotIfRequested();
    if (core().quitAsked() && !g.shuttingDown) {
        g.shuttingDown = true;
        if (session::quit()) shutDown();
    }
}

}  // namespace

void startGameSide() {
    // The player's keys go through the session (the recorder hears them; a replay keeps them from the game).
    core().setByteTap(session::fromKeyboard);
    core().setWatching(session::replaying());
}

void startProfile(const MachineProfile& profile) {
    core().startProfile(profile);
}

void stopWindowThread() {
    GameSide& g = game();
    if (!g.started) return;
    g.started = false;
    ask(Request::Stop);
    g.windowThread.join();
}

}  // namespace window

// ---- what the window's machine answers -------------------------------------------------------------

namespace backend {

using namespace window;

void videoModeChanged(bool graphics) {
    if (!game().started) return;
    if (graphics) {
        if (!shared().windowOpen) {
            std::string failure = ask(Request::Open);
            if (!failure.empty()) {
                writeErrorLine(("ketralon: " + failure).c_str());
                exitProgram(1);
            }
        }
        core().videoModeChanged(true);
    } else if (shared().windowOpen) {
        ask(Request::Close);
    }
}

void wait(uint16_t ms) {
    session::call(ms, false);
    core().wait(ms);
}

void poll() {
    session::call(0, true);
    core().poll();
    if (pollObserver) pollObserver();
}

uint64_t seed() {
    return session::seed();
}

void frameDone(FrameEnd end) {
    session::frameDone(end);
    core().frameDone(end);
    if (frameObserver) frameObserver(end);
}

void beforeExit(int code) {
    session::end();
    if (!game().started) return;
    if (shared().displayLost) {
        // The window thread cannot be stopped, and it holds the X library's lock that the libraries' own
        // exit handlers would wait for: the process ends here, with what it wrote flushed.
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(code);
    }
    stopWindowThread();
    if (session::failed()) std::exit(1);  // the trace could not be written: a failed run, whatever the game did
}

// Copies of the game here share the system's folder: the system's lock on the file (flock) is theirs.
uint16_t lockFile(const char* /*path*/, bool /*exclusive*/, uint32_t /*waitMs*/) {
    return 0;
}

void closingFile(int /*fd*/) {}

}  // namespace backend
