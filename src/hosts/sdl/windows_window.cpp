// windows_window.cpp -- the window on Windows: no X connection, the session's end, a console or a message box.
//
// In place of display_fd.cpp and paint_path.cpp, which speak to Xlib: on Windows the window thread sleeps
// in SDL's own wait for events, and the renderer is made and asked how it draws. The program is a GUI
// program (no console window opens on a double-click); its output goes to the console it was started
// from, or where it was sent; with neither, a run-time error is shown in a message box at the end.
#include "hosts/sdl/windows_window.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosts/sdl/display_fd.h"
#include "hosts/sdl/paint_path.h"

int displayConnectionFd(SDL_Window* /*window*/) {
    return -1;
}

void watchDisplayConnection(void (*/*lost*/)()) {}

bool paintsOnTheCpu(SDL_Window* /*window*/) {
    return false;
}

namespace {

void (*quitHandler)(int) = nullptr;

// How long a closed console or the session's end waits for the game to save and end: Windows itself ends
// the program after about 5 s.
constexpr DWORD SaveWaitMs = 4500;

BOOL WINAPI consoleEvent(DWORD event) {
    if (event == CTRL_C_EVENT) return FALSE;  // SDL's own quit, as SIGINT
    if (quitHandler) quitHandler(0);
    ::Sleep(SaveWaitMs);
    return TRUE;
}

// The end of the session reaches a GUI program as a message to its window, on the window thread.
void SDLCALL windowMessage(void* /*data*/, void* /*window*/, unsigned int message, Uint64 wParam, Sint64 /*lParam*/) {
    if (message == WM_ENDSESSION && wParam && quitHandler) quitHandler(0);
}

// What the program wrote to stderr when there was no console to show it: a file of the user's temporary
// folder, shown at the end and removed.
wchar_t errorName[MAX_PATH + 1];

void showErrors() {
    std::fflush(stderr);
    std::fclose(stderr);
    std::string text;
    if (FILE* in = ::_wfopen(errorName, L"rb")) {
        char chunk[4096];
        text.resize(std::fread(chunk, 1, sizeof chunk, in));
        std::copy(chunk, chunk + text.size(), text.begin());
        std::fclose(in);
    }
    ::DeleteFileW(errorName);
    if (text.empty()) return;
    int n = ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    ::MessageBoxW(nullptr, wide.c_str(), L"ketralon", MB_OK | MB_ICONERROR);
}

bool hasHandle(DWORD which) {
    HANDLE h = ::GetStdHandle(which);
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// Before main: where the output goes.
struct Output {
    Output() {
        if (hasHandle(STD_ERROR_HANDLE)) return;  // sent somewhere (a file, a pipe, Wine's terminal)
        if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
            std::freopen("CONOUT$", "wb", stdout);
            std::freopen("CONOUT$", "wb", stderr);
            return;
        }
        std::freopen("NUL", "wb", stdout);
        wchar_t folder[MAX_PATH + 1];
        if (!::GetTempPathW(MAX_PATH + 1, folder) || !::GetTempFileNameW(folder, L"ktl", 0, errorName)) return;
        // Descriptor 2 made the file, and stderr a stream on it: msvcrt's stderr of a program started
        // without handles writes nowhere, and freopen of it ends the program.
        const int fd = ::_wopen(errorName, _O_WRONLY | _O_BINARY | _O_TRUNC);
        if (fd < 0) return;
        if (fd != 2) {
            const bool moved = ::_dup2(fd, 2) == 0;
            ::_close(fd);
            if (!moved) return;
        }
        FILE* two = ::_fdopen(2, "wb");
        if (!two) return;
        *stderr = *two;
        std::setvbuf(stderr, nullptr, _IONBF, 0);
        std::atexit(showErrors);
    }
};
const Output output;

}  // namespace

void watchSessionEnd(void (*quit)(int)) {
    quitHandler = quit;
    ::SetConsoleCtrlHandler(consoleEvent, TRUE);
    SDL_SetWindowsMessageHook(windowMessage, nullptr);
}
