#!/usr/bin/env bash
# Times the main window's scan of the benchmark tree, from the click on "&Scan Drive" to "DONE"
# (off-screen, driven by movra-window-bench), against movra-scan on the same tree, in turns:
# each round runs the scanner once and the window once, so that both meet the same conditions.
# Two pairs: both with their default threads (one per core), and both with --jobs 1. The window
# should take at most 1.1 times as long as the scanner in each pair (medians), a click posted
# every 20 ms during the scans should wait at most 50 ms, and Cancel during a scan should show
# "ABORTED" within 50 ms. Then the window against itself: each round scans without and with the
# gathering of the rows' details (the breakdown at all seven cluster sizes), at most 1.1 times as
# long with it, and opens the details of the 32K row (made and drawn), in under 200 ms.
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
