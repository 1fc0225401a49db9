# Every test target links what it tests and runs under ctest. With
# BUILD_TESTING=OFF the libraries build without GoogleTest and no test is made.
option(BUILD_TESTING "Build the tests (needs GoogleTest)" ON)
if(BUILD_TESTING)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# Parameterised cases are listed under the names their suites give them
# (NO_PRETTY_VALUES), not with a dump of their parameter's bytes.

# add_unit_test(<name> SOURCES <files...> LIBS <targets...>)
function(add_unit_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES PROPERTIES TIMEOUT 120)
endfunction()

# The one list of what Qt's and GLib's uninstrumented threads show as races
# under ThreadSanitizer: the Qt test programs carry it as a default option,
# other Qt programs a test runs (the tester in a real window) get it here.
set(QT_TSAN_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/tsan-qt.supp)
set(QT_TEST_SANITIZER_ENV
  "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${QT_TSAN_SUPPRESSIONS}")

# add_qt_test(<name> SOURCES <files...> LIBS <targets...>): a GoogleTest
# program for widgets, driven with QTest's input functions; its main
# (qt_test_main.cpp) makes the one QApplication on the offscreen platform,
# never on a display the machine may have. Each case runs under ctest by name.
function(add_qt_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/qt_test_main.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake)
  target_compile_definitions(${name} PRIVATE QT_TSAN_SUPPRESSIONS="${QT_TSAN_SUPPRESSIONS}")
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Widgets Qt6::Test GTest::gmock GTest::gtest Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES PROPERTIES TIMEOUT 120)
endfunction()
