// pc_state.h -- the emulated PC's one record of state, shared by its devices' files; for machine/pc/ only.
//
// Each device's file (video_bios, ports, dos_memory, console, dos_files) works on its part of this record;
// pc.cpp makes it and resets it whole; pc_testing.cpp reads its counters and arms its faults for the tests.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/pc_testing.h"

namespace pc {

constexpr uint32_t HeapCapBytes = 100000;

// A file operation's fault armed by failFileOperation: it fires on the `remaining`th call from now.
struct Fault {
    bool active = false;
    uint32_t remaining = 0;
    uint16_t error = 0;
    int32_t shortCount = -1;
};

struct Pc {
    Config config;
    bool graphics = false;
    std::vector<uint8_t> memory = std::vector<uint8_t>(CardMemoryBytes + 65536);
    std::array<uint8_t, 65536> sink{};
    uint16_t windowPosition = 0;
    uint64_t windowMoves = 0;
    std::array<uint64_t, 8> biosCalls{};

    std::array<uint8_t, 768> dac{};
    uint8_t dacIndex = 0;
    uint8_t dacComponent = 0;
    uint64_t dacWrites = 0;

    std::array<InterruptHandler, 256> vectors{};
    bool interruptsEnabled = true;
    bool inInterrupt = false;
    std::array<uint8_t, 256> keyQueue{};
    uint8_t keyHead = 0;
    uint8_t keyTail = 0;
    uint8_t latch = 0;
    bool latchFull = false;
    uint64_t endOfInterrupts = 0;

    std::array<uint8_t, HeapCapBytes> heap{};
    uint32_t heapUsed = 0;
    bool failHeap = false;
    bool failParagraphs = false;
    std::vector<std::unique_ptr<uint8_t[]>> paragraphBlocks;

    std::vector<int> openFiles;
    bool dataMissing = false;  // a data file was not in its place: the end of the program says where to look
    std::array<Fault, 6> faults{};

    void (*exitProcedure)() = nullptr;
    bool exitThrows = false;
};

// The one machine (pc.cpp).
Pc& machine();

// Window A shows display memory from `position` granules on (video_bios.cpp).
void placeWindow(uint16_t position);
// The counter of a video BIOS call the tests count (AH = 00h as 0000h), or nullptr (video_bios.cpp).
uint64_t* videoBiosCallCounter(uint16_t ax);

// The BIOS's own keyboard handler, in the vector until the game installs its own (ports.cpp).
void biosKeyboardHandler();
// Raises interrupt 9 for every byte the controller holds, while interrupts are enabled (ports.cpp).
void deliverKeys();

// Closes every file the game left open (dos_files.cpp).
void closeAllFiles();

// A fault armed for this operation fires now: its error, or 0 with `shortCount` for a short write
// (pc_testing.cpp).
bool faultFires(FileOperation op, Fault& fired);

}  // namespace pc
