# windows_window.cmake -- the window game on Windows: the window's machine without its X parts, static SDL2.
#
# display_fd.cpp and paint_path.cpp speak to Xlib; windows_window.cpp answers for them there. ketralon.exe
# is a GUI program (-mwindows): no console window opens when it is started from Explorer.

find_package(SDL2 REQUIRED CONFIG)

include(cmake/sdl_sources.cmake)
set(KETRALON_WINDOWS_SDL_SOURCES ${KETRALON_SDL_COMMON_SOURCES} src/hosts/sdl/windows_window.cpp)
add_library(ketralon_sdl_machine OBJECT ${KETRALON_WINDOWS_SDL_SOURCES})
target_link_libraries(ketralon_sdl_machine PUBLIC ketralon_port SDL2::SDL2-static ketralon_png_file)
target_compile_options(ketralon_sdl_machine PRIVATE ${KETRALON_WARNINGS})

add_executable(ketralon src/hosts/sdl/sdl_main.cpp)
target_link_libraries(ketralon PRIVATE ketralon_core ketralon_sdl_machine SDL2::SDL2main)
target_compile_options(ketralon PRIVATE ${KETRALON_WARNINGS})
target_link_options(ketralon PRIVATE -mwindows)
