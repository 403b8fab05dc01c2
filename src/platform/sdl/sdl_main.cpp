// sdl_main.cpp -- ketralon: the game in an SDL2 window; it takes no arguments.
#include "platform/backend.h"
#include "platform/sdl/sdl_machine.h"
#include "shell/program.h"

int main() {
    if (!startSdl()) return 1;
    pc::reset(pc::Config{});
    programMain();
}
