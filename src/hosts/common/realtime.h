// realtime.h -- the real-time core: the game's waits and poll points on a real clock, key intake, the pause,
// when a frame is due, the machine profile in force, and the tap the recorder listens on. Written once;
// each real-time host (the window, the page) only adapts it.
//
// How a host adapts it:
//   - Implement RealTimeHost: its clock, a sleep that ends early when input comes, the input that came
//     (HostInput, in order), whether a frame can be shown and taken now, and the hand-over of one.
//   - Own one RealTimeMachine over it and answer host.h's calls with it, all on the game's thread:
//       backend::wait(ms)  -> machine.wait(ms)        backend::poll()          -> machine.poll()
//       backend::frameDone -> machine.frameDone(end)  backend::videoModeChanged ->
//       machine.videoModeChanged(g)
//     and before the game starts machine.startProfile(profile) (and setByteTap for a recorder).
//   - Every RealTimeHost call comes on that same thread, from inside those calls. A host whose input
//     arrives on another thread (the window's) queues it under a lock and wakes the sleep; a host on one
//     thread (the page) queues it from its event handlers while the game is suspended in a sleep.
// Within each pass of a wait or poll point, in this order: the input is taken (key bytes through the tap
// to the keyboard controller, the pause changed, the port's keys acted on), the host's chores run, the
// frame is looked at, and a profile chosen since is taken up.
//
// Carried lateness: a wait that ends late takes that lateness off the next wait, up to 8 ms
// (PacedWaits::MaxLagNs), so a stall never makes the game race to catch up. A quit goes through a pause.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hosts/common/frame_schedule.h"
#include "hosts/common/key_input.h"
#include "hosts/common/paced_waits.h"
#include "machine/host.h"
#include "machine/pc.h"
#include "machine/machine.h"
#include "machine/period/machine_profiles.h"
#include "machine/period/period.h"

class RealTimeHost {
  public:
    virtual ~RealTimeHost() = default;

    // The host's steady clock.
    virtual int64_t nowNs() = 0;
    // Sleeps until `untilNs`, or less when input comes (or anything else the host must look at).
    virtual void sleepUntilNs(int64_t untilNs) = 0;
    // Appends the input that came since the last call, in order.
    virtual void takeInput(std::vector<HostInput>& into) = 0;
    // A poll point's sleep when nothing comes: how soon a key is seen against how often the host wakes.
    virtual int64_t idlePollNs() = 0;

    // There is something to show frames on (an open window): the looks at the frame run.
    virtual bool showsFrames() = 0;
    // It is to be seen, and done with the frame handed over last: a look may hand over another.
    virtual bool readyForFrame() = 0;
    // The display's refresh period: the grid of the looks.
    virtual int64_t refreshPeriodNs() = 0;
    // A frame to show: the core's copy of display memory's visible frame and of the DAC (768 six-bit
    // components), left as they are until readyForFrame() is true again.
    virtual void present(const uint8_t* frame, const uint8_t* dac) = 0;

    // Once a pass, after the key bytes went in: what the host does beside (a screenshot asked for, a
    // replay's own bytes, the quit once quitAsked()). May end the program.
    virtual void chores() {}
    // F11 / Alt+Enter or F12 was pressed (the others the core acts on itself).
    virtual void portKey(PortKey /*key*/) {}
    // The pause began or ended, or another machine profile was chosen: the host shows it (title, dimming).
    virtual void stateChanged() {}
    // The profile chosen by F7/F8 (or chooseProfile) is in force now: the host may remember it.
    virtual void profileTaken(const MachineProfile& /*profile*/) {}
};

class RealTimeMachine {
  public:
    explicit RealTimeMachine(RealTimeHost& host);

    // host.h's calls. wait and poll charge the period PC's work done since the last of them.
    void wait(uint16_t ms);
    void poll();
    void frameDone(FrameEnd end);
    void videoModeChanged(bool graphics);

    // Before the game: the profile it starts on (its work from now on is charged).
    void startProfile(const MachineProfile& profile);
    // Another profile by its index in MachineProfiles, taken up at the next pass.
    void chooseProfile(int index);
    int chosenProfile() const { return chosen_; }

    // Every key byte the game is to take goes through `tap` first; it goes on to the keyboard controller
    // only when `tap` returns true (a replay keeps the player's keys from the game). nullptr: all go on.
    void setByteTap(bool (*tap)(uint8_t byte)) { tap_ = tap; }
    // A replay is watched (KeyInput's rules for it).
    void setWatching(bool watching) { keys_.setWatching(watching); }

    // Outside a wait or poll point (a replay that is over keeps the window going): the input taken now, true
    // when it held key bytes; then idle() looks at the frame and sleeps up to `forNs` or until input comes.
    bool takeInput();
    void idle(int64_t forNs);

    // The pause's causes (PauseState); a quit asked for still goes through it.
    bool paused() const { return keys_.paused(); }
    uint8_t pauseCauses() const { return keys_.pauseCauses(); }
    bool quitAsked() const { return quitAsked_; }
    uint64_t frames() const { return frames_; }
    int64_t lagNs() const { return waits_.lagNs(); }

  private:
    class Waits : public WaitHost {
      public:
        explicit Waits(RealTimeMachine& machine) : m_(machine) {}
        int64_t nowNs() override;
        void sleepUntilNs(int64_t untilNs) override;
        bool service() override;
        bool paused() override;
        int64_t nextLookNs() override;

      private:
        RealTimeMachine& m_;
    };

    void lookAtFrame();
    void takeUpChosenProfile();
    void step(bool faster);

    RealTimeHost& host_;
    Waits waitHost_{*this};
    PacedWaits waits_;
    KeyInput keys_;
    FrameSchedule schedule_;
    bool (*tap_)(uint8_t) = nullptr;
    int chosen_ = 0;
    bool quitAsked_ = false;
    uint64_t frames_ = 0;
    // The frame and DAC handed over last; the host reads them until it is ready for another.
    std::array<uint8_t, pc::ScreenBytes> frame_{};
    std::array<uint8_t, 768> dac_{};
};
