// sdl_main.cpp -- ketralon: the game in an SDL2 window.
#include <cstdio>

#include "machine/pc.h"
#include "port/file_places.h"
#include "port/machine_choice.h"
#include "port/port_config.h"
#include "hosts/sdl/screenshot.h"
#include "hosts/sdl/sdl_machine.h"
#include "hosts/sdl/session.h"
#include "hosts/sdl/window_settings.h"
#include "port/version.h"
#include "hosts/sdl/window_options.h"
#include "shell/program.h"

namespace {
constexpr int ExitUsage = 64;
}

int main(int argc, char** argv) {
    WindowOptions options;
    std::string error;
    if (!parseWindowOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "ketralon: %s\nTry 'ketralon --help' for more information.\n", error.c_str());
        return ExitUsage;
    }
    if (options.help) {
        std::fputs(windowUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("ketralon %s (port %s)\n", GameVersion, PortVersion);
        return 0;
    }
    // A replay leaves the player's settings as they are: what is chosen while watching is for that replay.
    portconfig::load(portconfig::defaultPath(),
                     options.replay.empty() ? portconfig::Use::ReadAndWrite : portconfig::Use::ReadOnly);
    const MachineProfile* machine = startingMachineProfile(options.machine, error);
    if (!machine) {
        std::fprintf(stderr, "ketralon: %s\n", error.c_str());
        return ExitUsage;
    }
    chooseWindowStart(options);
    pc::Config config;
    Places places = choosePlaces(placeInputsFromProcess(options.dataDir, options.saveDir));
    setScreenshotFallbackDir(places.saveDir);
    int code = 0;
    if (!startSession(options, machine->name, places, error, code)) {
        std::fprintf(stderr, "ketralon: %s\n", error.c_str());
        session::end();
        return code;
    }
    places.saveDir = sessionSaveFolder();  // a replay's own temporary folder
    applyPlaces(places, config);
    if (!startSdl()) {
        session::end();
        return 1;
    }
    if (!startRecording(error)) {
        std::fprintf(stderr, "ketralon: %s\n", error.c_str());
        session::end();
        stopSdl();
        return 1;
    }
    pc::reset(config);
    setMachineProfile(*machine);
    removeStaleSaves();
    programMain();
}
