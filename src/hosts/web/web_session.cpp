// web_session.cpp -- the page's recording of the session it plays, kept in storage as last-session.replay.
//
// The recording is the window's (port/session/recorder.h): the header with the starting files and the seed,
// then each key byte the game takes, stamped by the game's clock. It is written as it goes into a folder of
// this tab's own (storage's reloads never touch it) and copied into the saves' folder whenever this tab
// stores: with every save the game makes, at the end of each game and at the program's end. So storage holds
// the session of the tab that stored last, up to that store; a closed tab keeps what was played until then.
// The session storage held when this one started is kept beside it as previous-session.replay.
#include <emscripten.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "hosts/web/web_machine.h"
#include "machine/period/machine_profiles.h"
#include "machine/period/period.h"
#include "port/session/recorder.h"

namespace {

constexpr const char* RecordingFolder = "/recording";
constexpr const char* RecordingPath = "/recording/last-session.replay";
constexpr const char* PreviousPath = "/recording/previous-session.replay";

// clang-format off
// A game is over: the page may offer to send the session (when a board serves it).
EM_JS(void, web_game_over, (), { Module.ketralon.gameOver && Module.ketralon.gameOver(); });
// The last session as storage gave it, written to `to`: 1, or 0 when storage kept none.
EM_JS(int, web_copy_last_session, (const char* to), { return ketralonStorage.copyLastSession(UTF8ToString(to)) ? 1 : 0; });
// clang-format on

// The last session as storage gave it, copied into this tab's folder and kept beside it.
void keepPrevious() {
    if (web_copy_last_session(PreviousPath)) keepWithSaves(PreviousPath);
}

uint64_t chosenSeed = 0;

}  // namespace

namespace web_session {

void start(const char* saveFolder) {
    chosenSeed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    ::mkdir(RecordingFolder, 0700);
    keepPrevious();
    std::string error;
    // Without it the page still plays; there is only nothing to keep.
    if (!recorder::addOutput(RecordingPath, false, error)) return;
    RecordingHeader header;
    header.seed = chosenSeed;
    header.folder = saveFolder;
    header.machine = MachineProfiles[machineProfileIndex(period::profile())].name;
    recorder::writeHeader(header);
    keepWithSaves(RecordingPath);
}

uint64_t seed() {
    return chosenSeed;
}

void call(uint16_t ms) {
    recorder::call(ms);
}

bool keyByte(uint8_t byte) {
    recorder::keyByte(byte);
    return true;
}

void gameEnded() {
    storeKeptSoon();
    web_game_over();
}

void end() {
    recorder::finish();
    storeKeptSoon();
}

}  // namespace web_session
