// fuzz_support.h -- what every fuzz target shares: the input as a file in a RAM folder, a fresh machine,
// and every end of the program caught.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the input as `fileName` in the target's folder, gives the body a fresh machine with mode 101h
// set and runs it; an end of the program (the run-time error report) counts as a handled input.
void runWithFile(const char* fileName, const uint8_t* data, size_t size, void (*body)());
