#!/usr/bin/env bash
# Runs tst_windowmanager on a virtual X display under openbox, the window manager it needs.
# Usage: windowmanager_test.sh <tst_windowmanager>. Exits 77 (a skip) without the tools.
set -euo pipefail
if [ "${1:-}" = --inside ]; then
    openbox --sm-disable >/dev/null 2>&1 &
    manager=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    status=0
    MOVRA_WINDOW_MANAGER=openbox QT_QPA_PLATFORM=xcb "$2" || status=$?
    kill "$manager" 2>/dev/null || true
    exit "$status"
fi
program=${1:?usage: windowmanager_test.sh <tst_windowmanager>}
for tool in xvfb-run openbox xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done
exec xvfb-run -a -s '-screen 0 1024x768x24' "$0" --inside "$program"
