#!/usr/bin/env bash
# Builds the Debian packages with CPack and checks them: the files each holds
# (installed_paths.txt under /usr), the run-time dependencies of the tester,
# and that no maintainer script runs at install or removal.
#   deb_test.sh BUILD_DIR SOURCE_DIR LIBDIR VERSION HAVE_PROGRAM
set -euo pipefail
build=$1 src=$2 libdir=$3 version=$4
export HAVE_PROGRAM=$5
. "$src/packaging/tests/expected_paths.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cpack --config "$build/CPackConfig.cmake" -B "$tmp" > "$tmp/cpack.log" || { cat "$tmp/cpack.log"; exit 1; }

check_deb() {
  local package=$1 component=$2 deb
  deb=$(ls "$tmp/${package}_${version}"*_*.deb)
  echo "== $(basename "$deb")"
  dpkg-deb -f "$deb" Package Version Architecture Depends
  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ]
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | sort | check_paths "$component" "$libdir"
  # Only control and md5sums: no postinst adding anyone to a group, no
  # script leaving files behind at removal.
  local control
  control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
  [ "$control" = "control md5sums " ] || { echo "control files: $control"; return 1; }
}

if [ "$HAVE_PROGRAM" = 1 ]; then
  check_deb serialtester Runtime
  depends=$(dpkg-deb -f "$tmp"/serialtester_*.deb Depends)
  for needed in libqt6widgets6 libjpeg62-turbo; do
    [[ "$depends" == *"$needed"* ]] || { echo "Depends lacks $needed: $depends"; exit 1; }
  done
fi
check_deb libserialtester-dev Development
echo "package test passed"
