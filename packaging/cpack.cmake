# Debian packages made by `cpack -G DEB` in the build folder:
#   serialtester          the tester with its manual page, desktop entry and icons
#   libserialtester-dev   the serial component for programmers
# No maintainer scripts: the package adds no user to a group and creates no
# file at install time, so `apt remove` leaves nothing behind. A user who
# cannot open a port is told so by the tester's error box.
include(packaging/maintainer.cmake)

set(CPACK_PACKAGE_NAME serialtester)
set(CPACK_PACKAGE_VENDOR "The serialtester developers")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PACKAGE_MAINTAINER_NAME} <${PACKAGE_MAINTAINER_EMAIL}>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
# Debug symbols stay out of the packages.
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
if(NOT TARGET veltor1)
  set(CPACK_COMPONENTS_ALL Development)
endif()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${SERIALTESTER_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION electronics)
# Each package's description: a summary line, then the long text.
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "Serial port tester for RS-232 and USB-to-serial adapters
One window with three port channels: open a port, raise and drop DTR and
RTS, watch DSR, CTS, DCD and RING, send typed text once or every 300 ms and
see what comes back, with byte counters. Built-in virtual ports wired in
pairs let it be tried without hardware.")
# Qt 6 Widgets, libjpeg and the C++ run time, as the program's libraries say.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${SERIALTESTER_DEVELOPMENT_PACKAGE})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "Serial port component of serialtester (static libraries and headers)
A serial port component over termios: settings, overlapped reads and writes,
DTR/RTS control, modem-line and line-error events delivered to handlers, INI
and folder-tree settings storage, and virtual ports wired in pairs. Used
with find_package(serialtester CONFIG) or pkg-config serialtester.")
# A program linking the static libraries needs the C++ library they were
# built with (its symbol versions): depend on that library's development
# package, as dpkg-query names it.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                OUTPUT_VARIABLE cxx_library OUTPUT_STRIP_TRAILING_WHITESPACE)
cmake_path(NORMAL_PATH cxx_library)
execute_process(COMMAND dpkg-query -S ${cxx_library} OUTPUT_VARIABLE cxx_library_owner ERROR_QUIET)
if(cxx_library_owner MATCHES "^([^:,]+)")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS ${CMAKE_MATCH_1})
endif()

# Each package's changelog.gz, written into it as it is made (with the
# maintainer it gets, which `cpack -D` may still change).
set(CPACK_SERIALTESTER_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/package_changelog.cmake)

include(CPack)
