// web_main.cpp -- ketralon in a browser page: the saves from storage, the recording, then the program as on
// the PC; or, with `--replay FILE`, a recording watched in a folder of its own.
#include <cstring>

#include "machine/host.h"
#include "machine/pc.h"
#include "port/file_places.h"
#include "hosts/web/web_machine.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    startMachine();
    if (measureWaitsRequested()) {
        measureWaits();
        for (;;)
            backend::poll();
    }
    const bool watching = argc == 3 && std::strcmp(argv[1], "--replay") == 0;
    if (watching) {
        if (!web_watch::start(argv[2])) exitProgram(64);
        startWatching();
    } else {
        loadSaves();
    }
    pc::Config config;
    // The data files stay where the page's download put them; the saves are in the current folder.
    Places places;
    places.dataDir = "/data";
    applyPlaces(places, config);
    pc::reset(config);
    // The session starts from the saves as storage gave them, in the game's (current) folder.
    if (!watching) web_session::start("");
    programMain();
}
