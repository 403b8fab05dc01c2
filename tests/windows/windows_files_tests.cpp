// windows_files_tests.cpp -- the Windows file layer: devices refused, Linux's numbers, saves over locked files.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "machine/machine.h"
#include "machine/os/posix_files.h"
#include "support.h"

namespace {

// Linux's numbers, as <asm-generic/errno*.h> has them.
constexpr uint16_t LinuxENOENT = 2, LinuxEWOULDBLOCK = 11, LinuxEISDIR = 21, LinuxESTALE = 116;

std::string readAll(int fd) {
    std::string bytes(64, '\0');
    uint16_t done = 0;
    EXPECT_EQ(os::seekTo(fd, 0), 0);
    EXPECT_EQ(os::readFully(fd, bytes.data(), 64, done), 0);
    bytes.resize(done);
    return bytes;
}

void writeAll(int fd, const std::string& bytes) {
    uint16_t done = 0;
    ASSERT_EQ(os::writeFully(fd, bytes.data(), static_cast<uint16_t>(bytes.size()), done), 0);
    ASSERT_EQ(done, bytes.size());
}

TEST(WindowsFiles, DeviceNamesAreNotFilesInAnyFolderOrCase) {
    TempDir dir;
    for (const char* name : {"NUL", "con", "Com1", "lpt9.txt", "aux.dat", "PRN ", "CONOUT$"}) {
        int fd = -1;
        EXPECT_EQ(os::openExisting(dir.file(name), FileAccess::ReadWrite, fd), FileNotRegular) << name;
        EXPECT_EQ(os::createEmpty(dir.file(name), fd), FileNotRegular) << name;
        EXPECT_EQ(fd, -1) << name;
    }
    // Names that only look like them are files.
    for (const char* name : {"console", "com10.dat", "nul1"}) {
        int fd = -1;
        ASSERT_EQ(os::createEmpty(dir.file(name), fd), 0) << name;
        EXPECT_EQ(os::closeFile(fd), 0);
    }
}

TEST(WindowsFiles, ErrorsAreLinuxNumbers) {
    TempDir dir;
    ASSERT_TRUE(::CreateDirectoryW(L"folder", nullptr));
    int fd = -1;
    EXPECT_EQ(os::openExisting(dir.file("missing.dat"), FileAccess::Read, fd), LinuxENOENT);
    EXPECT_EQ(os::openExisting(dir.file("no/such/folder.dat"), FileAccess::Read, fd), LinuxENOENT);
    EXPECT_EQ(os::openExisting(dir.file("folder"), FileAccess::Read, fd), LinuxEISDIR);
    EXPECT_EQ(os::createEmpty(dir.file("folder"), fd), LinuxEISDIR);
    EXPECT_TRUE(os::isMissing(dir.file("missing.dat")));
    EXPECT_FALSE(os::isMissing(dir.file("folder")));
}

// The name of a locked file given to another file: the lock's holder learns it by volume and file index
// (Windows' st_ino is always 0, which once made every locked open try again for ever).
TEST(WindowsFiles, ALockedFileWhoseNameNowNamesAnotherIsStale) {
    TempDir dir;
    const std::string path = dir.file("highscor.dat");
    int old = -1, other = -1;
    ASSERT_EQ(os::createEmpty(path, old), 0);
    writeAll(old, "old table");
    ASSERT_EQ(os::lockChecked(old, path, true, 0), 0);
    ASSERT_EQ(os::renameOver(path, dir.file("moved.dat")), 0);  // an open file may be renamed
    EXPECT_EQ(os::lockChecked(old, path, true, 0), LinuxESTALE);  // no file of that name
    ASSERT_EQ(os::createEmpty(path, other), 0);
    EXPECT_EQ(os::lockChecked(old, path, true, 0), LinuxESTALE);  // another file of that name
    EXPECT_EQ(os::lockChecked(other, path, true, 0), 0);
    EXPECT_EQ(readAll(old), "old table");
    EXPECT_EQ(os::closeFile(other), 0);
    EXPECT_EQ(os::closeFile(old), 0);
}

// A save: its new file, still open, renamed over the one another open holds locked.
TEST(WindowsFiles, SaveReplacesALockedOpenFile) {
    TempDir dir;
    const std::string path = dir.file("highscor.dat");
    int old = -1;
    ASSERT_EQ(os::createEmpty(path, old), 0);
    writeAll(old, "old table");
    ASSERT_EQ(os::lockChecked(old, path, true, 0), 0);
    std::string name = os::temporaryPattern(path);
    int fresh = -1;
    ASSERT_EQ(os::createTemporary(name.data(), fresh), 0);
    writeAll(fresh, "new table");
    const uint16_t renamed = os::renameOver(name, path);
    if (renamed == 13) {
        os::closeFile(fresh);
        os::closeFile(old);
        GTEST_SKIP() << "this system has no POSIX rename (Wine, Windows before 10 1709) and refuses to replace "
                        "an open file (EACCES): the game's save then rewrites the file in place, under its lock";
    }
    ASSERT_EQ(renamed, 0);
    EXPECT_TRUE(os::isMissing(name));
    EXPECT_EQ(os::lockChecked(old, path, true, 0), LinuxESTALE);
    EXPECT_EQ(readAll(fresh), "new table");
    EXPECT_EQ(os::lockChecked(fresh, path, true, 0), 0);
    EXPECT_EQ(os::closeFile(fresh), 0);
    EXPECT_EQ(os::closeFile(old), 0);
}

TEST(WindowsFiles, LocksKeepOutOtherLocksButNeverReadsAndGoWithTheClose) {
    TempDir dir;
    const std::string path = dir.file("ketralon.dat");
    int first = -1, second = -1;
    ASSERT_EQ(os::createEmpty(path, first), 0);
    writeAll(first, "settings");
    ASSERT_EQ(os::lockChecked(first, path, true, 0), 0);
    ASSERT_EQ(os::openExisting(path, FileAccess::ReadWrite, second), 0);
    EXPECT_EQ(os::lockChecked(second, path, false, 30), LinuxEWOULDBLOCK);
    EXPECT_EQ(os::lockChecked(second, path, true, 30), LinuxEWOULDBLOCK);
    EXPECT_EQ(readAll(second), "settings");  // flock's locks are advisory: so are these
    ASSERT_EQ(os::closeFile(first), 0);
    EXPECT_EQ(os::lockChecked(second, path, true, 0), 0);
    EXPECT_EQ(os::closeFile(second), 0);
}

TEST(WindowsFiles, TemporariesCarryTheMarkAndOnlyStaleOnesAreTidied) {
    TempDir dir;
    const std::string path = dir.file("highscor.dat");
    std::string running = os::temporaryPattern(path), stale = os::temporaryPattern(path);
    int held = -1, left = -1;
    ASSERT_EQ(os::createTemporary(running.data(), held), 0);
    ASSERT_EQ(os::createTemporary(stale.data(), left), 0);
    EXPECT_NE(running, stale);
    const std::string base = stale.substr(stale.find_last_of("/\\") + 1);
    EXPECT_EQ(base.rfind(".highscor.dat.ketralon-save-", 0), 0u) << base;
    EXPECT_TRUE(os::isTemporaryName(path, base));
    ASSERT_EQ(os::closeFile(left), 0);  // a save cut short: its file stays, unlocked
    os::removeStaleTemporaries(path);
    EXPECT_TRUE(os::isMissing(stale));
    EXPECT_FALSE(os::isMissing(running));  // still held by its save
    EXPECT_EQ(os::closeFile(held), 0);
}

TEST(WindowsFiles, NamesAreUtf8InsideAndTheSystemSeesTheirCharacters) {
    TempDir dir;
    const std::string name = "p\xC3\xA4iv\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80.dat";  // "päivä€😀.dat"
    int fd = -1;
    ASSERT_EQ(os::createEmpty(dir.file(name), fd), 0);
    writeAll(fd, "x");
    ASSERT_EQ(os::closeFile(fd), 0);
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(L"p*.dat", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    ::FindClose(search);
    EXPECT_EQ(std::wstring(found.cFileName), std::wstring(L"p\u00E4iv\u00E4\u20AC\U0001F600.dat"));
}

// What the trace and the console carry: the bytes Linux's C library gives.
TEST(WindowsFiles, TextIsWrittenAndNumbersFormattedAsOnLinux) {
    TempDir dir;
    FILE* f = std::fopen("lines.txt", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("a\nb\n", f);
    std::fclose(f);
    EXPECT_EQ(dir.read("lines.txt"), (std::vector<uint8_t>{'a', '\n', 'b', '\n'}));
    char text[96];
    std::snprintf(text, sizeof text, "%g %.2f %e %zu %lld %5.1f %a", 0.1, 2.5, 12345.678, size_t{7}, -5LL, 3.25,
                  1.0);
    EXPECT_STREQ(text, "0.1 2.50 1.234568e+04 7 -5   3.2 0x1p+0");
}

}  // namespace
