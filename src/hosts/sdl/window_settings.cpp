// window_settings.cpp -- the window's fullscreen and size: from ketralon.conf and the command line, and back.
#include "hosts/sdl/window_settings.h"

#include <string>
#include <string_view>

#include "port/port_config.h"

namespace {

constexpr int FrameWidth = 640;
constexpr int FrameHeight = 480;
constexpr int MinWidth = 160, MinHeight = 120;
constexpr int MaxSide = 16384;

struct Start {
    bool fullscreen = false;    // how the window opens
    int width = 0, height = 0;  // 0: the default size
    bool sizeFromOption = false;
    // The player's choices: the file's, then what the player changes; only these are ever written.
    bool savedFullscreen = false;
    int savedWidth = 0, savedHeight = 0;
    // What the window was when last looked at, so that a change the player makes can be told.
    bool shownFullscreen = false;
    int shownWidth = 0, shownHeight = 0;
    bool opened = false;
};

Start& start() {
    static Start s;
    return s;
}

// WxH, each side digits alone within its bounds.
bool parseSize(const std::string& text, int& width, int& height) {
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    auto w = portconfig::wholeNumber(std::string_view(text).substr(0, x), MinWidth, MaxSide);
    auto h = portconfig::wholeNumber(std::string_view(text).substr(x + 1), MinHeight, MaxSide);
    if (!w || !h) return false;
    width = *w;
    height = *h;
    return true;
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

void save() {
    const Start& s = start();
    portconfig::set("fullscreen", s.savedFullscreen ? "yes" : "no");
    if (s.savedWidth > 0) portconfig::set("window", sizeText(s.savedWidth, s.savedHeight));
    portconfig::save();  // writes only what the file does not say yet
}

}  // namespace

void chooseWindowStart(const WindowOptions& options) {
    Start& s = start();
    if (auto value = portconfig::get("fullscreen")) {
        if (*value == "yes" || *value == "no") {
            s.savedFullscreen = *value == "yes";
        } else {
            portconfig::reportBadValue("fullscreen", *value, "no");
        }
    }
    if (auto value = portconfig::get("window")) {
        int w = 0, h = 0;
        if (parseSize(*value, w, h)) {
            s.savedWidth = w;
            s.savedHeight = h;
        } else {
            portconfig::reportBadValue("window", *value, "the largest whole multiple of 640x480 that fits");
        }
    }
    s.fullscreen = options.fullscreen.value_or(s.savedFullscreen);
    s.width = s.savedWidth;
    s.height = s.savedHeight;
    if (options.scale > 0) {
        s.width = FrameWidth * options.scale;
        s.height = FrameHeight * options.scale;
        s.sizeFromOption = true;
    }
}

bool startFullscreen() {
    return start().fullscreen;
}

bool startSize(const SDL_Rect& usable, int& width, int& height) {
    const Start& s = start();
    if (s.width <= 0) return false;
    // A remembered size the desktop cannot hold (another screen, say) gives way to the default.
    if (!s.sizeFromOption && (s.width > usable.w || s.height > usable.h)) return false;
    width = s.width;
    height = s.height;
    return true;
}

void windowStateChanged(SDL_Window* window) {
    Start& s = start();
    const bool fullscreen =
        SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP);
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (!s.opened) {  // the window as it opened: the options' and the file's, nothing the player did
        s.opened = true;
        s.shownFullscreen = fullscreen;
        if (!fullscreen) {
            s.shownWidth = w;
            s.shownHeight = h;
            if (s.savedWidth == 0 && !s.sizeFromOption) {
                s.savedWidth = w;
                s.savedHeight = h;
            }
        }
        return;
    }
    bool changed = false;
    if (fullscreen != s.shownFullscreen) {
        s.shownFullscreen = s.savedFullscreen = fullscreen;
        changed = true;
    }
    if (!fullscreen && (w != s.shownWidth || h != s.shownHeight)) {
        s.shownWidth = s.savedWidth = w;
        s.shownHeight = s.savedHeight = h;
        changed = true;
    }
    if (changed) save();
}

void windowClosing(SDL_Window* window) {
    if (!start().opened) return;  // a run that never showed a window has nothing to remember
    if (window) windowStateChanged(window);
    save();
}
