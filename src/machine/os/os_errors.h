// os_errors.h -- the operating system's error numbers as Linux gives them, whatever the C library's own are.
//
// The run-time error line names the system's number and its meaning ("Run-time error 2: no such file or
// directory"). On Linux those are the C library's; a browser build's C library numbers them its own way
// (Emscripten's ENOENT is 44), and so does Windows' (its EWOULDBLOCK is 140, ELOOP 114), so there the
// numbers and texts are Linux's, taken from a table.
#pragma once

#include <cstdint>

// The Linux number for an errno value of this build's C library (5, an I/O error, for one not in the table).
uint16_t linuxErrorNumber(int hostErrno);
// The meaning of a Linux error number, as Linux's C library words it.
const char* linuxErrorText(uint16_t linuxNumber);
