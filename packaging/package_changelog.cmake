# Run by CPack once the files are staged: writes each package's
# usr/share/doc/<package>/changelog.gz, the changelog's entries signed by
# the package's maintainer. Compressed at the highest level and with no time
# stamp, as Debian wants it.
file(READ ${CPACK_SERIALTESTER_CHANGELOG} changelog)
string(REPLACE "@MAINTAINER@" "${CPACK_DEBIAN_PACKAGE_MAINTAINER}" changelog "${changelog}")
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(doc ${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  file(WRITE ${doc}/changelog "${changelog}")
  execute_process(COMMAND gzip -9nf ${doc}/changelog COMMAND_ERROR_IS_FATAL ANY)
endforeach()
