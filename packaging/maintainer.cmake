# Who maintains the packages made here: whoever makes them, named when
# configuring:
#   cmake -DPACKAGE_MAINTAINER_NAME="Jane Doe" -DPACKAGE_MAINTAINER_EMAIL=jane@example.org build-release
# By default the DEBFULLNAME and DEBEMAIL that Debian's own packaging tools
# read, else the builder's login name and mailbox at this host.
execute_process(COMMAND id -un OUTPUT_VARIABLE login OUTPUT_STRIP_TRAILING_WHITESPACE)
cmake_host_system_information(RESULT host QUERY FQDN)
if(DEFINED ENV{DEBFULLNAME})
  set(maintainer_name "$ENV{DEBFULLNAME}")
else()
  set(maintainer_name "${login}")
endif()
if(DEFINED ENV{DEBEMAIL})
  set(maintainer_email "$ENV{DEBEMAIL}")
else()
  set(maintainer_email "${login}@${host}")
endif()
set(PACKAGE_MAINTAINER_NAME "${maintainer_name}" CACHE STRING
    "Maintainer's name in the Debian packages (default: DEBFULLNAME, else your login name)")
set(PACKAGE_MAINTAINER_EMAIL "${maintainer_email}" CACHE STRING
    "Maintainer's address in the Debian packages (default: DEBEMAIL, else your login at this host)")
