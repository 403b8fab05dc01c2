// script_fuzz.cpp -- the headless script parser on arbitrary text.
#include <string_view>

#include "platform/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<ScriptEvent> events;
    std::string error;
    bool ok = parseScript(std::string_view(reinterpret_cast<const char*>(data), size), events, error);
    if (!ok && error.empty()) __builtin_trap();
    for (size_t i = 1; ok && i < events.size(); i++)
        if (events[i].timeMs < events[i - 1].timeMs) __builtin_trap();  // taken in the order of time
    return 0;
}
