// main.cpp -- ketralon-headless: the game on the headless machine, for tests and bug reports.
//
//   ketralon-headless [--script FILE | --replay FILE] [--seed N] [--granularity BYTES] [--video-bios MODE]
//                     [--dump DIR] [--trace FILE] [--max-time MS] [--max-frames N]
//                     [--machine 386|486|pentium|native] [--data-dir DIR] [--save-dir DIR]
//   ketralon-headless --help | --version
#include <cstdio>
#include <cstdlib>

#include "hosts/headless/headless.h"
#include "port/file_places.h"
#include "port/session/replay.h"
#include "port/version.h"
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

    const bool replay = !options.replayPath.empty();
    const std::string& path = replay ? options.replayPath : options.scriptPath;
    std::vector<ScriptEvent> events;
    ScriptHeader header;
    if (replay) {
        if (!readRecording(path, events, header, error)) usageError(error);
    } else {
        std::string script;
        if (!path.empty() && !readScriptText(path, script, error)) usageError(error);
        if (!parseScript(script, events, error, header)) usageError(error);
    }
    if (!header.warning.empty())
        writeErrorLine(("ketralon-headless: " + inRecording(path, header.warning)).c_str());
    if (header.seedGiven && !options.seedGiven) {
        options.seedGiven = true;
        options.seed = header.seed;
    }
    removeStaleReplayFolders();
    if (replay) {
        if (!options.maxTimeGiven) options.maxTimeMs = UINT64_MAX;
        // A recording is watched wherever it lies: with no data files in the current folder, the program's
        // own (an install's share/ketralon, a build's data), as the window finds them.
        if (options.dataDir.empty())
            if (Places found = choosePlaces(placeInputsFromProcess("", "")); found.dataFound)
                options.dataDir = found.dataDir;
        std::string folder;
        if (!startReplayFolder(options.saveDir, "ketralon-replay", header, folder, error)) usageError(error);
        if (options.saveDir.empty()) removeReplayFolderOnSignals();
        options.saveDir = folder;
    }
    if (!startHeadless(options, std::move(events), error)) usageError(error);
    removeStaleSaves();
    programMain();
}
