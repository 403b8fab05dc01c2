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

# Both programs carry the manifest that makes the ANSI code page UTF-8 (Windows 10 1903 and later): the
# port's narrow file calls then take UTF-8 names as the file layer's wide ones do.
enable_language(RC)
set(KETRALON_WINDOWS_RC ${CMAKE_BINARY_DIR}/packaging/ketralon.rc)
file(WRITE ${KETRALON_WINDOWS_RC}.in "1 24 \"${PROJECT_SOURCE_DIR}/packaging/windows/ketralon.manifest\"\n")
configure_file(${KETRALON_WINDOWS_RC}.in ${KETRALON_WINDOWS_RC} COPYONLY)
set_source_files_properties(${KETRALON_WINDOWS_RC} PROPERTIES
  OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/ketralon.manifest)
foreach(program ketralon ketralon-headless)
  if(TARGET ${program})
    target_sources(${program} PRIVATE ${KETRALON_WINDOWS_RC})
  endif()
endforeach()

if(KETRALON_TESTS)
  enable_testing()
  add_subdirectory(tests/windows)
endif()
include(cmake/windows_package.cmake OPTIONAL)
