// console.cpp -- the console (text colour, lines on standard output and error) and the end of the program.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "machine/host.h"
#include "machine/pc/pc_state.h"

using pc::machine;
using pc::Pc;

void setConsoleColour(uint8_t colour) {
    if (!isatty(STDOUT_FILENO)) return;
    // The 16 text colours as the terminal's ANSI colours (CGA order: blue and red swapped).
    static constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int c = ansi[colour & 7] + ((colour & 8) ? 90 : 30);
    std::printf("\x1b[%dm", c);
    std::fflush(stdout);
}

void writeConsoleLine(const char* text) {
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void writeErrorLine(const char* text) {
    std::fputs(text, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void setExitProcedure(void (*procedure)()) {
    machine().exitProcedure = procedure;
}

void exitProgram(int code) {
    Pc& m = machine();
    // After the run-time error that a data file not found ends the game with: where it was looked for.
    if (m.dataMissing && !m.config.missingDataLine.empty()) {
        m.dataMissing = false;
        writeErrorLine(m.config.missingDataLine.c_str());
    }
    if (void (*procedure)() = m.exitProcedure) {
        m.exitProcedure = nullptr;
        procedure();
    }
    backend::beforeExit(code);
    if (isatty(STDOUT_FILENO)) std::fputs("\x1b[0m", stdout);
    std::fflush(stdout);
    std::fflush(stderr);
    if (m.exitThrows) throw ProgramExit{code};
    std::exit(code);
}
