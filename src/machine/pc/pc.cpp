// pc.cpp -- the emulated PC every host runs the game on: its state, its reset, what a host reads of it.
//
// The devices each have a file of their own beside this one: video_bios.cpp (the VBE BIOS and window A),
// ports.cpp (the DAC, the keyboard controller, the interrupt controller and the vectors), dos_memory.cpp,
// console.cpp (the console and the end of the program), dos_files.cpp; pc_testing.cpp holds the tests'
// hooks. The game's calls that only a host can answer (time, the end of a frame) are passed on here.
#include <array>
#include <cstring>

#include "machine/host.h"
#include "machine/pc/pc_state.h"
#include "machine/work_count.h"

namespace pc {

Pc& machine() {
    static Pc* instance = new Pc();  // lives to the end of the process, so exit paths may still use it
    return *instance;
}

// ---- the emulated PC, for the hosts and the tests --------------------------------------------------

void reset(const Config& cfg) {
    Pc& m = machine();
    closeAllFiles();
    m.config = cfg;
    m.graphics = false;
    std::memset(m.memory.data(), 0, m.memory.size());
    placeWindow(0);
    m.windowMoves = 0;
    m.biosCalls.fill(0);
    m.dac.fill(0);
    m.dacIndex = 0;
    m.dacComponent = 0;
    m.dacWrites = 0;
    m.vectors.fill(nullptr);
    m.vectors[KeyboardInterrupt] = biosKeyboardHandler;
    m.interruptsEnabled = true;
    m.inInterrupt = false;
    m.keyHead = m.keyTail = 0;
    m.latchFull = false;
    m.endOfInterrupts = 0;
    // Fresh heap memory holds junk, as it would on the real machine; whoever needs zeros clears it.
    std::memset(m.heap.data(), 0xCC, m.heap.size());
    m.heapUsed = 0;
    m.failHeap = false;
    m.failParagraphs = false;
    m.paragraphBlocks.clear();
    m.faults = {};
    m.dataMissing = false;
    m.exitProcedure = nullptr;
}

bool graphicsMode() {
    return machine().graphics;
}

const uint8_t* displayMemory() {
    return machine().memory.data();
}

const uint8_t* dac() {
    return machine().dac.data();
}

uint64_t dacWrites() {
    return machine().dacWrites;
}

void frameToRgb(uint8_t* rgb) {
    const Pc& m = machine();
    std::array<uint8_t, 768> colour;
    for (size_t i = 0; i < 768; i++)
        colour[i] = dacTo8Bit(m.dac[i]);
    for (uint32_t p = 0; p < ScreenBytes; p++) {
        const uint8_t* c = &colour[m.memory[p] * 3u];
        rgb[p * 3] = c[0];
        rgb[p * 3 + 1] = c[1];
        rgb[p * 3 + 2] = c[2];
    }
}

}  // namespace pc

// ---- Time ----------------------------------------------------------------------------------------

void waitMs(uint16_t ms) {
    backend::wait(ms);
}

void pollPoint() {
    backend::poll();
}

uint64_t timeOfDaySeed() {
    return backend::seed();
}

// ---- Record points -------------------------------------------------------------------------------

void frameDone(FrameEnd end) {
    countWork(WorkFrames, 1);
    backend::frameDone(end);
}
