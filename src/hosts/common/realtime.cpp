// realtime.cpp -- the passes of the real-time core: input to key bytes, the host's chores, the frame, the
// profile.
#include "hosts/common/realtime.h"

#include <array>
#include <cstddef>
#include <cstring>

RealTimeMachine::RealTimeMachine(RealTimeHost& host) : host_(host) {}

int64_t RealTimeMachine::Waits::nowNs() {
    return m_.host_.nowNs();
}

void RealTimeMachine::Waits::sleepUntilNs(int64_t untilNs) {
    m_.host_.sleepUntilNs(untilNs);
}

bool RealTimeMachine::Waits::service() {
    const bool delivered = m_.takeInputOfPass();
    m_.host_.chores();
    m_.lookAtFrame();
    m_.takeUpChosenProfile();
    return delivered;
}

bool RealTimeMachine::Waits::paused() {
    return m_.keys_.paused() && !m_.quitAsked_;
}

int64_t RealTimeMachine::Waits::nextLookNs() {
    return m_.host_.showsFrames() ? m_.schedule_.nextLookNs() : INT64_MAX;
}

void RealTimeMachine::wait(uint16_t ms) {
    calls_++;
    waits_.wait(waitHost_, ms, period::takeWorkNs());
}

void RealTimeMachine::poll() {
    calls_++;
    waits_.poll(waitHost_, period::takeWorkNs(), host_.idlePollNs());
}

void RealTimeMachine::frameDone(FrameEnd /*end*/) {
    frames_++;
}

void RealTimeMachine::videoModeChanged(bool graphics) {
    // A mode set cleared display memory: make sure that is shown.
    if (graphics) schedule_.restart();
}

void RealTimeMachine::startProfile(const MachineProfile& profile) {
    period::start(profile);
    chosen_ = machineProfileIndex(profile);
    host_.stateChanged();
}

void RealTimeMachine::chooseProfile(int index) {
    if (index < 0 || index >= MachineProfileCount || index == chosen_) return;
    chosen_ = index;
    host_.stateChanged();
}

// One step along MachineProfiles, slowest first; the ends of the list stay where they are.
void RealTimeMachine::step(bool faster) {
    const int index = faster ? chosen_ + 1 : chosen_ - 1;
    if (index < 0 || index >= MachineProfileCount) return;
    chosen_ = index;
    host_.stateChanged();
}

namespace {

// The entries of the game's key table that `bytes` set and clear, by the keyboard handler's rule: a byte
// above 80h clears entry byte - 80h (E0h and E1h too), any other sets its own.
struct Entries {
    std::array<bool, 129> set{};
    std::array<bool, 129> cleared{};
};
Entries entriesOf(const uint8_t* bytes, size_t count) {
    Entries e;
    for (size_t i = 0; i < count; i++) {
        if (bytes[i] > 0x80)
            e.cleared[bytes[i] - 0x80] = true;
        else
            e.set[bytes[i]] = true;
    }
    return e;
}

}  // namespace

bool RealTimeMachine::takeInput() {
    calls_++;
    return takeInputOfPass();
}

bool RealTimeMachine::takeInputOfPass() {
    // Taken into a vector of this call's own: the host's chores may come back here (a replay that is over
    // idles from inside a pass).
    std::vector<HostInput> inputs;
    host_.takeInput(inputs);
    if (!heldBack_.empty()) {
        // The game has not looked at its keys since: what came meanwhile waits behind.
        if (heldBackIn_ == calls_) {
            heldBack_.insert(heldBack_.end(), inputs.begin(), inputs.end());
            return false;
        }
        inputs.insert(inputs.begin(), heldBack_.begin(), heldBack_.end());
        heldBack_.clear();
    }
    if (inputs.empty()) return false;
    KeyInput::Taken taken;
    std::array<bool, 129> setInBatch{};
    for (size_t i = 0; i < inputs.size(); i++) {
        const KeyInput keysBefore = keys_;
        KeyInput::Taken one;
        keys_.take(inputs[i], one);
        const Entries e = entriesOf(one.bytes.data(), one.bytes.size());
        bool undoes = false;
        for (size_t entry = 0; entry < e.cleared.size(); entry++)
            undoes |= e.cleared[entry] && setInBatch[entry];
        if (undoes && !watching_) {
            keys_ = keysBefore;
            heldBack_.assign(inputs.begin() + static_cast<std::ptrdiff_t>(i), inputs.end());
            heldBackIn_ = calls_;
            break;
        }
        for (size_t entry = 0; entry < e.set.size(); entry++)
            setInBatch[entry] = setInBatch[entry] || e.set[entry];
        taken.bytes.insert(taken.bytes.end(), one.bytes.begin(), one.bytes.end());
        taken.portKeys.insert(taken.portKeys.end(), one.portKeys.begin(), one.portKeys.end());
        taken.pauseChanged = taken.pauseChanged || one.pauseChanged;
        taken.quit = taken.quit || one.quit;
    }
    if (taken.quit) quitAsked_ = true;
    if (taken.pauseChanged) host_.stateChanged();
    for (PortKey key : taken.portKeys) {
        if (key == PortKey::SlowerMachine || key == PortKey::FasterMachine)
            step(key == PortKey::FasterMachine);
        else if (key != PortKey::Pause)
            host_.portKey(key);
    }
    for (uint8_t byte : taken.bytes)
        if (!tap_ || tap_(byte)) pc::keyByte(byte);
    return !taken.bytes.empty();
}

void RealTimeMachine::idle(int64_t forNs) {
    lookAtFrame();
    host_.sleepUntilNs(host_.nowNs() + forNs);
}

// Hands the frame over at the looks of the schedule, when the host is ready for one and the frame or the
// DAC differs from what was handed over last.
void RealTimeMachine::lookAtFrame() {
    if (!host_.showsFrames()) return;
    const int64_t now = host_.nowNs();
    const bool due = schedule_.due(now, host_.refreshPeriodNs(),
                                   [this] { return std::memcmp(dac_.data(), pc::dac(), dac_.size()) != 0; });
    if (!due || !host_.readyForFrame()) return;
    const bool changed = std::memcmp(frame_.data(), pc::displayMemory(), frame_.size()) != 0 ||
                         std::memcmp(dac_.data(), pc::dac(), dac_.size()) != 0;
    if (!changed) return;
    std::memcpy(frame_.data(), pc::displayMemory(), frame_.size());
    std::memcpy(dac_.data(), pc::dac(), dac_.size());
    schedule_.handedOver(now);
    host_.present(frame_.data(), dac_.data());
}

// The profile chosen, taken up at the wait or poll point that notices it.
void RealTimeMachine::takeUpChosenProfile() {
    const MachineProfile& chosen = MachineProfiles[chosen_];
    if (&chosen == &period::profile()) return;
    period::setProfile(chosen);
    host_.profileTaken(chosen);
}
