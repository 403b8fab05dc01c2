# game_data.cmake -- builds the data-file tool and runs it to write pic.dat, font16.dat and sprites.dat, and
# the desktop icon's pictures.
#
# Needs KETRALON_DATA_DIR (where the game runs) and KETRALON_WARNINGS from the including project.

file(GLOB KETRALON_MAKE_DATA_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../tools/make_data/*.cpp)
add_executable(ketralon-make-data ${KETRALON_MAKE_DATA_SOURCES})
target_compile_features(ketralon-make-data PRIVATE cxx_std_20)
target_compile_options(ketralon-make-data PRIVATE ${KETRALON_WARNINGS})
find_package(PNG REQUIRED)
target_link_libraries(ketralon-make-data PRIVATE PNG::PNG)

get_filename_component(KETRALON_ASSETS_DIR ${CMAKE_CURRENT_LIST_DIR}/../assets ABSOLUTE)
file(GLOB_RECURSE KETRALON_ASSET_FILES CONFIGURE_DEPENDS ${KETRALON_ASSETS_DIR}/*)

set(KETRALON_DATA_FILES ${KETRALON_DATA_DIR}/pic.dat ${KETRALON_DATA_DIR}/font16.dat ${KETRALON_DATA_DIR}/sprites.dat)
set(KETRALON_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(KETRALON_ICON_SIZES 16 32 48 64 128 256)
list(TRANSFORM KETRALON_ICON_SIZES PREPEND ${KETRALON_ICON_DIR}/ketralon- OUTPUT_VARIABLE KETRALON_ICON_FILES)
list(TRANSFORM KETRALON_ICON_FILES APPEND .png)
add_custom_command(
  OUTPUT ${KETRALON_DATA_FILES} ${KETRALON_ICON_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KETRALON_DATA_DIR}
  COMMAND ketralon-make-data --assets ${KETRALON_ASSETS_DIR} --out ${KETRALON_DATA_DIR} --icons ${KETRALON_ICON_DIR}
  DEPENDS ketralon-make-data ${KETRALON_ASSET_FILES}
  COMMENT "Making pic.dat, font16.dat, sprites.dat and the icon from assets/"
  VERBATIM)
add_custom_target(game_data ALL DEPENDS ${KETRALON_DATA_FILES} ${KETRALON_ICON_FILES})
