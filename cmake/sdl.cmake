# sdl.cmake -- the window's machine (SDL2 on a thread of its own) and the window game.

find_package(SDL2 REQUIRED)
# Xlib itself, for the handler of a broken connection to the X server; the measuring tool's damage watch.
find_package(X11 REQUIRED COMPONENTS Xdamage Xfixes)

# The window's machine without main(), so that the measuring tool runs the same waits and key path.
include(cmake/sdl_sources.cmake)
set(KETRALON_SDL_SOURCES ${KETRALON_SDL_COMMON_SOURCES} src/hosts/sdl/display_fd.cpp src/hosts/sdl/paint_path.cpp)
add_library(ketralon_sdl_machine OBJECT ${KETRALON_SDL_SOURCES})
target_link_libraries(ketralon_sdl_machine PUBLIC ketralon_port SDL2::SDL2 ketralon_png_file X11::X11)
target_compile_options(ketralon_sdl_machine PRIVATE ${KETRALON_WARNINGS})

add_executable(ketralon src/hosts/sdl/sdl_main.cpp)
target_link_libraries(ketralon PRIVATE ketralon_core ketralon_sdl_machine)
target_compile_options(ketralon PRIVATE ${KETRALON_WARNINGS})
