# windows.cmake -- the Windows programs (ketralon.exe, ketralon-headless.exe), their data, tests and zip.
#
# The data files come from the native build's data tool (KETRALON_WINDOWS_DATA_DIR, build/default/data by
# the preset), as the page's do: the tool is a program of the build machine, not of Windows.

set(KETRALON_WINDOWS_DATA_DIR "" CACHE PATH "Folder with pic.dat, font16.dat and sprites.dat from the native build")
set(KETRALON_DATA_FILES)
foreach(f pic.dat font16.dat sprites.dat)
  if(NOT EXISTS ${KETRALON_WINDOWS_DATA_DIR}/${f})
    message(FATAL_ERROR "${KETRALON_WINDOWS_DATA_DIR}/${f} is missing: build the native data first "
                        "(cmake --preset default && cmake --build --preset default --target game_data)")
  endif()
  add_custom_command(OUTPUT ${KETRALON_DATA_DIR}/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${KETRALON_WINDOWS_DATA_DIR}/${f} ${KETRALON_DATA_DIR}/${f}
    DEPENDS ${KETRALON_WINDOWS_DATA_DIR}/${f} VERBATIM)
  list(APPEND KETRALON_DATA_FILES ${KETRALON_DATA_DIR}/${f})
endforeach()
add_custom_target(game_data ALL DEPENDS ${KETRALON_DATA_FILES})

include(cmake/headless.cmake)
if(KETRALON_SDL)
  include(cmake/windows_window.cmake OPTIONAL)
endif()

if(KETRALON_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
include(cmake/windows_package.cmake OPTIONAL)
