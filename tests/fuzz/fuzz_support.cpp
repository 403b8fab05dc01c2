// fuzz_support.cpp -- the input file, the fresh machine and the caught ends of the program.
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "display/vesa_screen.h"
#include "platform/headless/headless.h"

namespace {

void enterScratchFolder() {
    static bool entered = false;
    if (entered) return;
    char pattern[] = "/dev/shm/ketralon-fuzz-XXXXXX";
    char* dir = mkdtemp(pattern);
    if (!dir || chdir(dir) != 0) std::abort();
    entered = true;
}

}  // namespace

void runWithFile(const char* fileName, const uint8_t* data, size_t size, void (*body)()) {
    enterScratchFolder();
    FILE* out = std::fopen(fileName, "wb");
    if (!out) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
    std::fclose(out);

    HeadlessOptions options;
    options.seedGiven = true;
    options.maxTimeMs = std::numeric_limits<uint64_t>::max() / 2;
    std::string error;
    if (!startHeadless(options, {}, error)) std::abort();
    pc::setExitThrows(true);
    VesaScreen = VesaScreenRecord{};
    setVesaMode(0x101);
    // Reports go to stderr; a fuzzer run prints millions of them, so they are dropped here.
    if (!std::freopen("/dev/null", "w", stderr)) std::abort();
    try {
        body();
    } catch (const ProgramExit&) {
    }
    if (pc::openFileCount() != 0) std::abort();  // every end closes what it opened
}
