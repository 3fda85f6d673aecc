#!/usr/bin/env bash
# Runs one of the window's checks as a desktop user meets the window: on a virtual X display
# under openbox, inside a session bus of its own with the accessibility bus it starts on demand.
# Usage: desktop_test.sh SCRIPT.py MOVRA [ARGS...]. Exits 77 (a skip) with the reason when a tool
# or the bus is missing.
set -euo pipefail
if [ "${1:-}" = --inside ]; then
    shift
    openbox --sm-disable >/dev/null 2>&1 &
    manager=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    status=0
    /usr/bin/python3 "$@" || status=$?
    kill "$manager" 2>/dev/null || true
    exit "$status"
fi
script=${1:?usage: desktop_test.sh SCRIPT.py MOVRA [ARGS...]}
for tool in xvfb-run openbox xprop xdotool dbus-run-session; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/setup-deps test installs it)"
        exit 77
    fi
done
[ -x /usr/bin/python3 ] || { echo "SKIP: /usr/bin/python3 is not installed"; exit 77; }
# The bus runs in a runtime directory of its own, which goes with it.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR=$runtime xvfb-run -a -s '-screen 0 1024x768x24' \
    dbus-run-session -- "$0" --inside "$@"
