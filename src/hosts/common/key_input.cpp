// key_input.cpp -- held, swallowed, let-go and dropped keys; the pause's causes; the port's keys.
#include "hosts/common/key_input.h"

#include "machine/pc/key_codes.h"

namespace {

// USB usages, from the keyboard page of the usage tables.
constexpr uint16_t UsageEnter = 0x28, UsageSpace = 0x2C, UsageF7 = 0x40, UsageF8 = 0x41, UsageF11 = 0x44,
                   UsageF12 = 0x45, UsagePause = 0x48, UsageKeypadEnter = 0x58;

}  // namespace

PortKey portKeyOf(uint16_t usage, bool alt) {
    switch (usage) {
        case UsagePause:
            return PortKey::Pause;
        case UsageF7:
            return PortKey::SlowerMachine;
        case UsageF8:
            return PortKey::FasterMachine;
        case UsageF11:
            return PortKey::Fullscreen;
        case UsageF12:
            return PortKey::Screenshot;
        case UsageEnter:
        case UsageKeypadEnter:
            return alt ? PortKey::Fullscreen : PortKey::None;
        default:
            return PortKey::None;
    }
}

void KeyInput::keyByte(uint16_t usage, bool press, Taken& taken) {
    uint8_t bytes[MaxKeyBytes];
    const int count = set1Bytes(usage, press, bytes);
    taken.bytes.insert(taken.bytes.end(), bytes, bytes + count);
}

void KeyInput::letGo(Taken& taken) {
    for (uint16_t usage = 0; usage < Usages; usage++)
        if (held_[usage]) {
            held_[usage] = false;
            keyByte(usage, false, taken);
        }
    pads_.letGo([&](uint16_t usage, bool press) { keyByte(usage, press, taken); });
}

// When a pause begins the keys held are let go: their releases reach the game at the wait that stands still.
template <typename Change>
void KeyInput::changePause(Change change, Taken& taken) {
    const bool was = pause_.paused();
    change(pause_);
    if (was == pause_.paused()) return;
    taken.pauseChanged = true;
    if (!was) letGo(taken);
}

void KeyInput::key(const HostInput& input, Taken& taken) {
    const uint16_t usage = input.code;
    if (usage >= Usages) return;
    if (!input.down) {
        if (swallowed_[usage]) {
            swallowed_[usage] = false;
            return;
        }
        if (!held_[usage]) return;
        held_[usage] = false;
        keyByte(usage, false, taken);
        return;
    }
    if (swallowed_[usage]) return;  // a port key's repeats
    if (const PortKey port = portKeyOf(usage, input.alt); port != PortKey::None) {
        swallowed_[usage] = true;
        // A repeat whose press was not seen (it went down elsewhere): F11 and F12 take it as a press, the
        // machine's own keys act on presses only.
        const bool machineKey =
            port == PortKey::Pause || port == PortKey::SlowerMachine || port == PortKey::FasterMachine;
        if (input.repeat && machineKey) return;
        if (port == PortKey::Pause) changePause([](PauseState& p) { p.pauseKey(); }, taken);
        taken.portKeys.push_back(port);
        return;
    }
    if (watching_ && usage == UsageSpace && !input.repeat)
        changePause([](PauseState& p) { p.request(!(p.causes() & PauseState::Request)); }, taken);
    if (pause_.paused() && !watching_) return;
    held_[usage] = true;
    keyByte(usage, true, taken);
}

void KeyInput::take(const HostInput& input, Taken& taken) {
    const auto pad = [&](uint16_t usage, bool press) { keyByte(usage, press, taken); };
    // In a pause the pads hold nothing (all was let go as it began), and what they press is dropped with
    // its release, as a key is: the pads take in nothing until it ends, so a button held on from it is
    // never released unpressed, nor does it keep its key from a press after it.
    const bool fromPads = input.kind == HostInput::PadButton || input.kind == HostInput::PadAxis ||
                          input.kind == HostInput::PadGone;
    if (fromPads && pause_.paused()) return;
    switch (input.kind) {
        case HostInput::Key:
            key(input, taken);
            return;
        case HostInput::PadButton:
            pads_.button(input.pad, static_cast<PadButton>(input.code), input.down, pad);
            return;
        case HostInput::PadAxis:
            pads_.axis(input.pad, static_cast<PadAxis>(input.code), input.value, pad);
            return;
        case HostInput::PadGone:
            pads_.gone(input.pad, pad);
            return;
        case HostInput::Focus:
            // The releases of keys let go elsewhere never come.
            if (!input.down) letGo(taken);
            changePause([&](PauseState& p) { p.focusChanged(input.down); }, taken);
            return;
        case HostInput::Minimised:
            changePause([&](PauseState& p) { p.minimisedChanged(input.down); }, taken);
            return;
        case HostInput::Hidden:
            changePause([&](PauseState& p) { p.hiddenChanged(input.down); }, taken);
            return;
        case HostInput::Request:
            changePause([&](PauseState& p) { p.request(input.down); }, taken);
            return;
        case HostInput::KeysLost:
            held_.fill(false);
            swallowed_.fill(false);
            return;
        case HostInput::Quit:
            taken.quit = true;
            return;
    }
}
