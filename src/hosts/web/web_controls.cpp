// web_controls.cpp -- the page's touch controls and gamepads as the core's inputs: the key that types a
// character of the device's keyboard, and pads in the browser's standard layout as the window's pads.
#include <emscripten.h>

#include <cmath>
#include <cstdint>

#include "hosts/common/gamepad_keys.h"
#include "hosts/common/key_input.h"
#include "hosts/web/web_machine.h"
#include "machine/pc/key_codes.h"
#include "port/session/script.h"

namespace {

// The Gamepad API's standard layout by button index (W3C Gamepad, "standard" mapping); Count for the
// buttons the game has no key for (triggers, Back, the sticks' presses, Home).
constexpr PadButton NoButton = PadButton::Count;
constexpr PadButton StandardButtons[] = {
    PadButton::South,        PadButton::East,     PadButton::West,     PadButton::North,
    PadButton::LeftShoulder, PadButton::RightShoulder, NoButton,       NoButton,
    NoButton,                PadButton::Start,    NoButton,            NoButton,
    PadButton::DpadUp,       PadButton::DpadDown, PadButton::DpadLeft, PadButton::DpadRight,
};

HostInput padInput(HostInput::Kind kind, int pad) {
    HostInput in = HostInput::state(kind, false);
    in.pad = static_cast<uint8_t>(pad);
    return in;
}

bool validPad(int pad) {
    return pad >= 0 && pad < MaxPads;
}

}  // namespace

extern "C" {

// The USB usage of the key that types `codePoint`, by the table a script's `type` uses; a capital by its
// letter's key (the name entry reads no Shift); 0 for a character no key types.
EMSCRIPTEN_KEEPALIVE int web_char_usage(int codePoint) {
    uint32_t cp = static_cast<uint32_t>(codePoint);
    if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
    const uint8_t code = scanCodeForCharacter(cp);
    if (code == 0) return 0;
    for (uint16_t usage = 1; usage < 0x100; usage++) {
        uint8_t bytes[MaxKeyBytes];
        if (set1Bytes(usage, true, bytes) == 1 && bytes[0] == code) return usage;
    }
    return 0;
}

// A pad's button (its standard index) pressed or let go.
EMSCRIPTEN_KEEPALIVE void web_pad_button(int pad, int index, int down) {
    if (!validPad(pad) || index < 0 || index >= static_cast<int>(std::size(StandardButtons)) ||
        StandardButtons[index] == NoButton)
        return;
    HostInput in = padInput(HostInput::PadButton, pad);
    in.code = static_cast<uint16_t>(StandardButtons[index]);
    in.down = down != 0;
    queueInput(in);
}

// The left stick's axis 0 (x) or 1 (y, growing downwards) at -1..1.
EMSCRIPTEN_KEEPALIVE void web_pad_axis(int pad, int axis, double value) {
    if (!validPad(pad) || (axis != 0 && axis != 1) || !std::isfinite(value)) return;
    HostInput in = padInput(HostInput::PadAxis, pad);
    in.code = static_cast<uint16_t>(axis == 0 ? PadAxis::LeftX : PadAxis::LeftY);
    in.value = static_cast<int16_t>(std::lround(std::fmax(-1.0, std::fmin(1.0, value)) * 32767.0));
    queueInput(in);
}

// The pad left: what it held is let go.
EMSCRIPTEN_KEEPALIVE void web_pad_gone(int pad) {
    if (validPad(pad)) queueInput(padInput(HostInput::PadGone, pad));
}

}  // extern "C"
