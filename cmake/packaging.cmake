# packaging.cmake -- the installed layout of a Linux game and its Debian package (cpack -G DEB).
#
#   games/ketralon, games/ketralon-headless        the programs (Debian keeps games' binaries there)
#   share/ketralon/                                the data files, found from the programs' folder
#   share/applications/ketralon.desktop            the desktop entry
#   share/icons/hicolor/NxN/apps/ketralon.png      the icon, drawn from the sprite sheet at build time
#   share/metainfo/io.github.ketralon.metainfo.xml the AppStream description
#   share/man/man6/ketralon.6.gz                   the manual (ketralon-headless.6.gz points to it)
#   share/doc/ketralon/copyright, changelog.Debian.gz
#
# Needs KETRALON_DATA_FILES and KETRALON_ICON_DIR from game_data.cmake.

# The maintainers' address of the repository's seed commits; a distributor sets their own.
set(KETRALON_PACKAGE_MAINTAINER "ketralon maintainers <maintainers@users.noreply.c-seed-48eaf3eb.example>"
  CACHE STRING "The Debian package's maintainer, as 'Name <address>'")

set(KETRALON_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(KETRALON_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${KETRALON_PACKAGING_OUT})

configure_file(${KETRALON_PACKAGING_DIR}/io.github.ketralon.metainfo.xml
  ${KETRALON_PACKAGING_OUT}/io.github.ketralon.metainfo.xml @ONLY)
configure_file(${KETRALON_PACKAGING_DIR}/ketralon.6 ${KETRALON_PACKAGING_OUT}/ketralon.6 @ONLY)
configure_file(${KETRALON_PACKAGING_DIR}/changelog ${KETRALON_PACKAGING_OUT}/changelog.Debian @ONLY)
file(WRITE ${KETRALON_PACKAGING_OUT}/ketralon-headless.6 ".so man6/ketralon.6\n")

# Compressed the way Debian wants them: the most, and without the name and time that make every build differ.
set(KETRALON_GZIPPED)
foreach(name ketralon.6 ketralon-headless.6 changelog.Debian)
  add_custom_command(
    OUTPUT ${KETRALON_PACKAGING_OUT}/${name}.gz
    COMMAND gzip -9n -c ${KETRALON_PACKAGING_OUT}/${name} > ${KETRALON_PACKAGING_OUT}/${name}.gz
    DEPENDS ${KETRALON_PACKAGING_OUT}/${name}
    COMMENT "Compressing ${name}")
  list(APPEND KETRALON_GZIPPED ${KETRALON_PACKAGING_OUT}/${name}.gz)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${KETRALON_GZIPPED})

install(TARGETS ketralon-headless RUNTIME DESTINATION games)
if(TARGET ketralon)
  install(TARGETS ketralon RUNTIME DESTINATION games)
endif()
install(FILES ${KETRALON_DATA_FILES} DESTINATION share/ketralon)
install(FILES ${KETRALON_PACKAGING_DIR}/ketralon.desktop DESTINATION share/applications)
install(FILES ${KETRALON_PACKAGING_OUT}/io.github.ketralon.metainfo.xml DESTINATION share/metainfo)
foreach(size IN LISTS KETRALON_ICON_SIZES)
  install(FILES ${KETRALON_ICON_DIR}/ketralon-${size}.png
    DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ketralon.png)
endforeach()
install(FILES ${KETRALON_PACKAGING_OUT}/ketralon.6.gz ${KETRALON_PACKAGING_OUT}/ketralon-headless.6.gz
  DESTINATION share/man/man6)
install(FILES ${KETRALON_PACKAGING_DIR}/copyright ${KETRALON_PACKAGING_OUT}/changelog.Debian.gz
  DESTINATION share/doc/ketralon)

set(CPACK_PACKAGE_NAME ketralon)
set(CPACK_PACKAGE_VENDOR "the ketralon developers")
set(CPACK_PACKAGE_CONTACT "${KETRALON_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small 1990s action game: one player, fifteen freaks, high scores")
# The long description, as dpkg shows it: lines under 80 columns, "." for an empty line.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A native port of a small MS-DOS action game. One player walks a floor line\n"
  "with a gun that tilts from level to sixty degrees up; fifteen freaks sink\n"
  "from the middle of the screen and walk into him. Blood, a kill counter and a\n"
  "ten-entry high-score table, in 640 x 480 with 256 colours.\n"
  ".\n"
  "The window scales the picture sharply by whole multiples and goes\n"
  "fullscreen; F12 saves a screenshot and a gamepad plays as the keyboard does.\n"
  "ketralon-headless runs the same game on a virtual clock with scripted keys,\n"
  "for tests and bug reports.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
