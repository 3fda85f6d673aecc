#!/usr/bin/env bash
# Times the main window's scan of the benchmark tree, from the click on "&Scan Drive" to "DONE"
# (off-screen, driven by movra-window-bench), against movra-scan on the same tree, in turns:
# each round runs the scanner once and the window once, so that both meet the same conditions.
# Two pairs: both with their default threads (one per core), and both with --jobs 1. The window
# should take at most 1.1 times as long as the scanner in each pair (medians), a click posted
# every 20 ms during the scans should wait at most 50 ms, and Cancel during a scan should show
# "ABORTED" within 50 ms. Then the window against itself: each round scans without and with the
# gathering of the rows' details (the breakdown at all seven cluster sizes), at most 1.1 times as
# long with it, and opens the details of the 32K row (made and drawn), in under 200 ms. Last, the
# window's start to its first frame: without and with the accessibility bus, and in German.
# Usage: bench/window.sh <build-dir>
# The tree goes to $BENCH_DIR (default: $TMPDIR or /tmp), as for bench/run.sh, which it shares.
set -euo pipefail

build=${1:?usage: bench/window.sh <build-dir>}
scan=$(realpath "$build/cli/movra-scan")
window=$(realpath "$build/bench/movra-window-bench")
runs=${BENCH_RUNS:-20}
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

make_tree tree 1 data
tree=$base/tree

pair() { # label, window jobs, scanner options...
    local label=$1 jobs=$2
    shift 2
    QT_QPA_PLATFORM=offscreen "$window" "$tree" "$runs" "$jobs" "$scan" "$@" --folder --json "$tree" \
        >"$base/window-$label.txt" 2>/dev/null
    local window_line command_line ratio_line clicks
    window_line=$(sed -n 's/^window scan: //p' "$base/window-$label.txt")
    command_line=$(sed -n 's/^command: //p' "$base/window-$label.txt")
    ratio_line=$(sed -n 's/^window \/ command: //p' "$base/window-$label.txt")
    clicks=$(sed -n 's/^click latency: //p' "$base/window-$label.txt")
    cancels=$(sed -n 's/^cancel to ABORTED: //p' "$base/window-$label.txt")
    echo "### $label"
    echo
    echo "- movra-scan${*:+ $*} --folder: $command_line"
    echo "- window: $window_line"
    echo "- window / scanner: $ratio_line"
    echo "- a click posted every 20 ms during the window's scans: $clicks"
    echo "- Cancel a third of the way through a scan, to \"ABORTED\": ${cancels:-no scan lasted long enough}"
    echo
}

echo "## The window's scan (off-screen, $runs rounds each, taken in turns)"
echo
echo "- tree: $(sed -n 2p "$tree.manifest")"
echo
pair "default threads" 0
pair "one thread" 1 --jobs 1

details() { # label, window jobs
    local label=$1 jobs=$2
    QT_QPA_PLATFORM=offscreen "$window" --details "$tree" "$runs" "$jobs" \
        >"$base/window-details-$label.txt" 2>/dev/null
    echo "### details, $label"
    echo
    echo "- plain scan: $(sed -n 's/^plain scan: //p' "$base/window-details-$label.txt")"
    echo "- with the details: $(sed -n 's/^scan with details: //p' "$base/window-details-$label.txt")"
    echo "- with / plain: $(sed -n 's/^with \/ plain: //p' "$base/window-details-$label.txt")"
    echo "- details of the 32K row opened: $(sed -n 's/^details opened: //p' "$base/window-details-$label.txt")"
    echo
}

details "default threads" 0
details "one thread" 1

# The start of the window to its first frame, on a virtual X display, without and with the
# accessibility bus (inside a session bus, which starts the accessibility bus at the first run),
# and with the German catalogues loaded (a locale compiled beside the trees): movra-first-frame
# ends as soon as the window has drawn its first frame, and hyperfine times the whole process,
# warm.
first_frame=$(realpath "$build/bench/movra-first-frame")
locales=$base/locales
if [ ! -d "$locales/de_DE.UTF-8" ]; then
    mkdir -p "$locales"
    localedef -i de_DE -f UTF-8 "$locales/de_DE.UTF-8" 2>/dev/null || true
fi
german=()
if [ -d "$locales/de_DE.UTF-8" ]; then
    german=(-n "German, without the accessibility bus"
        "env LOCPATH=$locales LC_ALL=de_DE.UTF-8 QT_QPA_PLATFORM=xcb $first_frame $tree")
else
    echo "bench: no German locale can be compiled here (localedef, locales); German is left out" >&2
fi
if command -v xvfb-run >/dev/null && command -v dbus-run-session >/dev/null; then
    runtime=$(mktemp -d)
    XDG_RUNTIME_DIR=$runtime xvfb-run -a -s '-screen 0 1024x768x24' dbus-run-session -- \
        hyperfine -N --warmup 3 --runs "$runs" --export-json "$base/first-frame.json" \
        -n "without the accessibility bus" "env LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb $first_frame $tree" \
        -n "with the accessibility bus" \
        "env LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 $first_frame $tree" \
        "${german[@]}" >/dev/null 2>&1
    rm -rf "$runtime"
    echo "### start to the first frame (Xvfb, $runs runs each)"
    echo
    echo "| window | median [ms] | min [ms] | max [ms] |"
    echo "|:---|---:|---:|---:|"
    python3 - "$base/first-frame.json" <<'PY'
import json, statistics, sys
for result in json.load(open(sys.argv[1]))["results"]:
    times = [t * 1000 for t in result["times"]]
    print(f"| {result['command']} | {statistics.median(times):.1f} | {min(times):.1f} | {max(times):.1f} |")
PY
    echo
else
    echo "bench: xvfb-run or dbus-run-session is not installed; the start of the window is left out" >&2
fi
