// pc.h -- the hosts' view of the emulated PC: its configuration and reset, the frame and DAC, the key bytes.
//
// The game sees the PC through machine.h; the program around it (a host, hosts/common/, port/) sets it
// up and looks at it through this header. The tests' hooks are in pc_testing.h, which no host includes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How the emulated video BIOS answers, so that every failure path of the display can be reached.
enum class VideoBiosMode : uint8_t {
    Ok,
    Absent,           // 4F00h returns AL != 4Fh
    BadSignature,     // the controller block does not start with "VESA"
    NoModeInfo,       // 4F01h returns AL != 4Fh
    ModeUnknown,      // 4F01h returns AH = 01h
    ModeUnsupported,  // ModeAttributes bit 0 clear
    SetModeFails,     // 4F02h returns AH != 0
    NoWindowFunction  // WinFuncPtr is null
};

struct FilePlace {
    std::string name;  // as the game opens it
    std::string path;  // where it is opened
    bool data = true;  // a data file (read only), else a save file whose folder is made on first write
};

namespace pc {

constexpr uint32_t ScreenBytes = 640 * 480;
constexpr uint32_t CardMemoryBytes = 1024 * 1024;
// The far address the mode information reports for the window function (C000:4F05).
constexpr uint32_t WindowFunctionAddress = 0xC0004F05u;

struct Config {
    uint32_t granularity = 65536;  // bytes; reported as WinGranularity in KB
    VideoBiosMode videoBios = VideoBiosMode::Ok;
    uint8_t spoiledSignatureByte = 3;  // which byte of "VESA" a bad signature gets wrong
    // Where the files the game opens by name really are (file_places.h chooses them at start-up); a name
    // not listed is opened as given, in the current folder.
    std::vector<FilePlace> filePlaces;
    // When set, the program's last line on stderr once a data file was not in its place (after the run-time
    // error the game ends with then).
    std::string missingDataLine;
    uint32_t lockWaitMs = 10000;       // the longest wait for a file's lock
};

// A fresh machine: memory and DAC zero, text mode, the BIOS's keyboard vector, no open files,
// an empty heap, no exit procedure. Tests call it before each case.
void reset(const Config& config);

// Display and DAC, as a host presents them.
bool graphicsMode();
const uint8_t* displayMemory();  // the visible frame is its first ScreenBytes bytes
const uint8_t* dac();            // 768 six-bit components
uint64_t dacWrites();            // grows with every DAC data write
// A DAC component as an 8-bit colour channel.
inline uint8_t dacTo8Bit(uint8_t v) {
    return static_cast<uint8_t>(v << 2 | v >> 4);
}
// The visible frame as 640 x 480 RGB (8 bits per channel) through the DAC.
void frameToRgb(uint8_t* rgb);

// Key events: one byte as the keyboard controller delivers it. While the game's handler holds
// interrupt 9 the byte raises the interrupt at once (or when interrupts are enabled again); while the
// BIOS's handler holds it the key source is stopped and the byte is dropped.
void keyByte(uint8_t byte);
bool keySourceRunning();

}  // namespace pc
