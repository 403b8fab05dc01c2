# headless.cmake -- the headless machine (a virtual clock, scripted keys, snaps, a trace) and its program.

# The snaps' and the screenshots' PNG writer, for both native machines (the browser build has no libpng).
find_package(PNG REQUIRED)
add_library(ketralon_png_file STATIC src/hosts/common/png_file.cpp)
target_include_directories(ketralon_png_file PUBLIC src)
target_link_libraries(ketralon_png_file PUBLIC PNG::PNG)
target_compile_options(ketralon_png_file PRIVATE ${KETRALON_WARNINGS})

set(KETRALON_HEADLESS_SOURCES
  src/hosts/headless/headless_machine.cpp
  src/hosts/headless/headless_options.cpp
  src/hosts/headless/input_digest.cpp)
add_library(ketralon_headless_machine OBJECT ${KETRALON_HEADLESS_SOURCES})
target_link_libraries(ketralon_headless_machine PUBLIC ketralon_port ketralon_png_file)
target_compile_options(ketralon_headless_machine PRIVATE ${KETRALON_WARNINGS})

add_executable(ketralon-headless src/hosts/headless/main.cpp)
target_link_libraries(ketralon-headless PRIVATE ketralon_core ketralon_headless_machine)
target_compile_options(ketralon-headless PRIVATE ${KETRALON_WARNINGS})
