#!/usr/bin/env bash
# Weighs movra-scan on a tree of hard links: 100,000 files in 20 snapshots that link every file
# of the first (2 million names), as on a backup volume. Prints the peak resident memory and the
# time of --jobs 1 and of the default, medians of several runs, and the ratio of the peaks.
# Usage: bench/links.sh <build-dir>
# The tree goes to $BENCH_DIR (default: $TMPDIR or /tmp); BENCH_RUNS sets the runs (default 5).
set -euo pipefail

build=${1:?usage: bench/links.sh <build-dir>}
scan=$(realpath "$build/cli/movra-scan")
runs=${BENCH_RUNS:-5}
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

# 2 million names: building it takes a few minutes.
make_tree links 20 links
tree=$base/links

# Peak KiB and seconds of each run, one pair a line.
weigh() {
    "$scan" --folder --json "$@" "$tree" >/dev/null
    for _ in $(seq 1 "$runs"); do
        /usr/bin/time -f "%M %e" "$scan" --folder --json "$@" "$tree" 2>&1 >/dev/null | tail -n 1
    done
}

echo "## Hard links: $(sed -n 2p "$tree.manifest") ($runs runs each, medians)"
echo
echo "| run | peak memory [KiB] | time [s] |"
echo "|---|---:|---:|"
weigh --jobs 1 >"$base/links-one.txt"
weigh >"$base/links-default.txt"
one=$(cut -d ' ' -f 1 "$base/links-one.txt" | median)
all=$(cut -d ' ' -f 1 "$base/links-default.txt" | median)
echo "| --jobs 1 | $one | $(cut -d ' ' -f 2 "$base/links-one.txt" | median) |"
echo "| default ($(nproc) threads) | $all | $(cut -d ' ' -f 2 "$base/links-default.txt" | median) |"
echo
echo "Default against --jobs 1: $(awk -v a="$all" -v b="$one" 'BEGIN { printf "%.2f", a / b }') of its peak (target: at most 2)."
