// window_state.cpp -- the records of the window machine's two threads, and the window thread's wake-up.
#include "hosts/sdl/window_state.h"

#include <unistd.h>

namespace window {

void (*frameObserver)(FrameEnd end) = nullptr;
void (*pollObserver)() = nullptr;

Shared& shared() {
    static Shared* instance = new Shared();
    return *instance;
}
GameSide& game() {
    static GameSide* instance = new GameSide();
    return *instance;
}
WindowSide& windowSide() {
    static WindowSide* instance = new WindowSide();
    return *instance;
}

volatile std::sig_atomic_t hangupPending = 0;

void wakeWindowThread() {
#ifdef _WIN32
    // Windows: the window thread sleeps in SDL's own wait for events, which an event of ours ends.
    SDL_Event wake{};
    wake.type = SDL_USEREVENT;
    SDL_PushEvent(&wake);
#endif
    if (int fd = shared().wakeFd; fd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t put = ::write(fd, &one, sizeof one);
    }
}

}  // namespace window
