# site.cmake -- the site's serving rules (the board serves the page by them too) and ketralon-site, the
# server scripts/web.sh runs. Neither needs the board's stores: cpp-httplib, OpenSSL's libcrypto, zlib.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KETRALON_SITE_LIBS REQUIRED IMPORTED_TARGET cpp-httplib libcrypto zlib)

add_library(ketralon_site_lib STATIC src/site/guarded_server.cpp src/site/site_http.cpp src/site/site_serving.cpp)
target_include_directories(ketralon_site_lib PUBLIC src)
target_link_libraries(ketralon_site_lib PUBLIC PkgConfig::KETRALON_SITE_LIBS)
target_compile_options(ketralon_site_lib PRIVATE ${KETRALON_WARNINGS})

add_executable(ketralon-site src/site/site_main.cpp)
target_link_libraries(ketralon-site PRIVATE ketralon_site_lib)
target_compile_options(ketralon-site PRIVATE ${KETRALON_WARNINGS})

if(KETRALON_TESTS)
  find_package(GTest REQUIRED)
  add_executable(ketralon_site_tests ${PROJECT_SOURCE_DIR}/tests/site/site_serving_tests.cpp)
  target_link_libraries(ketralon_site_tests PRIVATE ketralon_site_lib GTest::gtest GTest::gtest_main)
  target_compile_options(ketralon_site_tests PRIVATE ${KETRALON_WARNINGS})
  include(GoogleTest)
  gtest_discover_tests(ketralon_site_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
endif()
