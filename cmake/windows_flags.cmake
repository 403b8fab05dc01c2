# windows_flags.cmake -- what every file of the Windows build is compiled and linked with (before the layers).
#
# __USE_MINGW_ANSI_STDIO: mingw's own printf, not msvcrt's, so that numbers are written as on Linux and
# traces compare byte for byte. windows_posix.h stands in for the few POSIX names the port's files use.
# -static: one .exe that needs no DLL beside it (the C++ runtime, winpthreads, SDL2, libpng, zlib).
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1 NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
add_compile_options(-include ${PROJECT_SOURCE_DIR}/src/machine/os/windows_posix.h)
# GCC 12 warns wrongly of overlapping copies in "." + std::string at -O2 (its bug 105329): not ours.
add_compile_options(-Wno-restrict)
add_link_options(-static)
# -static alone still takes zlib's import library (zlib1.dll) where both are installed.
set(ZLIB_USE_STATIC_LIBS ON)
# The known folders (shell32, ole32) and the wide command line (shell32).
link_libraries(shell32 ole32)
