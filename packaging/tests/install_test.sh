#!/usr/bin/env bash
# Installs the build into a staging folder and checks that every file lands
# under the prefix and matches installed_paths.txt; then builds the example
# against the installed component, once with find_package and once with
# pkg-config, and runs both on a pseudo-terminal that echoes; the Qt example
# too where the component's Qt part was installed.
#   install_test.sh BUILD_DIR SOURCE_DIR PTY_ECHO LIBDIR VERSION HAVE_PROGRAM
set -euo pipefail
build=$1 src=$2 pty_echo=$3 libdir=$4 version=$5
export HAVE_PROGRAM=$6
. "$src/packaging/tests/expected_paths.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=/opt/serialtester

echo "== install into $tmp/stage$prefix"
DESTDIR="$tmp/stage" cmake --install "$build" --prefix "$prefix" > "$tmp/install.log"
outside=$(cd "$tmp/stage" && find . ! -type d | sed 's|^\.||' | grep -v "^$prefix/" || true)
if [ -n "$outside" ]; then
  echo "installed outside the prefix:"; echo "$outside"; exit 1
fi
(cd "$tmp/stage$prefix" && find . ! -type d | sed 's|^\./||' | sort) | check_paths all "$libdir"
installed="$tmp/stage$prefix"

echo "== every installed header compiles from the installed ones alone"
(cd "$installed/include/serialtester" && find . -name '*.h' | sed 's|^\./\(.*\)|#include "\1"|') > "$tmp/all_headers.cpp"
g++ -std=c++20 -fsyntax-only -I"$installed/include/serialtester" "$tmp/all_headers.cpp"

echo "== the example with find_package"
cmake -S "$src/examples" -B "$tmp/cmake" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PREFIX_PATH="$installed" > "$tmp/configure.log" || { cat "$tmp/configure.log"; exit 1; }
cmake --build "$tmp/cmake"
"$pty_echo" "$tmp/cmake/hello_port" | tee "$tmp/out1"
grep -qx "received: hello, port" "$tmp/out1"
if [ -e "$installed/$libdir/libserialtester_serialport_qt.a" ]; then
  [ -x "$tmp/cmake/hello_qt" ] || { echo "the Qt part is installed, but hello_qt was not built"; exit 1; }
  QT_QPA_PLATFORM=offscreen "$pty_echo" "$tmp/cmake/hello_qt" | tee "$tmp/out_qt"
  grep -qx "received: hello, qt" "$tmp/out_qt"
fi

echo "== the example with pkg-config"
export PKG_CONFIG_PATH="$installed/$libdir/pkgconfig"
[ "$(pkg-config --modversion serialtester)" = "$version" ]
# shellcheck disable=SC2046  # pkg-config's flags are words
g++ -o "$tmp/hello_pc" "$src/examples/hello_port.cpp" $(pkg-config --cflags --libs serialtester)
"$pty_echo" "$tmp/hello_pc" | tee "$tmp/out2"
grep -qx "received: hello, port" "$tmp/out2"

echo "install test passed"
