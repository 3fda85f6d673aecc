#!/usr/bin/env bash
# Times the main window's scan of the benchmark tree (off-screen, driven by movra-window-bench)
# against movra-scan --jobs 1 on the same tree, and reports how long a click posted during the
# scan waits before the window dispatches it. The window should take at most 1.3 times as long
# as the scanner, and no click should wait 50 ms.
# Usage: bench/window.sh <build-dir>
# The tree goes to $BENCH_DIR (default: $TMPDIR or /tmp), as for bench/run.sh, which it shares.
set -euo pipefail

build=${1:?usage: bench/window.sh <build-dir>}
scan=$(realpath "$build/cli/movra-scan")
window=$(realpath "$build/bench/movra-window-bench")
here=$(cd "$(dirname "$0")" && pwd)
base=${BENCH_DIR:-${TMPDIR:-/tmp}}/movra-bench
runs=${BENCH_RUNS:-10}
tree=$base/tree
mkdir -p "$base"

if ! [ -f "$tree.manifest" ] || ! head -n 1 "$tree.manifest" | grep -qx "version=1 scale=1 mode=data"; then
    rm -rf "$tree" "$tree.manifest"
    echo "bench: building $tree" >&2
    python3 "$here/maketree.py" "$tree" 1 data
fi

hyperfine -N --warmup 3 --runs "$runs" --style basic --export-json "$base/window-scan.json" \
    -n "movra-scan --jobs 1" "$scan --folder --json --jobs 1 $tree" >&2
result() {
    python3 -c 'import json, sys; print("%.1f" % (json.load(open(sys.argv[1]))["results"][0][sys.argv[2]] * 1000))' \
        "$base/window-scan.json" "$1"
}
scanner=$(result median)
scanner_min=$(result min)

QT_QPA_PLATFORM=offscreen "$window" "$tree" "$runs" >"$base/window-scan.txt"
own=$(sed -n 's/^window scan: median \([0-9.]*\) ms.*/\1/p' "$base/window-scan.txt")
own_min=$(sed -n 's/^window scan: .*fastest \([0-9.]*\) ms.*/\1/p' "$base/window-scan.txt")
clicks=$(sed -n 's/^click latency: //p' "$base/window-scan.txt")
ratio() { awk -v w="$1" -v s="$2" 'BEGIN { printf "%.2f", w / s }'; }

echo "## The window's scan (off-screen, $runs runs each)"
echo
echo "- tree: $(sed -n 2p "$tree.manifest")"
echo "- movra-scan --folder --jobs 1: median $scanner ms, fastest $scanner_min ms"
echo "- window (movra-window-bench): median $own ms, fastest $own_min ms"
echo "- window / scanner: $(ratio "$own" "$scanner") (medians), $(ratio "$own_min" "$scanner_min") (fastest runs)"
echo "- a click posted every 20 ms during the scans: $clicks"
