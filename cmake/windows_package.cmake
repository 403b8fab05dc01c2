# windows_package.cmake -- the Windows zip (cpack -G ZIP): ketralon-<version>-windows-x64.zip.
#
#   ketralon-<version>-windows-x64/ketralon.exe, ketralon-headless.exe   the programs (static: nothing else)
#   .../data/pic.dat, font16.dat, sprites.dat                             found beside the .exe
#   .../README.txt                                                        for Windows players (CRLF)
#   .../licences/*.txt                                                    the game's and the libraries'

set(KETRALON_WINDOWS_PACKAGE_OUT ${CMAKE_BINARY_DIR}/packaging)
set(KETRALON_VERSION ${PROJECT_VERSION})
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${KETRALON_WINDOWS_PACKAGE_OUT}/README.txt
  @ONLY NEWLINE_STYLE CRLF)

# The libraries linked into the programs, each with its licence: SDL2 and libpng from their sources (put
# into the prefix by scripts/windows-deps.sh), zlib, mingw-w64's runtime and GCC's from Debian's packages.
set(KETRALON_WINDOWS_LICENCES
  "${PROJECT_SOURCE_DIR}/packaging/copyright=ketralon.txt"
  "${KETRALON_WINDOWS_PREFIX}/share/licenses/SDL2.txt=SDL2.txt"
  "${KETRALON_WINDOWS_PREFIX}/share/licenses/libpng.txt=libpng.txt"
  "/usr/share/doc/libz-mingw-w64-dev/copyright=zlib.txt"
  "/usr/share/doc/mingw-w64-x86-64-dev/copyright=mingw-w64-runtime.txt"
  "/usr/share/doc/gcc-mingw-w64-base/copyright=gcc-runtime.txt")
foreach(entry IN LISTS KETRALON_WINDOWS_LICENCES)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 from)
  list(GET parts 1 name)
  if(NOT EXISTS ${from})
    message(FATAL_ERROR "${from} is missing (scripts/install-deps.sh windows)")
  endif()
  install(FILES ${from} DESTINATION licences RENAME ${name})
endforeach()

install(TARGETS ketralon-headless RUNTIME DESTINATION .)
if(TARGET ketralon)
  install(TARGETS ketralon RUNTIME DESTINATION .)
endif()
install(FILES ${KETRALON_DATA_FILES} DESTINATION data)
install(FILES ${KETRALON_WINDOWS_PACKAGE_OUT}/README.txt DESTINATION .)

set(CPACK_PACKAGE_NAME ketralon)
set(CPACK_PACKAGE_VENDOR "the ketralon developers")
set(CPACK_PACKAGE_FILE_NAME ketralon-${PROJECT_VERSION}-windows-x64)
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
