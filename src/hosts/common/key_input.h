// key_input.h -- what a real-time host sees (keys, pads, focus, a hidden page) as the key bytes the game
// takes, the pause, and the port's own keys: the rules every real-time host shares.
//
//   held       a key whose make code went to the keyboard controller; its release follows when it comes
//   swallowed  a port key (Pause, F7, F8, F11, Alt+Enter, F12): neither it nor its release reach the game
//   let go     when a pause begins and when the focus goes, every held key and pad key is released at once
//              (the releases that would never come, or that a pause would hold back)
//   dropped    a key or pad key pressed during a pause, and so its release: it was never held
// A repeat of a held key sends its make code again, as the keyboard controller does. While a replay is
// watched, Space pauses and goes on, and keys pressed in a pause still go on (to the replay's own reader).
// Portable and single-threaded: the core runs it on the game's thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hosts/common/gamepad_keys.h"
#include "hosts/common/pause.h"

// One thing a real-time host saw, in the order it came.
struct HostInput {
    enum Kind : uint8_t {
        Key,        // code: the key's USB usage; down; repeat: the system's auto-repeat; alt: Alt was down
        PadButton,  // pad: its slot; code: a PadButton; down
        PadAxis,    // pad; code: a PadAxis; value: -32768..32767, y growing downwards
        PadGone,    // pad: unplugged
        Focus,      // down: the window (or page) has the keyboard's focus
        Minimised,  // down: minimised
        Hidden,     // down: hidden (the page's tab in the background)
        Request,    // down: a pause asked for from outside the host's events (a caller of the window's API)
        KeysLost,   // the host lost track of the keys (its window closed): what is held is forgotten unsent
        Quit,       // the program is to end (the window closed, a signal, the display gone)
    };
    Kind kind = Key;
    uint16_t code = 0;
    int16_t value = 0;
    uint8_t pad = 0;
    bool down = false;
    bool repeat = false;
    bool alt = false;

    static HostInput key(uint16_t usage, bool down, bool repeat = false, bool alt = false) {
        return {Key, usage, 0, 0, down, repeat, alt};
    }
    static HostInput state(Kind kind, bool down) { return {kind, 0, 0, 0, down, false, false}; }
};

// The port's own keys, which the game never sees.
enum class PortKey : uint8_t { None, Pause, SlowerMachine, FasterMachine, Fullscreen, Screenshot };
// Pause; F7 (a slower machine profile), F8 (a faster one); F11 or Alt+Enter; F12. `usage` is a USB usage.
PortKey portKeyOf(uint16_t usage, bool alt);

class KeyInput {
  public:
    // What taking input gave, appended in order.
    struct Taken {
        std::vector<uint8_t> bytes;     // for the keyboard controller
        std::vector<PortKey> portKeys;  // pressed (not repeated), Pause among them
        bool pauseChanged = false;      // the machine went from running to paused or back
        bool quit = false;              // a Quit came
    };

    void take(const HostInput& input, Taken& taken);

    bool paused() const { return pause_.paused(); }
    uint8_t pauseCauses() const { return pause_.causes(); }
    bool held(uint16_t usage) const { return usage < Usages && held_[usage]; }
    // A replay is watched: Space pauses and goes on, and keys go on in a pause.
    void setWatching(bool watching) { watching_ = watching; }

    static constexpr uint16_t Usages = 0x200;  // as many as SDL has scancodes

  private:
    void key(const HostInput& input, Taken& taken);
    void keyByte(uint16_t usage, bool press, Taken& taken);
    void letGo(Taken& taken);
    template <typename Change>
    void changePause(Change change, Taken& taken);

    PauseState pause_;
    PadKeys pads_;
    std::array<bool, Usages> held_{};
    std::array<bool, Usages> swallowed_{};
    bool watching_ = false;
};
