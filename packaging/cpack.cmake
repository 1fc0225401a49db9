# Debian packages made by `cpack -G DEB` in the build folder:
#   serialtester          the tester with its desktop entry and icons
#   libserialtester-dev   the serial component for programmers
# No maintainer scripts: the package adds no user to a group and creates no
# file at install time, so `apt remove` leaves nothing behind. A user who
# cannot open a port is told so by the tester's error box.
set(CPACK_PACKAGE_NAME serialtester)
set(CPACK_PACKAGE_VENDOR "serialtester developers")
set(CPACK_PACKAGE_CONTACT "serialtester developers <serialtester@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_COMPONENTS_ALL Runtime Development)
if(NOT TARGET veltor1)
  set(CPACK_COMPONENTS_ALL Development)
endif()

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME serialtester)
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
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libserialtester-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "Serial port component of serialtester (static libraries and headers)
A serial port component over termios: settings, overlapped reads and writes,
DTR/RTS control, modem-line and line-error events delivered to handlers, INI
and folder-tree settings storage, and virtual ports wired in pairs. Used
with find_package(serialtester CONFIG) or pkg-config serialtester.")

include(CPack)
