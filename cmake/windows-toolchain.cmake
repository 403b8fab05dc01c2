# windows-toolchain.cmake -- cross-compiles for 64-bit Windows with Debian's mingw-w64, posix thread model.
#
# The -posix compilers, not the plain (win32) ones: GCC 12's win32 thread model has no std::thread.
# KETRALON_WINDOWS_PREFIX (the cross-built SDL2 and libpng, from scripts/windows-deps.sh) is searched first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KETRALON_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KETRALON_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KETRALON_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KETRALON_MINGW}-windres)
set(CMAKE_AR ${KETRALON_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KETRALON_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

set(KETRALON_WINDOWS_PREFIX "" CACHE PATH "The cross-built SDL2 and libpng (scripts/windows-deps.sh)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KETRALON_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH ${KETRALON_WINDOWS_PREFIX} /usr/${KETRALON_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
