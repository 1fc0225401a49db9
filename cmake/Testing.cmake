# Every test target links what it tests and runs under ctest.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

# add_unit_test(<name> SOURCES <files...> LIBS <targets...>)
function(add_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)
endfunction()
