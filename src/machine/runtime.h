// runtime.h -- the language run-time the game is written against: strings, random numbers, checked files.
//
// These are the services a DOS compiler's run-time gave the program: length-prefixed strings of up to
// 255 characters, one random generator, files read and written in exact byte counts with every failure
// ending the program through the run-time error report.
#pragma once

#include <cstdint>

#include "machine/machine.h"

// ---- Strings: a length byte and up to 255 characters of code page 437 ----------------------------
struct PString {
    uint8_t length = 0;
    uint8_t chars[255] = {};

    PString() = default;
    PString(const char* text);  // NOLINT: literals stand for strings, as in the original
    uint8_t operator[](int i) const { return chars[i]; }
};
bool operator==(const PString& a, const PString& b);
void appendChar(PString& s, uint8_t c);              // nothing happens when s is full
PString concat(const PString& a, const PString& b);  // cut at 255 characters
PString leftPart(const PString& s, uint8_t count);   // the first `count` characters
PString intToText(int32_t value);                    // shortest decimal form, minus sign if negative

// ---- Random numbers: PCG32 (XSH-RR), the same on every compiler --------------------------------
void seedRandom(uint64_t seed);
// A uniform integer in 0..n-1; 0 for n = 0.
uint16_t randomInt(uint16_t n);

// ---- The run-time error report --------------------------------------------------------------------
constexpr uint16_t ErrorReadPastEnd = 100;
constexpr uint16_t ErrorDiskWrite = 101;
constexpr uint16_t ErrorHeapOverflow = 203;
constexpr uint16_t ErrorNotRegularFile = FileNotRegular;  // a pipe, a device or a socket in a file's place
// Text mode 3, one line on standard error naming the number, its meaning and the file, and the end of
// the program with the number as its exit code.
[[noreturn]] void runtimeError(uint16_t code, const char* fileName);

// ---- Files in exact byte counts (data_files.cpp) -----------------------------------------------
struct DataFile {
    FileHandle handle = -1;
    const char* name = "";
    // A save in progress writes into a temporary file beside `name`; an error removes it.
    bool temporary = false;
    char tempName[256] = {};
    // A save: the file it replaces (links followed), and that file held open and locked until the save
    // ends (-1 when there was none). `inPlace`: the folder takes no new file, so the old one is rewritten.
    char target[256] = {};
    FileHandle old = -1;
    bool inPlace = false;
    // A save that makes the file holds its folder's lock instead (fileLockAbsent), to the save's end.
    FileHandle absentLock = -1;
};
// Opens an existing file; a failure is a run-time error with the system's number.
void openDataFile(DataFile& file, const char* name, FileAccess access);
// The same, with the failure handed back (0 on success) instead of ending the program.
uint16_t tryOpenDataFile(DataFile& file, const char* name, FileAccess access);
// The same with the file locked for reading until it is closed, so that no save changes it meanwhile.
uint16_t tryOpenSharedDataFile(DataFile& file, const char* name);
void readData(DataFile& file, void* buffer, uint16_t count);         // fewer bytes: error 100
void writeData(DataFile& file, const void* buffer, uint16_t count);  // fewer bytes: error 101
void seekData(DataFile& file, int32_t position);
int32_t dataFileSize(DataFile& file);
int32_t dataFilePosition(DataFile& file);
void closeData(DataFile& file);

// A save that cannot lose the old file: `beginSave` first opens an existing file of that name for
// writing without emptying it (so a file that may not be written fails at once, with the system's
// number) and holds it locked, then opens a temporary file beside it; the caller writes with writeData;
// `finishSave` flushes the temporary file to the disk and renames it over the old one, keeping the old
// file's permissions, and flushes the folder. Any failure on the way removes the temporary file, leaves
// the old one as it was and ends the program through the run-time error report. A name that is a link
// keeps the link: the file it points to is replaced. Where the folder takes no new file (or may not have
// the old one replaced) but the file itself may be written, the file is rewritten in place.
void beginSave(DataFile& file, const char* name);
void finishSave(DataFile& file);
// beginSave in two steps, for a save that reads the file again first: `openForSave` opens and locks the
// existing file with `access` (file.handle, or -1 when there is none), `startSave` makes the new one.
void openForSave(DataFile& file, const char* name, FileAccess access);
void startSave(DataFile& file);
// Under the lock a save takes, removes what earlier saves of `name` cut short left behind.
void removeStaleSaveFiles(const char* name);
