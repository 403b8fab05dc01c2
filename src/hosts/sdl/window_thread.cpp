// window_thread.cpp -- the window thread: requests answered, frames painted, events taken, sleeps on the
// X connection; SDL's video started.
#include "hosts/sdl/window_thread.h"

#ifdef _WIN32
#include <chrono>
#include <thread>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include "hosts/sdl/display_fd.h"
#include "hosts/sdl/gamepad.h"
#include "hosts/sdl/window_events.h"
#include "hosts/sdl/window_life.h"
#include "hosts/sdl/window_paint.h"
#include "hosts/sdl/window_state.h"

namespace window {

void hangupReceived(int /*signal*/) {
    hangupPending = 1;
    wakeWindowThread();  // a write(2): safe in a signal handler
}

// Answers a request of the game thread; false when the thread is to stop.
bool answerRequest() {
    Shared& s = shared();
    Request request;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        request = s.request;
    }
    if (request == Request::None) return true;
    std::string failure;
    if (request == Request::Open && !windowSide().window) failure = openWindow();
    if (request == Request::Close || request == Request::Stop) closeWindow();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.request = Request::None;
        s.requestFailure = failure;
    }
    s.gameWakes.notify_all();
    return request != Request::Stop;
}

// Sleeps until the X connection has something, or the game thread or a feeder wakes it.
void sleepForEvents() {
    WindowSide& ws = windowSide();
    [[maybe_unused]] const int wakeFd = shared().wakeFd;
    if (ws.displayFd < 0) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, WindowThreadPollMs)) takeEvent(event);
    }
#ifndef _WIN32
    else {
        pollfd fds[2] = {{ws.displayFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // A pad's events come only when SDL polls: then the thread looks as often as a pad needs.
        ::poll(fds, wakeFd >= 0 ? 2 : 1, gamepadsOpen() ? GamepadPollMs : WindowThreadPauseMs);
    }
    uint64_t count;
    if (wakeFd >= 0) [[maybe_unused]]
        ssize_t got = ::read(wakeFd, &count, sizeof count);
#endif
}

// SDL's video on a real display. Left to itself SDL falls back to an invisible "offscreen" window, where the
// game would run unseen for ever; that (and the dummy driver) only when SDL_VIDEODRIVER asks for it.
bool startVideo(std::string& why) {
    if (SDL_getenv("SDL_VIDEODRIVER")) {
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        why = SDL_GetError();
        return false;
    }
    if (SDL_Init(0) != 0) {
        why = SDL_GetError();
        return false;
    }
    for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        // Wayland's client library complains on stderr when it has nothing to connect to.
        if (name == "wayland" && !SDL_getenv("WAYLAND_DISPLAY")) continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        if (why.empty() || name == "x11") why = SDL_GetError();
    }
    if (why.empty()) why = SDL_GetError();
    return false;
}

// Called by the X library on the window thread when the connection breaks. The game thread saves and ends
// the program; this thread must not return into the X library, which would end it at once.
[[noreturn]] void displayWentAway() {
    Shared& s = shared();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.displayLost = true;
        // A pause no longer holds the game thread: it goes on to save and end.
        s.input.push_back(HostInput::state(HostInput::Quit, true));
    }
    s.gameWakes.notify_all();
    for (;;) {
#ifdef _WIN32
        std::this_thread::sleep_for(std::chrono::hours(1));
#else
        ::pause();
#endif
    }
}

// SDL's video and pads, on the thread that starts the machine, before the window thread exists: while a
// process has one thread the C library reads files without taking locks, and X's input method reads its
// compose table a character at a time (on a second thread that took a third of SDL's start-up). From then
// on only the window thread uses SDL.
bool startSdlVideo(std::string& why) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The window's surface, where it is used, is the system's own shared memory, not a texture in disguise.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!startVideo(why)) {
        SDL_Quit();
        return false;
    }
    startGamepads();  // pads may be attached from then on
    return true;
}

void windowThreadMain() {
    Shared& s = shared();
    watchDisplayConnection(displayWentAway);
    for (;;) {
        if (!answerRequest()) break;
        paintHandedFrame();
        // Before the events: the change talks to the X server, and the events it brings are read below.
        toggleFullscreenAsked();
        takeEvents();
        if (hangupPending) {
            hangupPending = 0;
            windowSide().input.push_back(HostInput::state(HostInput::Quit, true));
        }
        syncPause();
        if (windowSide().titleProfile != s.chosenProfile || !titleShown()) showTitle();
        handOverInput();
        sleepForEvents();
    }
    stopGamepads();
    SDL_Quit();
}

}  // namespace window
