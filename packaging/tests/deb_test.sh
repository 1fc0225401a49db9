#!/usr/bin/env bash
# Builds the Debian packages with CPack and checks them: the files each holds
# (installed_paths.txt under /usr, libraries under the architecture's
# folder), the run-time dependencies of the tester, that no maintainer script
# runs at install or removal, and what Debian's package checker, lintian,
# says of them: any error or warning not in lintian_allowed.txt fails.
#   deb_test.sh BUILD_DIR SOURCE_DIR VERSION HAVE_PROGRAM
set -euo pipefail
build=$1 src=$2 version=$3
export HAVE_PROGRAM=$4
. "$src/packaging/tests/expected_paths.sh"
here=$(cd "$(dirname "$0")" && pwd)
libdir=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The maintainer is whoever builds (PACKAGE_MAINTAINER_*, from this
# machine's names by default): lintian judges a fixed, well-formed one here.
maintainer="Package Check <package-check@example.org>"
cpack --config "$build/CPackConfig.cmake" -B "$tmp" -D "CPACK_DEBIAN_PACKAGE_MAINTAINER=$maintainer" \
  > "$tmp/cpack.log" || { cat "$tmp/cpack.log"; exit 1; }
debs=()

check_deb() {
  local package=$1 component=$2 deb
  deb=$(ls "$tmp/${package}_${version}"*_*.deb)
  debs+=("$deb")
  echo "== $(basename "$deb")"
  dpkg-deb -f "$deb" Package Version Architecture Maintainer Depends
  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ]
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | sort |
    check_paths "$component" "$libdir" package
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

echo "== lintian"
# Its tags are "X: package[ type]: tag details"; E is an error, W a warning.
status=0
lintian --no-cfg --fail-on none --display-level '>=warning' "${debs[@]}" > "$tmp/lintian.log" 2>&1 || status=$?
cat "$tmp/lintian.log"
[ "$status" = 0 ] || { echo "lintian could not judge the packages (status $status)"; exit 1; }
allowed=$(sed -n 's/^\([a-z0-9][a-z0-9-]*\)[[:space:]].*/\1/p' "$here/lintian_allowed.txt")
unexplained=$(sed -n 's/^[EW]: [^:]*: \([a-z0-9-]*\).*/\1/p' "$tmp/lintian.log" | sort -u |
  grep -vxF -f <(echo "$allowed") || true)
[ -z "$unexplained" ] || { echo "lintian tags neither fixed nor in lintian_allowed.txt: $unexplained"; exit 1; }
echo "package test passed"
