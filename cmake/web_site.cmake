# web_site.cmake -- the page's machine linked with the game into WebAssembly, and the site around it.
#
# The data files come from the native build's data tool (KETRALON_WEB_DATA_DIR, build/default/data by the
# preset): the browser build has no compiler for the host to run the tool with.

set(KETRALON_WEB_DATA_DIR "" CACHE PATH "Folder with pic.dat, font16.dat and sprites.dat from the native build")
set(KETRALON_SITE_DIR ${CMAKE_BINARY_DIR}/site)
foreach(f pic.dat font16.dat sprites.dat)
  if(NOT EXISTS ${KETRALON_WEB_DATA_DIR}/${f})
    message(FATAL_ERROR "${KETRALON_WEB_DATA_DIR}/${f} is missing: build the native data first "
                        "(cmake --preset default && cmake --build --preset default --target game_data)")
  endif()
  list(APPEND KETRALON_WEB_PRELOAD "SHELL:--preload-file ${KETRALON_WEB_DATA_DIR}/${f}@/data/${f}")
  list(APPEND KETRALON_WEB_DATA ${KETRALON_WEB_DATA_DIR}/${f})
endforeach()

set(KETRALON_WEB_SOURCES
  src/hosts/web/web_controls.cpp
  src/hosts/web/web_machine.cpp
  src/hosts/web/web_main.cpp
  src/hosts/web/web_measure.cpp
  src/hosts/web/web_present.cpp
  src/hosts/web/web_probes.cpp
  src/hosts/web/web_saves.cpp
  src/hosts/web/web_session.cpp
  src/hosts/web/web_watch.cpp)
add_executable(ketralon-web ${KETRALON_WEB_SOURCES})
target_link_libraries(ketralon-web PRIVATE ketralon_core)
target_compile_options(ketralon-web PRIVATE ${KETRALON_WARNINGS})
# Smaller on the wire: link-time optimisation over the game and the page's machine takes 7 KB off the
# brotli'd wasm (the replay's reader, which the page plays recordings through, costs 3 KB of gzipped wasm so,
# 16 KB without), emmalloc 2.1 KB more (the game allocates next to nothing while it runs); TEXTDECODER=2
# drops the fallback decoder that no browser which runs wasm needs. (-Oz would take 0.4 KB more for a game
# that looked no lighter on the CPU.)
foreach(target ketralon-web ketralon_machine ketralon_game ketralon_port ketralon_hosts_common)
  target_compile_options(${target} PRIVATE -flto)
endforeach()
target_link_options(ketralon-web PRIVATE -flto -sMALLOC=emmalloc -sTEXTDECODER=2)
set_target_properties(ketralon-web PROPERTIES OUTPUT_NAME ketralon SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${KETRALON_SITE_DIR} LINK_DEPENDS "${KETRALON_WEB_DATA}")
target_link_options(ketralon-web PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sENVIRONMENT=web -sINITIAL_MEMORY=16777216
  -sEXPORTED_FUNCTIONS=_main,_web_key,_web_focus,_web_visibility,_web_painted,_web_band_first,_web_band_end,_web_frame_rgba,_web_clock_ms,_web_frames,_web_key_state,_web_score,_web_game_state,_web_machine_count,_web_machine_name,_web_machine,_web_set_machine,_web_machine_ms
  -sEXPORTED_RUNTIME_METHODS=callMain,UTF8ToString
  -sINVOKE_RUN=0 --closure=0 ${KETRALON_WEB_PRELOAD})
# Asyncify instruments every function that may be on the stack when the page's sleep unwinds it, and takes
# every call through a pointer for one that may be. These are such calls that never reach a sleep: libc's
# output (the stream's write function), the C++ runtime's casts, std::function's destructor, the gamepads'
# key source, and the core's per-pass work beside the sleep (the input with its tap and the keyboard
# interrupt, the look at the frame, the clock); web_set_machine is the page's call. Left out, they and the
# callers that reached a sleep only through them run uninstrumented. A function wrongly here aborts the page
# ("unreachable") where its path first sleeps: -sASYNCIFY_ADVISE shows what is instrumented and why.
set(KETRALON_ASYNCIFY_REMOVE
  __vfprintf_internal printf_core pop_arg out pad fmt_fp snprintf vfiprintf fiprintf fputs fwrite __fwritex
  __overflow do_putc fflush fclose
  "__cxxabiv1::*" "std::__2::__function::__value_func<*>::~__value_func()" "std::__2::function<*>::~function()"
  "PadKeys::*"
  "RealTimeMachine::takeInput()" "pc::deliverKeys()" "RealTimeMachine::lookAtFrame()"
  "RealTimeMachine::Waits::nowNs()" "RealTimeMachine::Waits::nextLookNs()"
  web_set_machine)
list(JOIN KETRALON_ASYNCIFY_REMOVE "," KETRALON_ASYNCIFY_REMOVE)
target_link_options(ketralon-web PRIVATE "-sASYNCIFY_REMOVE=${KETRALON_ASYNCIFY_REMOVE}")

# The page itself: copied as it is (the service worker is written by the site's packing below).
file(GLOB KETRALON_PAGE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*)
list(FILTER KETRALON_PAGE_FILES EXCLUDE REGEX "/sw\\.js$")
foreach(f ${KETRALON_PAGE_FILES})
  get_filename_component(name ${f} NAME)
  add_custom_command(OUTPUT ${KETRALON_SITE_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${f} ${KETRALON_SITE_DIR}/${name} DEPENDS ${f} VERBATIM)
  list(APPEND KETRALON_SITE_PAGE ${KETRALON_SITE_DIR}/${name})
endforeach()
add_custom_target(web_page ALL DEPENDS ${KETRALON_SITE_PAGE})

# The site packed: the app's icons drawn, the service worker with this build's hash and files, and NAME.br
# and NAME.gz beside each file that compresses, for the server to send as they are.
find_program(KETRALON_NODE node REQUIRED)
add_custom_command(OUTPUT ${KETRALON_SITE_DIR}/sw.js
  COMMAND ${KETRALON_NODE} ${PROJECT_SOURCE_DIR}/tools/make_icons.mjs ${KETRALON_SITE_DIR}
  COMMAND ${KETRALON_NODE} ${PROJECT_SOURCE_DIR}/tools/site_pack.mjs ${KETRALON_SITE_DIR}
    ${PROJECT_SOURCE_DIR}/web/sw.js
  DEPENDS ${KETRALON_SITE_PAGE} ketralon-web ${KETRALON_WEB_DATA} ${PROJECT_SOURCE_DIR}/web/sw.js
    ${PROJECT_SOURCE_DIR}/tools/site_pack.mjs ${PROJECT_SOURCE_DIR}/tools/make_icons.mjs
  VERBATIM)
add_custom_target(web_site_pack ALL DEPENDS ${KETRALON_SITE_DIR}/sw.js)
