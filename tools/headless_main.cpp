// headless_main.cpp -- ketralon-headless: the game on the headless machine, for tests and bug reports.
//
//   ketralon-headless [--script FILE] [--seed N] [--granularity BYTES] [--video-bios MODE]
//                     [--dump DIR] [--trace FILE] [--max-time MS] [--max-frames N]
//                     [--machine 386|486|pentium|native] [--data-dir DIR] [--save-dir DIR]
//   ketralon-headless --help | --version
#include <cstdio>

#include "platform/headless/headless.h"
#include "platform/version.h"
#include "shell/program.h"

namespace {

[[noreturn]] void usageError(const std::string& why) {
    writeErrorLine(("ketralon-headless: " + why).c_str());
    std::exit(ExitUsage);
}

}  // namespace

int main(int argc, char** argv) {
    HeadlessOptions options;
    std::string error;
    if (!parseHeadlessOptions(argc, argv, options, error)) usageError(error);
    if (options.help) {
        std::fputs(headlessUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("ketralon-headless %s (port %s)\n", GameVersion, PortVersion);
        return 0;
    }

    std::string script;
    if (!options.scriptPath.empty()) {
        if (!readScriptText(options.scriptPath, script, error)) usageError(error);
    }
    std::vector<ScriptEvent> events;
    if (!parseScript(script, events, error)) usageError(error);
    if (!startHeadless(options, std::move(events), error)) usageError(error);
    removeStaleSaves();
    programMain();
}
