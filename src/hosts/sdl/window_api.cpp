// window_api.cpp -- what outside the window machine may ask of it (sdl_machine.h): its start and stop, key
// events, the title's note, the profile, the pause, the observers of test programs, the paint times.
#include <signal.h>
#ifndef _WIN32
#include <sys/eventfd.h>
#endif

#include "hosts/sdl/sdl_machine.h"
#include "hosts/sdl/window_host.h"
#include "hosts/sdl/window_state.h"
#include "hosts/sdl/window_thread.h"
#include "hosts/sdl/windows_window.h"

using namespace window;

bool startSdl() {
    GameSide& g = game();
    [[maybe_unused]] Shared& s = shared();
    std::string why;
    if (!startSdlVideo(why)) {
        writeErrorLine(("ketralon: cannot open a window (is there a display?): " + why).c_str());
        return false;
    }
#ifndef _WIN32
    s.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
#endif
    startGameSide();
    g.windowThread = std::thread(windowThreadMain);
    g.started = true;
#ifdef _WIN32
    // A closed console and the end of the Windows session quit as SIGTERM does.
    watchSessionEnd(hangupReceived);
#else
    // A closed terminal quits as SIGTERM does (SDL turns SIGTERM and SIGINT into a quit, SIGHUP not).
    struct sigaction hangup {};
    hangup.sa_handler = hangupReceived;
    sigemptyset(&hangup.sa_mask);
    ::sigaction(SIGHUP, &hangup, nullptr);
#endif
    return true;
}

void stopSdl() {
    stopWindowThread();
}

void queueKeyEvent(uint16_t usage, bool press) {
    SDL_Event event{};
    event.type = press ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = press ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(usage);
    event.key.timestamp = SDL_GetTicks();
    SDL_PushEvent(&event);
    wakeWindowThread();
}

void setMachineProfile(const MachineProfile& profile) {
    startProfile(profile);
}

const char* currentMachineName() {
    return MachineProfiles[shared().chosenProfile].name;
}

void requestPause(bool pause) {
    {
        std::lock_guard<std::mutex> hold(shared().lock);
        shared().input.push_back(HostInput::state(HostInput::Request, pause));
    }
    shared().gameWakes.notify_all();
}

bool machinePaused() {
    std::lock_guard<std::mutex> hold(shared().lock);
    return shared().paused;
}

void setWindowFrameObserver(void (*observer)(FrameEnd end)) {
    frameObserver = observer;
}

void setWindowPollObserver(void (*observer)()) {
    pollObserver = observer;
}

PaintTimes paintTimes() {
    const Shared& s = shared();
    PaintTimes t;
    t.paints = s.paints;
    t.meanMs = t.paints ? static_cast<double>(s.paintNsTotal) / 1e6 / static_cast<double>(t.paints) : 0;
    t.maxMs = static_cast<double>(s.paintNsMax) / 1e6;
    return t;
}
