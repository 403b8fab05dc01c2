# layers.cmake -- the libraries every program is made of, one a layer, each with its files by name.
#
#   ketralon_machine       src/machine/: the PC the game runs on (nothing above it)
#   ketralon_game          src/{shell,display,text,input,game,scores}/: the game, on machine.h alone
#   ketralon_port          src/port/: the port's comforts that know the game (places, config, trace, sessions)
#   ketralon_hosts_common  src/hosts/common/: what the real-time hosts share
#   ketralon_core          all four: what each program links beside one host
# A host's own files are in cmake/<host>.cmake; a file joins a library only by being named here.

set(KETRALON_MACHINE_SOURCES
  src/machine/runtime.cpp
  src/machine/data_files.cpp
  src/machine/pc/pc.cpp
  src/machine/pc/video_bios.cpp
  src/machine/pc/ports.cpp
  src/machine/pc/dos_memory.cpp
  src/machine/pc/console.cpp
  src/machine/pc/dos_files.cpp
  src/machine/pc/pc_testing.cpp
  src/machine/pc/key_codes.cpp
  src/machine/os/os_errors.cpp
  src/machine/os/file_names.cpp
  src/machine/os/posix_files.cpp
  src/machine/os/make_folders.cpp
  src/machine/period/machine_profiles.cpp
  src/machine/period/period.cpp)

# Windows answers the same file calls through a layer of its own.
if(WIN32)
  list(TRANSFORM KETRALON_MACHINE_SOURCES REPLACE "/os/posix_files\\.cpp$" "/os/windows_files.cpp")
  list(APPEND KETRALON_MACHINE_SOURCES src/machine/os/windows_posix.cpp)
endif()

set(KETRALON_GAME_SOURCES
  src/shell/program.cpp src/shell/intro.cpp src/shell/settings.cpp src/shell/title_menu.cpp
  src/display/palette.cpp src/display/pictures.cpp src/display/sprites.cpp src/display/vesa_screen.cpp
  src/text/font.cpp
  src/input/keyboard.cpp src/input/typed_keys.cpp
  src/game/blood.cpp src/game/freaks.cpp src/game/player.cpp src/game/shooting.cpp src/game/status.cpp
  src/game/world.cpp
  src/scores/game_over.cpp src/scores/highscore_file.cpp src/scores/highscore_screen.cpp)

set(KETRALON_PORT_SOURCES
  src/port/file_places.cpp
  src/port/game_results.cpp
  src/port/machine_choice.cpp
  src/port/options.cpp
  src/port/port_config.cpp
  src/port/trace.cpp
  src/port/windows_places.cpp
  src/port/session/recorder.cpp
  src/port/session/replay.cpp
  src/port/session/script.cpp
  src/port/session/script_text.cpp)

set(KETRALON_HOSTS_COMMON_SOURCES
  src/hosts/common/gamepad_keys.cpp
  src/hosts/common/key_input.cpp
  src/hosts/common/paced_waits.cpp
  src/hosts/common/present.cpp
  src/hosts/common/realtime.cpp)

foreach(layer machine game port hosts_common)
  string(TOUPPER ${layer} LAYER)
  add_library(ketralon_${layer} OBJECT ${KETRALON_${LAYER}_SOURCES})
  target_include_directories(ketralon_${layer} PUBLIC src)
  target_compile_options(ketralon_${layer} PRIVATE ${KETRALON_WARNINGS})
endforeach()
target_compile_definitions(ketralon_port PUBLIC KETRALON_PORT_VERSION="${PROJECT_VERSION}")

add_library(ketralon_core INTERFACE)
foreach(layer machine game port hosts_common)
  target_sources(ketralon_core INTERFACE $<TARGET_OBJECTS:ketralon_${layer}>)
  target_link_libraries(ketralon_core INTERFACE ketralon_${layer})
endforeach()
