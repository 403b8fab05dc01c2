// x_damage.h -- paints seen from the X server: every change to the screen's contents, as it is reported.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// One connection to the display with a damage record on the root window: whatever any client draws on
// the screen is reported here. Kept apart from Xlib's header, whose macros clash with the game's names.
class DamageWatch {
  public:
    using Clock = std::chrono::steady_clock;
    struct Paint {
        Clock::time_point at;   // when the report was read
        uint32_t serverMs = 0;  // when the server made it: its millisecond clock, the system's monotonic one
        int x = 0, y = 0, width = 0, height = 0;
        bool black = true;  // every pixel of the area black (only looked at when asked)
    };

    // False, with `why`, without a display or the damage extension.
    bool open(std::string& why);
    ~DamageWatch();
    // The next paint, waiting up to `timeoutMs`; false when none came. `look` reads the area back.
    bool next(Paint& paint, int timeoutMs, bool look);
    // Drops what has been reported so far.
    void drain();

  private:
    void* display_ = nullptr;
    unsigned long damage_ = 0;
    int eventBase_ = 0;
};
