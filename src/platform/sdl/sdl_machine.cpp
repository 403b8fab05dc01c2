// sdl_machine.cpp -- the machine in an SDL2 window: real time, keys by their place, the frame through the
// DAC.
//
// Nothing runs behind the game's back: key events are taken and the window is repainted only inside waits
// and poll points, which the game reaches often (every frame, every pass of a key loop). A wait sleeps on
// the X connection and a wake-up descriptor until its deadline, the next look at the frame or an event,
// so an event reaches the keyboard controller at once and an idle game costs next to nothing. SDL's event
// queue is read only when one of them says there is something (or a present may have brought events in).
#define SDL_MAIN_HANDLED
#include "platform/sdl/sdl_machine.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/key_codes.h"
#include "platform/present.h"
#include "platform/sdl/display_fd.h"
#include "shell/program.h"

// The key table is indexed by USB usage; SDL's scancodes are those usages.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_RETURN == 0x28 && SDL_SCANCODE_F11 == 0x44 &&
              SDL_SCANCODE_PAUSE == 0x48 && SDL_SCANCODE_UP == 0x52 && SDL_SCANCODE_KP_ENTER == 0x58 &&
              SDL_SCANCODE_NONUSBACKSLASH == 0x64 && SDL_SCANCODE_INTERNATIONAL1 == 0x87 &&
              SDL_SCANCODE_LCTRL == 0xE0 && SDL_SCANCODE_RGUI == 0xE7);

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr int FrameWidth = 640;
constexpr int FrameHeight = 480;
// How much oversleep one wait may hand on to the next, so that a stall (a window drag, a stopped
// process) does not turn the following waits into none.
constexpr Clock::duration MaxLag = milliseconds(8);
// Without a descriptor to sleep on: the longest sleep between two looks at SDL's queue once the time left is
// too short for SDL's millisecond wait.
constexpr Clock::duration ShortSleep = microseconds(500);
// The longest a poll point gives the core away when nothing comes.
constexpr Clock::duration PollPause = milliseconds(1);

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    Clock::duration refreshPeriod = microseconds(16667);
    Clock::time_point lastLook{};  // the last present, or the last time the frame was found unchanged
    bool contentsLost = true;      // never drawn, exposed, resized: paint even an unchanged frame
    std::array<uint8_t, pc::ScreenBytes> shownFrame{};
    std::array<uint8_t, 768> shownDac{};
    uint32_t colours[256] = {};
};

struct SdlMachine {
    bool started = false;
    Window view;
    int displayFd = -1;  // the X connection, -1 without one
    int wakeFd = -1;     // an eventfd, written when an event is queued from another thread
    std::array<bool, SDL_NUM_SCANCODES> held{};       // keys whose make codes went to the controller
    std::array<bool, SDL_NUM_SCANCODES> swallowed{};  // F11 and Alt+Enter, kept from the game
    Clock::duration lag{};                            // how far the last wait ran past its deadline
    bool quitRequested = false;
    bool shuttingDown = false;
};

SdlMachine& machine() {
    static SdlMachine* instance = new SdlMachine();  // lives to the end, so exit paths may still use it
    return *instance;
}

[[noreturn]] void windowFailed(const char* what) {
    std::string line = std::string("ketralon: ") + what + ": " + SDL_GetError();
    writeErrorLine(line.c_str());
    exitProgram(1);
}

// ---- the window ------------------------------------------------------------------------------------

// The frame's place in an output of w x h pixels: the largest whole multiple that fits, centred, with black
// bars; an output smaller than the frame gets it shrunk to fit, keeping its shape.
SDL_Rect frameRect(int w, int h) {
    int scale = std::min(w / FrameWidth, h / FrameHeight);
    int fw, fh;
    if (scale >= 1) {
        fw = FrameWidth * scale;
        fh = FrameHeight * scale;
    } else if (w * FrameHeight <= h * FrameWidth) {
        fw = w;
        fh = w * FrameHeight / FrameWidth;
    } else {
        fh = h;
        fw = h * FrameWidth / FrameHeight;
    }
    return SDL_Rect{(w - fw) / 2, (h - fh) / 2, fw, fh};
}

void openWindow() {
    Window& v = machine().view;
    SDL_Rect usable{0, 0, FrameWidth, FrameHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, FrameWidth, FrameHeight};
    int scale = std::max(1, std::min(usable.w / FrameWidth, usable.h / FrameHeight));
    v.window = SDL_CreateWindow("ketralon", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                FrameWidth * scale, FrameHeight * scale, SDL_WINDOW_RESIZABLE);
    if (!v.window) windowFailed("cannot open the window");
    // The window manager's frame takes room too; where it is known, step down until the whole fits.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (scale > 1 && SDL_GetWindowBordersSize(v.window, &top, &left, &bottom, &right) == 0) {
        int fitted = scale;
        while (fitted > 1 && (FrameWidth * fitted + left + right > usable.w ||
                              FrameHeight * fitted + top + bottom > usable.h))
            fitted--;
        if (fitted != scale) {
            SDL_SetWindowSize(v.window, FrameWidth * fitted, FrameHeight * fitted);
            SDL_SetWindowPosition(v.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }
    // No vsync: a present must never hold a wait past its deadline.
    v.renderer = SDL_CreateRenderer(v.window, -1, 0);
    if (!v.renderer) windowFailed("cannot draw into the window");
    v.texture = SDL_CreateTexture(v.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                  FrameWidth, FrameHeight);
    if (!v.texture) windowFailed("cannot make the window's picture");
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(v.window, &mode) == 0 && mode.refresh_rate > 0)
        v.refreshPeriod =
            std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / mode.refresh_rate;
    v.lastLook = Clock::time_point{};
    v.contentsLost = true;
    buildColourTable(v.shownDac.data(), v.colours);
    machine().displayFd = displayConnectionFd(v.window);
}

void closeWindow() {
    Window& v = machine().view;
    if (v.texture) SDL_DestroyTexture(v.texture);
    if (v.renderer) SDL_DestroyRenderer(v.renderer);
    if (v.window) SDL_DestroyWindow(v.window);
    v.texture = nullptr;
    v.renderer = nullptr;
    v.window = nullptr;
    machine().displayFd = -1;
}

void toggleFullscreen() {
    Window& v = machine().view;
    if (!v.window) return;
    bool full = SDL_GetWindowFlags(v.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(v.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    v.contentsLost = true;
}

void present(Window& v) {
    const uint8_t* dac = pc::dac();
    if (std::memcmp(v.shownDac.data(), dac, v.shownDac.size()) != 0) {
        std::memcpy(v.shownDac.data(), dac, v.shownDac.size());
        buildColourTable(v.shownDac.data(), v.colours);
    }
    std::memcpy(v.shownFrame.data(), pc::displayMemory(), pc::ScreenBytes);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(v.texture, nullptr, &pixels, &pitch) == 0) {
        convertFrame(v.shownFrame.data(), v.colours, static_cast<uint32_t*>(pixels),
                     static_cast<size_t>(pitch) / sizeof(uint32_t));
        SDL_UnlockTexture(v.texture);
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(v.renderer, &w, &h);
    SDL_Rect place = frameRect(w, h);
    SDL_SetRenderDrawColor(v.renderer, 0, 0, 0, 255);
    SDL_RenderClear(v.renderer);
    SDL_RenderCopy(v.renderer, v.texture, nullptr, &place);
    SDL_RenderPresent(v.renderer);
    v.contentsLost = false;
}

// Repaints when a refresh period has passed since the last look and the frame or the DAC differs from what
// the window shows (or the window lost its contents). Never while minimised or hidden. True when it painted.
bool presentIfDue() {
    Window& v = machine().view;
    if (!v.window) return false;
    Clock::time_point now = Clock::now();
    if (now - v.lastLook < v.refreshPeriod) return false;
    v.lastLook = now;
    if (SDL_GetWindowFlags(v.window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return false;
    bool changed = v.contentsLost ||
                   std::memcmp(v.shownFrame.data(), pc::displayMemory(), pc::ScreenBytes) != 0 ||
                   std::memcmp(v.shownDac.data(), pc::dac(), v.shownDac.size()) != 0;
    if (!changed) return false;
    present(v);
    return true;
}

// When the next look at the frame is due; far away without a window.
Clock::time_point nextLook() {
    const Window& v = machine().view;
    return v.window ? v.lastLook + v.refreshPeriod : Clock::time_point::max();
}

// ---- keys ------------------------------------------------------------------------------------------

void sendKey(SDL_Scancode key, bool press) {
    uint8_t bytes[MaxKeyBytes];
    int count = set1Bytes(static_cast<uint16_t>(key), press, bytes);
    for (int i = 0; i < count; i++)
        pc::keyByte(bytes[i]);
}

void releaseHeldKeys() {
    SdlMachine& m = machine();
    for (size_t key = 0; key < m.held.size(); key++)
        if (m.held[key]) {
            m.held[key] = false;
            sendKey(static_cast<SDL_Scancode>(key), false);
        }
}

// True when the event handed bytes to the keyboard controller.
bool takeEvent(const SDL_Event& event) {
    SdlMachine& m = machine();
    switch (event.type) {
        case SDL_QUIT:
            m.quitRequested = true;
            return false;
        case SDL_KEYDOWN: {
            SDL_Scancode key = event.key.keysym.scancode;
            if (key < 0 || key >= SDL_NUM_SCANCODES || m.swallowed[key]) return false;
            bool enter = key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER;
            if (key == SDL_SCANCODE_F11 || (enter && (event.key.keysym.mod & KMOD_ALT))) {
                m.swallowed[key] = true;
                toggleFullscreen();
                return false;
            }
            // A repeat sends the make code again, as the keyboard controller does.
            m.held[key] = true;
            sendKey(key, true);
            return true;
        }
        case SDL_KEYUP: {
            SDL_Scancode key = event.key.keysym.scancode;
            if (key < 0 || key >= SDL_NUM_SCANCODES) return false;
            if (m.swallowed[key]) {
                m.swallowed[key] = false;
                return false;
            }
            if (!m.held[key]) return false;
            m.held[key] = false;
            sendKey(key, false);
            return true;
        }
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    // The key-ups of keys let go elsewhere never come: let go of them all now.
                    releaseHeldKeys();
                    return true;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                    m.view.contentsLost = true;
                    return false;
                default:
                    return false;
            }
        default:
            return false;
    }
}

// Reads SDL's queue to the end; true when key bytes went to the controller. A closed window (or an
// interrupt from the terminal) then quits as the menu's quit key does.
bool takeEvents() {
    SdlMachine& m = machine();
    bool delivered = false;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        delivered |= takeEvent(event);
    if (m.quitRequested && !m.shuttingDown) {
        m.shuttingDown = true;
        shutDown();
    }
    return delivered;
}

void sleepUntil(Clock::time_point until) {
    auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
    timespec at{static_cast<time_t>(since / 1'000'000'000), static_cast<long>(since % 1'000'000'000)};
    // steady_clock is CLOCK_MONOTONIC here; an absolute deadline stays put when a signal cuts the sleep.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

// Sleeps until `until` or until an event may be there; true when SDL's queue should be read.
bool eventsMayWait(Clock::time_point until) {
    SdlMachine& m = machine();
    Clock::time_point now = Clock::now();
    if (m.displayFd < 0) {
        // Nothing to sleep on: SDL's own wait for long stretches, short sleeps near the end.
        if (until - now > milliseconds(2)) {
            SDL_Event event;
            if (m.view.window && SDL_WaitEventTimeout(&event, 1)) takeEvent(event);
        } else if (until > now) {
            sleepUntil(std::min(until, now + ShortSleep));
        }
        return true;
    }
    auto left =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(until - now, Clock::duration{}));
    timespec timeout{static_cast<time_t>(left.count() / 1'000'000'000),
                     static_cast<long>(left.count() % 1'000'000'000)};
    pollfd fds[2] = {{m.displayFd, POLLIN, 0}, {m.wakeFd, POLLIN, 0}};
    int ready = ppoll(fds, m.wakeFd >= 0 ? 2 : 1, &timeout, nullptr);
    if (ready > 0 && (fds[1].revents & POLLIN)) {
        uint64_t count;
        [[maybe_unused]] ssize_t got = ::read(m.wakeFd, &count, sizeof count);
    }
    return ready != 0;  // an error is most likely a signal, which SDL turns into an event
}

// Presents if due; a present talks to the X server and may bring events into Xlib's queue that the
// descriptor no longer shows, so the queue is read right after it.
bool presentAndTake() {
    return presentIfDue() && takeEvents();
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

}  // namespace

// ---- what outside the machine may ask -----------------------------------------------------------

bool startSdl() {
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    std::string why;
    if (!startVideo(why)) {
        SDL_Quit();
        std::string line = "ketralon: cannot open a window (is there a display?): " + why;
        writeErrorLine(line.c_str());
        return false;
    }
    machine().started = true;
    machine().wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return true;
}

void queueKeyEvent(uint16_t usage, bool press) {
    SDL_Event event{};
    event.type = press ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = press ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(usage);
    event.key.timestamp = SDL_GetTicks();
    SDL_PushEvent(&event);
    if (int fd = machine().wakeFd; fd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t put = ::write(fd, &one, sizeof one);
    }
}

// ---- what the window's machine answers -------------------------------------------------------------

namespace backend {

void videoModeChanged(bool graphics) {
    Window& v = machine().view;
    if (graphics) {
        if (!v.window) openWindow();
        v.contentsLost = true;
    } else {
        closeWindow();
    }
}

void wait(uint16_t ms) {
    SdlMachine& m = machine();
    const Clock::time_point start = Clock::now();
    if (ms == 0) {
        if (eventsMayWait(start)) takeEvents();
        presentAndTake();
        return;
    }
    // Chained: the time the last wait ran over comes off this one, so overshoot never adds up.
    const Clock::time_point deadline = start + milliseconds(ms) - m.lag;
    bool pending = eventsMayWait(start);
    Clock::time_point now;
    for (;;) {
        if (pending) takeEvents();
        presentAndTake();
        now = Clock::now();
        if (now >= deadline) break;
        pending = eventsMayWait(std::min(deadline, nextLook()));
    }
    m.lag = std::min(now - deadline, MaxLag);
}

void poll() {
    bool delivered = eventsMayWait(Clock::now()) && takeEvents();
    delivered |= presentAndTake();
    if (delivered) return;
    // Nothing new: give the core away for up to a millisecond, or until an event comes.
    if (eventsMayWait(std::min(Clock::now() + PollPause, nextLook()))) takeEvents();
}

uint64_t seed() {
    return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

void frameDone(FrameEnd /*end*/) {}

void beforeExit(int /*code*/) {
    closeWindow();
    SdlMachine& m = machine();
    if (m.started) SDL_Quit();
    m.started = false;
}

}  // namespace backend
