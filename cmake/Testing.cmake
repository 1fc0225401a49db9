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

# add_qt_test(<name> SOURCES <files...> LIBS <targets...>): a QTest program,
# run on the offscreen platform (never on a display that happens to be there).
function(add_qt_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Test Widgets)
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test Qt6::Widgets Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120)
  set_property(TEST ${name} PROPERTY ENVIRONMENT QT_QPA_PLATFORM=offscreen ${QT_TEST_SANITIZER_ENV})
endfunction()

# Qt's own threads under ThreadSanitizer (see tsan-qt.supp).
set(QT_TEST_SANITIZER_ENV
  "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1 suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan-qt.supp")

# add_qt_unit_test(<name> SOURCES <files...> LIBS <targets...>): a GoogleTest
# program whose main creates the QApplication; it runs on the offscreen
# platform, never on a display the machine may have.
function(add_qt_unit_test name)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/qt_test_main.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Widgets Qt6::Test GTest::gmock GTest::gtest Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
    PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
