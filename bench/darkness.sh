#!/usr/bin/env bash
# The "Darkness" dialog's animations: one flame step with its paint and one credits frame, in
# microseconds (movra-animation-bench, off-screen, when Google Benchmark is installed), and the
# processor time of the open dialog over BENCH_SECONDS (default 10) at its 20 frames a second,
# as a share of one core: off-screen, and under a virtual X server where xvfb-run is installed.
# The dialog should stay under 5 % of one core.
# Usage: bench/darkness.sh <build-dir>     (BENCH_RUNS=5 runs of the open dialog on each display)
set -euo pipefail

build=${1:?usage: bench/darkness.sh <build-dir>}
seconds=${BENCH_SECONDS:-10}
runs=${BENCH_RUNS:-5}

if [ -x "$build/bench/movra-animation-bench" ]; then
    QT_QPA_PLATFORM=offscreen "$build/bench/movra-animation-bench" --benchmark_repetitions=10 \
        --benchmark_report_aggregates_only=true 2>/dev/null
else
    echo "bench: movra-animation-bench is not built (scripts/setup-deps bench brings Google Benchmark)" >&2
fi

# Runs the open dialog `runs` times and prints the median share of one core.
dialog() {
    local label=$1
    shift
    local shares=()
    for _ in $(seq "$runs"); do
        shares+=("$("$@" "$build/bench/movra-darkness-bench" "$seconds" 2>/dev/null \
            | sed -n 's/.*= \([0-9.]*\) % of one core/\1/p')")
    done
    printf '%s\n' "${shares[@]}" | sort -g | awk -v label="$label" -v runs="$runs" \
        '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
           printf "open dialog, %s: median %.2f %% of one core over %d runs (%.2f to %.2f)\n",
                  label, m, runs, v[1], v[NR] }'
}

dialog off-screen env QT_QPA_PLATFORM=offscreen
if command -v xvfb-run >/dev/null; then
    dialog "X server (Xvfb)" env QT_QPA_PLATFORM=xcb xvfb-run -a
else
    echo "bench: xvfb-run is not installed; the X server run is left out" >&2
fi
