// web_main.cpp -- ketralon in a browser page: the saves from storage, then the program as on the PC.
#include "platform/backend.h"
#include "platform/web/web_machine.h"
#include "shell/program.h"

int main() {
    loadSaves();
    pc::reset(pc::Config{});
    programMain();
}
