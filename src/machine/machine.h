// machine.h -- what the game asks of the PC it runs on: the non-portable part. machine/pc/ answers it.
//
// The game talks to this layer the way a DOS program talks to its hardware: video BIOS calls with
// registers and a 256-byte block, byte writes into the 64 KB window at A000h, port writes to the VGA DAC,
// an interrupt vector for the keyboard, DOS file handles and DOS memory. The machine only answers; what
// only the program around it knows (time, the end of a frame, the end of the program) the PC asks of its
// host (host.h): the window, the headless machine or the page.
#pragma once

#include <cstdint>

// ---- Video BIOS (interrupt 10h) --------------------------------------------------------------------
// AH = 00h sets a BIOS mode (03h: 80 x 25 colour text). AX = 4F00h, 4F01h, 4F02h, 4F05h are the VBE
// functions; `block` is ES:DI for 4F00h and 4F01h (256 bytes) and unused otherwise.
struct VideoRegisters {
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t cx = 0;
    uint16_t dx = 0;
};
void videoBios(VideoRegisters& regs, uint8_t* block);

// A far call to BIOS code whose address came from the mode information (the window function):
// BH = 0, BL = window, DX = position in granularity units. The registers that come back are not used.
void callFar(uint32_t address, VideoRegisters& regs);

// ---- Display memory behind window A -------------------------------------------------------------
// Window A always has 65,536 writable bytes behind it, whatever bank is selected: a bank that lies
// beyond the card's memory is backed by a sink that no frame shows.
constexpr uint16_t WindowSegmentA = 0xA000;
extern uint8_t* WindowA;
inline void writeWindow(uint16_t offset, uint8_t value) {
    WindowA[offset] = value;
}

// ---- I/O ports -----------------------------------------------------------------------------------
// 3C8h DAC write index, 3C9h DAC data (6 bits, three writes per entry), 60h keyboard data, 20h the
// interrupt controller's command port (20h = end of interrupt).
void writePort(uint16_t port, uint8_t value);
uint8_t readPort(uint16_t port);

// ---- Interrupts (DOS functions 35h and 25h, CLI and STI) ------------------------------------------
using InterruptHandler = void (*)();
constexpr uint8_t KeyboardInterrupt = 9;
InterruptHandler getInterruptVector(uint8_t number);
void setInterruptVector(uint8_t number, InterruptHandler handler);
void disableInterrupts();
void enableInterrupts();

// ---- Time ----------------------------------------------------------------------------------------
// A wait of ms milliseconds (the run-time's Delay). Key events arrive during waits.
void waitMs(uint16_t ms);
// Called once at the end of every pass of a loop that spins on KeyState without a wait: where a
// machine without real interrupts delivers its key events.
void pollPoint();
// The time of day as a seed for the random generator (DOS function 2Ch).
uint64_t timeOfDaySeed();

// ---- Memory --------------------------------------------------------------------------------------
// The program's heap (capped at 100,000 bytes): nullptr when it cannot supply the block.
void* heapAllocate(uint32_t bytes);
// DOS functions 48h and 49h, in 16-byte paragraphs: nullptr when DOS cannot supply the block.
uint8_t* allocateParagraphs(uint16_t paragraphs);
void releaseParagraphs(uint8_t* block);

// ---- Console and end of program ----------------------------------------------------------------
void setConsoleColour(uint8_t colour);    // text attribute colour, 8 = dark grey
void writeConsoleLine(const char* text);  // standard output
void writeErrorLine(const char* text);    // standard error
// The exit procedure runs once, first of all, on every end of the program (Turbo Pascal's ExitProc).
void setExitProcedure(void (*procedure)());
[[noreturn]] void exitProgram(int code);

// ---- Files (DOS functions 3Ch..42h, 45h..): 0 or the operating system's error number -------------
// Every open is of a regular file (or a link to one) and never waits for a device or a pipe: anything
// else is FileNotRegular (a folder is the system's "is a directory").
using FileHandle = int16_t;
constexpr uint16_t FileNotRegular = 150;
enum class FileAccess : uint8_t { Read, Write, ReadWrite };
enum class FileLock : uint8_t { Shared, Exclusive, ExclusiveIfFree };        // the last: no wait, EWOULDBLOCK
uint16_t fileOpen(const char* name, FileAccess access, FileHandle& handle);  // an existing file
// The same, holding a lock on the file until it is closed: readers share it, a save holds it alone. The
// wait is at most 10 s (then EWOULDBLOCK); the file locked is the one the name names once the lock is held.
uint16_t fileOpenLocked(const char* name, FileAccess access, FileLock lock, FileHandle& handle);
// The lock a save holds alone, for a name that names no file yet: held until the handle of the file that
// takes the name is closed. Another copy may have made the file meanwhile: look again once it is held.
uint16_t fileLockNew(const char* name);
uint16_t fileCreate(const char* name, FileHandle& handle);  // create, or empty it
uint16_t fileRead(FileHandle handle, void* buffer, uint16_t count, uint16_t& done);
uint16_t fileWrite(FileHandle handle, const void* buffer, uint16_t count, uint16_t& done);
uint16_t fileSeek(FileHandle handle, int32_t position);
uint16_t filePosition(FileHandle handle, int32_t& position);
uint16_t fileSize(FileHandle handle, int32_t& size);
uint16_t fileFlush(FileHandle handle);     // to the disk, not just to the system
uint16_t fileTruncate(FileHandle handle);  // empties the file; the position is 0 again
uint16_t fileClose(FileHandle handle);
// True only when the system says there is no file of that name (a failed open can then tell a missing
// file from one that exists but cannot be opened).
bool fileMissing(const char* name);
// The name of the file `name` ends at after following symbolic links: a save replaces that file and
// leaves the links as they are. `name` itself when it is no link.
uint16_t fileFinalName(const char* name, char (&finalName)[256]);
// The folder that holds `name`, as the system names it, ending in '/' (for reports).
void fileFolderName(const char* name, char (&folder)[256]);
// A new file next to `name`, for a save that replaces it; its name is written to `tempName`. It stays
// locked while it is open, so that nobody takes it for the leftover of a save cut short.
uint16_t fileCreateTemporary(const char* name, char (&tempName)[256], FileHandle& handle);
// Gives `to` the permission bits of `from` (where `from` exists).
uint16_t fileCopyPermissions(const char* from, const char* to);
uint16_t fileRename(const char* from, const char* to);  // replaces `to` in one step
uint16_t fileDelete(const char* name);
uint16_t fileFlushFolder(const char* name);  // the folder holding `name`, so a new name in it is kept
// Removes what saves of `name` cut short left behind: its temporary files that are ours and unlocked.
// The caller holds the lock on `name`.
void fileRemoveStaleTemporaries(const char* name);

// ---- Record points ---------------------------------------------------------------------------------
// The end of one game frame, after its keys are read or when the health test ends it. A host that keeps
// a trace of the run (the headless machine; the window when asked) writes its line here.
enum class FrameEnd : uint8_t { None, Esc, Health };
void frameDone(FrameEnd end);
