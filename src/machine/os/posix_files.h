// posix_files.h -- the system's side of the DOS files: how a name is opened, locked, replaced and tidied.
//
// The rules every file of the game follows, whichever host runs it:
// - a name the game uses becomes a path on this system in one place (dos_files.cpp's file places);
// - an open never blocks (a named pipe or a device in place of a file would hold the game for ever) and
//   only a regular file, or a link to one, is a file; a folder keeps the system's "is a directory";
// - an interrupted call is made again;
// - a lock is taken on the file itself and checked against its name afterwards, since a save renames a
//   new file over the one locked; a save that makes a file not there yet locks the folder that is to hold
//   it, alone;
// - a save replaces the file a link points to, beside that file, and leaves the link in place.
// Every function answers 0 or the system's error number (or FileNotRegular).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "machine/machine.h"

namespace os {

// open(2) with O_NONBLOCK, O_NOCTTY and O_CLOEXEC, made again when interrupted; the descriptor is then
// checked to be a regular file and made blocking again.
uint16_t openRegular(const std::string& path, int flags, mode_t mode, int& fd);
// openRegular of an existing file for `access`; of a file made or emptied for reading and writing.
uint16_t openExisting(const std::string& path, FileAccess access, int& fd);
uint16_t createEmpty(const std::string& path, int& fd);

// ---- an open file: every call made again when interrupted -----------------------------------------
// `count` bytes read into `buffer`, fewer only at the end of the file (`done` says how many).
uint16_t readFully(int fd, void* buffer, uint16_t count, uint16_t& done);
// `count` bytes written from `buffer` (`done` says how many went before a failure).
uint16_t writeFully(int fd, const void* buffer, uint16_t count, uint16_t& done);
uint16_t seekTo(int fd, int32_t position);  // from the start of the file
uint16_t positionOf(int fd, int32_t& position);
uint16_t sizeOf(int fd, int32_t& size);  // INT32_MAX for a larger file
uint16_t flushToDisk(int fd);
uint16_t emptyFile(int fd);  // the position is 0 again
uint16_t closeFile(int fd);

// ---- names ----------------------------------------------------------------------------------------
// True only when the system says there is no file of that name: nothing there, or a link with nothing at
// its end (a save makes the file the link names).
bool isMissing(const std::string& path);
// `path` as the system names it from the root, links followed; `path` itself when that cannot be told.
std::string fullPath(const std::string& path);
// Gives `to` the permission bits of `from` where that is a regular file, else what a new file gets; and
// the group of `from` where the system allows it.
uint16_t copyPermissions(const std::string& from, const std::string& to);
uint16_t renameOver(const std::string& from, const std::string& to);  // replaces `to` in one step
uint16_t removeFile(const std::string& path);

// Takes a lock on `fd`, waiting at most `waitMs`; then checks that `path` still names the file locked
// (device and inode). 0: locked and current; ESTALE: the name now names another file (or none), and the
// caller opens it again; EWOULDBLOCK: the wait ran out.
uint16_t lockChecked(int fd, const std::string& path, bool exclusive, uint32_t waitMs);
// The folder that holds `path`, opened and locked alone, waiting at most `waitMs` (EWOULDBLOCK then).
uint16_t lockFolder(const std::string& path, uint32_t waitMs, int& fd);

// The path of the file `path` ends at after following symbolic links (itself when it is no link, or
// missing; a dangling link gives the name it points to).
uint16_t finalPath(const std::string& path, std::string& final);

// The folder that holds `path`, as a path of its own ("." for a plain name).
std::string folderOf(const std::string& path);

// Flushes the folder that holds `path` to the disk, so that a name just renamed into it is kept.
uint16_t flushFolder(const std::string& path);

// The mkstemp pattern of a save's temporary file beside `path`: FOLDER/.NAME.ketralon-save-XXXXXX. Hidden,
// and marked as this program's, so that no name a person would give a file of their own (NAME.backup,
// NAME.ABCDEF) is ever taken for one; every save and the clean-up use this one rule.
std::string temporaryPattern(const std::string& path);
// A new file from the pattern `name` (its XXXXXX replaced in place), held locked while it is open, so
// that removeStaleTemporaries leaves a save still running alone.
uint16_t createTemporary(char* name, int& fd);

// Whether `name`, an entry of the folder that holds `path`, has the shape temporaryPattern gives.
bool isTemporaryName(const std::string& path, const std::string& name);

// Removes the temporary files a save of `path` left behind when it was cut short: of temporaryPattern's
// shape, regular, owned by this user, not locked by a save still running. The caller holds the lock on
// `path`.
void removeStaleTemporaries(const std::string& path);

}  // namespace os
