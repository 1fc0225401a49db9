#!/usr/bin/env bash
# Records what pyserial's RFC 2217 server and ser2net answer to our client
# (platform/comm/tests/rfc2217_recorder.cpp), for the tables of
# rfc2217_client_test.cpp. Both servers listen on 127.0.0.1 only and are
# ended by their process ids; ser2net's serial device is one end of a socat
# pseudo-terminal pair. Prints each server's version, then its exchange.
#   scripts/record-rfc2217.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build="${1:-build}"
cmake --build "$build" --target rfc2217_recorder
recorder="$build/platform/comm/tests/rfc2217_recorder"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until a file has a line matching a pattern (a server's start-up).
wait_for() {
  for _ in $(seq 50); do grep -q "$2" "$1" 2> /dev/null && return 0; sleep 0.1; done
  echo "timed out waiting for '$2' in $1" >&2
  return 1
}

# Debian's python3, where python3-serial is installed.
/usr/bin/python3 platform/comm/tests/rfc2217_loop_server.py > "$work/pyserial.port" &
pids+=($!)
wait_for "$work/pyserial.port" '^[0-9]'
echo "== pyserial $(dpkg-query -W -f='${Version}' python3-serial) RFC 2217 port manager over loop://"
"$recorder" "$(head -1 "$work/pyserial.port")"

socat -d -d pty,raw,echo=0 pty,raw,echo=0 2> "$work/socat.log" &
pids+=($!)
wait_for "$work/socat.log" 'starting data transfer loop'
mapfile -t ptys < <(sed -n 's/.*PTY is \(.*\)/\1/p' "$work/socat.log")
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$work/ser2net.yaml" << YAML
%YAML 1.1
---
connection: &rfc2217
    accepter: telnet(rfc2217),tcp,127.0.0.1,$port
    enable: on
    connector: serialdev,${ptys[0]},9600n81,local
YAML
# -n: stay in the foreground; -u: no UUCP lock; only this configuration.
ser2net -n -u -c "$work/ser2net.yaml" -P "$work/ser2net.pid" 2> "$work/ser2net.log" &
pids+=($!)
for _ in $(seq 50); do ss -ltn "sport = :$port" | grep -q LISTEN && break; sleep 0.1; done
echo "== $(ser2net -v) on a pseudo-terminal"
"$recorder" "$port" "${ptys[1]}"
