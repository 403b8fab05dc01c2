# board.cmake -- ketralon-board, the high-score board that verifies recordings, and its tests.
#
# Built only with KETRALON_BOARD (on in the test presets): the play command's build never needs its
# libraries (cpp-httplib, nlohmann-json, SQLite, libpqxx, OpenSSL's libcrypto, zlib).
find_package(PkgConfig REQUIRED)
pkg_check_modules(KETRALON_BOARD_LIBS REQUIRED IMPORTED_TARGET cpp-httplib sqlite3 libpqxx libcrypto zlib)
find_package(nlohmann_json 3 REQUIRED)

add_library(ketralon_board_lib STATIC
  src/board/board_page.cpp src/board/board_server.cpp src/board/name_text.cpp src/board/postgres_store.cpp
  src/board/rate_limit.cpp src/board/recording_check.cpp src/board/sandbox.cpp
  src/board/sqlite_store.cpp src/board/store.cpp src/board/verifier.cpp)
target_include_directories(ketralon_board_lib PUBLIC src)
target_link_libraries(ketralon_board_lib PUBLIC ketralon_site_lib PkgConfig::KETRALON_BOARD_LIBS nlohmann_json::nlohmann_json)
target_compile_options(ketralon_board_lib PRIVATE ${KETRALON_WARNINGS})
target_compile_definitions(ketralon_board_lib PUBLIC KETRALON_PORT_VERSION="${PROJECT_VERSION}")

add_executable(ketralon-board src/board/board_main.cpp)
target_link_libraries(ketralon-board PRIVATE ketralon_board_lib)
target_compile_options(ketralon-board PRIVATE ${KETRALON_WARNINGS})
# The verifier and the data files it replays with, beside it in the build as they are once installed.
add_dependencies(ketralon-board ketralon-headless)
if(TARGET game_data)
  add_dependencies(ketralon-board game_data)
endif()

# The package of its own (packaging/board/make_deb.sh, target board_package): the program beside
# ketralon-headless, its service unit, its manual, installed only as the `board` component so that the game's
# own package never holds them.
set(KETRALON_BOARD_PACKAGING ${CMAKE_BINARY_DIR}/packaging/board)
configure_file(packaging/board/ketralon-board.6 ${KETRALON_BOARD_PACKAGING}/ketralon-board.6 @ONLY)
configure_file(packaging/board/changelog ${KETRALON_BOARD_PACKAGING}/changelog.Debian @ONLY)
foreach(name ketralon-board.6 changelog.Debian)
  add_custom_command(OUTPUT ${KETRALON_BOARD_PACKAGING}/${name}.gz
    COMMAND gzip -9n -c ${KETRALON_BOARD_PACKAGING}/${name} > ${KETRALON_BOARD_PACKAGING}/${name}.gz
    DEPENDS ${KETRALON_BOARD_PACKAGING}/${name})
endforeach()
add_custom_target(board_packaging_files ALL DEPENDS ${KETRALON_BOARD_PACKAGING}/ketralon-board.6.gz
  ${KETRALON_BOARD_PACKAGING}/changelog.Debian.gz)
install(TARGETS ketralon-board RUNTIME DESTINATION games COMPONENT board EXCLUDE_FROM_ALL)
install(FILES packaging/board/ketralon-board.service DESTINATION lib/systemd/system COMPONENT board EXCLUDE_FROM_ALL)
install(FILES ${KETRALON_BOARD_PACKAGING}/ketralon-board.6.gz DESTINATION share/man/man6 COMPONENT board
  EXCLUDE_FROM_ALL)
install(FILES packaging/copyright ${KETRALON_BOARD_PACKAGING}/changelog.Debian.gz DESTINATION share/doc/ketralon-board
  COMPONENT board EXCLUDE_FROM_ALL)
add_custom_target(board_package
  COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/board/make_deb.sh ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/package
  DEPENDS ketralon-board board_packaging_files VERBATIM)

if(KETRALON_TESTS)
  include(tests/board/board_tests.cmake)
endif()
