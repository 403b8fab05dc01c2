# sdl_sources.cmake -- the window's machine's files that every system builds (sdl.cmake and
# windows_window.cmake add their own).
set(KETRALON_SDL_COMMON_SOURCES
  src/hosts/sdl/gamepad.cpp
  src/hosts/sdl/pause_overlay.cpp
  src/hosts/sdl/screenshot.cpp
  src/hosts/sdl/session.cpp
  src/hosts/sdl/window_api.cpp
  src/hosts/sdl/window_events.cpp
  src/hosts/sdl/window_host.cpp
  src/hosts/sdl/window_life.cpp
  src/hosts/sdl/window_options.cpp
  src/hosts/sdl/window_paint.cpp
  src/hosts/sdl/window_settings.cpp
  src/hosts/sdl/window_state.cpp
  src/hosts/sdl/window_thread.cpp)
