// settings_fuzz.cpp -- ketralon.dat of any length and contents.
#include "fuzz_support.h"
#include "shell/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    runWithFile("ketralon.dat", data, size, [] { loadSettings(); });
    return 0;
}
