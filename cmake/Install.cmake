# What `cmake --install` puts under the prefix, in two components:
#   Runtime      the tester (bin/), its manual page, desktop entry and icons
#   Development  the serial component: libraries, public headers, a CMake
#                package (find_package(serialtester CONFIG)) and serialtester.pc
# each with the license as a copyright file under share/doc/<package>, and
# the Debian packages CPack makes of them (packaging/cpack.cmake).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SERIALTESTER_RUNTIME_PACKAGE serialtester)
set(SERIALTESTER_DEVELOPMENT_PACKAGE libserialtester-dev)

set(SERIALTESTER_INCLUDE_ROOT ${CMAKE_INSTALL_INCLUDEDIR}/serialtester)
set(SERIALTESTER_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/serialtester)

# --- The program ---
if(TARGET veltor1)
  install(TARGETS veltor1 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  # Debian's manual pages are compressed; -n keeps the time out, so an
  # unchanged page gives an unchanged file.
  configure_file(packaging/veltor1.1.in ${PROJECT_BINARY_DIR}/packaging/veltor1.1 @ONLY)
  execute_process(COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/packaging/veltor1.1 COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/veltor1.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
  install(FILES packaging/serialtester.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT Runtime)
  # Software centres list the tester from its AppStream metadata.
  configure_file(packaging/org.serialtester.SerialTester.metainfo.xml ${PROJECT_BINARY_DIR}/packaging/org.serialtester.SerialTester.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/org.serialtester.SerialTester.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT Runtime)
  file(GLOB icon_sizes LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/packaging/icons
       ${PROJECT_SOURCE_DIR}/packaging/icons/*x*)
  foreach(size IN LISTS icon_sizes)
    install(FILES packaging/icons/${size}/serialtester.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps COMPONENT Runtime)
  endforeach()
endif()

# --- The port tests' command-line program, in the tester's package ---
if(TARGET veltor-porttest)
  install(TARGETS veltor-porttest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  configure_file(packaging/veltor-porttest.1.in ${PROJECT_BINARY_DIR}/packaging/veltor-porttest.1 @ONLY)
  execute_process(COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/packaging/veltor-porttest.1 COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/veltor-porttest.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Runtime)
endif()

# --- The serial component ---
# Installed names carry the project's name (libcomm.a alone would be a poor
# neighbour in a shared library folder); users compile the headers as C++20.
foreach(lib comm toolkit serialport)
  set_target_properties(${lib} PROPERTIES OUTPUT_NAME serialtester_${lib})
  target_compile_features(${lib} PUBLIC cxx_std_20)
endforeach()
install(TARGETS comm toolkit serialport EXPORT serialtesterTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
        FILE_SET HEADERS DESTINATION ${SERIALTESTER_INCLUDE_ROOT} COMPONENT Development)
# An install with --strip (as CPack's) strips only programs: the static
# libraries lose their debug sections here, as Debian's packages have them.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(archive $<TARGET_FILE_NAME:comm> $<TARGET_FILE_NAME:toolkit> $<TARGET_FILE_NAME:serialport>)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/\${archive}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()" COMPONENT Development)
install(EXPORT serialtesterTargets NAMESPACE serialtester:: DESTINATION ${SERIALTESTER_CMAKE_DIR}
        COMPONENT Development)
configure_package_config_file(packaging/serialtesterConfig.cmake.in
  ${PROJECT_BINARY_DIR}/packaging/serialtesterConfig.cmake INSTALL_DESTINATION ${SERIALTESTER_CMAKE_DIR})
# 0.x releases promise nothing across minor versions.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/serialtesterConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/packaging/serialtesterConfig.cmake
              ${PROJECT_BINARY_DIR}/packaging/serialtesterConfigVersion.cmake
        DESTINATION ${SERIALTESTER_CMAKE_DIR} COMPONENT Development)
# The .pc file finds its prefix from where it lies, so the same file serves
# /usr, /usr/local and a staging folder.
file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
configure_file(packaging/serialtester.pc.in ${PROJECT_BINARY_DIR}/packaging/serialtester.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/serialtester.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)

# --- The license, in every package ---
# Debian's machine-readable copyright file, made from LICENSE (its notice
# and its text, each line indented, blank ones as " ."). The MIT license is
# "Expat" in that format's names.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE)
file(READ LICENSE license)
if(NOT license MATCHES "Copyright \\(c\\) ([^\n]+)")
  message(FATAL_ERROR "LICENSE has no copyright notice")
endif()
set(COPYRIGHT_NOTICE ${CMAKE_MATCH_1})
string(FIND "${license}" "Permission is hereby granted" text_start)
string(SUBSTRING "${license}" ${text_start} -1 LICENSE_TEXT)
string(STRIP "${LICENSE_TEXT}" LICENSE_TEXT)
string(REPLACE "\n" "\n " LICENSE_TEXT " ${LICENSE_TEXT}")
string(REPLACE "\n \n" "\n .\n" LICENSE_TEXT "${LICENSE_TEXT}")
configure_file(packaging/copyright.in ${PROJECT_BINARY_DIR}/packaging/copyright @ONLY)
if(TARGET veltor1)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${SERIALTESTER_RUNTIME_PACKAGE} COMPONENT Runtime)
endif()
install(FILES ${PROJECT_BINARY_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${SERIALTESTER_DEVELOPMENT_PACKAGE} COMPONENT Development)

include(packaging/cpack.cmake)

if(BUILD_TESTING)
  add_subdirectory(packaging/tests)
endif()
