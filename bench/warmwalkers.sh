#!/usr/bin/env bash
# Scans the four-times tree (the one shapes.sh and run.sh build) over and over with a warm cache
# and prints, for each run, how many walkers the parallel walk started (the JSON "walkers") and
# the peak resident memory; then the median and the largest of each. On a warm cache the walk
# should keep to one walker per core, run after run: more walkers are for a disk that sets the
# pace.
# Usage: bench/warmwalkers.sh <build-dir> [<build-dir-before>]
# With a second build directory (an older build of the scanner), its runs take turns with the
# newer one's. BENCH_RUNS (default 12) sets the runs of each. The tree goes to $BENCH_DIR
# (default: $TMPDIR or /tmp), which must be a disk filesystem.
set -euo pipefail

build=${1:?usage: bench/warmwalkers.sh <build-dir> [<build-dir-before>]}
scan=$(realpath "$build/cli/movra-scan")
before=${2:+$(realpath "$2/cli/movra-scan")}
runs=${BENCH_RUNS:-12}
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
require_disk

make_tree tree4 4 sparse
tree=$base/tree4

# Prints the walkers and the peak memory in KiB of one scan by the scanner $1.
one_run() {
    /usr/bin/time -f %M -o "$base/warm-walkers.time" \
        "$1" --folder --json "$tree" >"$base/warm-walkers.json"
    local walkers
    walkers=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["walkers"])' \
        "$base/warm-walkers.json")
    echo "$walkers $(tail -n 1 "$base/warm-walkers.time")"
}

scanners=(after)
[ -n "$before" ] && scanners=(before after)
for name in "${scanners[@]}"; do
    : >"$base/warm-walkers-$name.txt"
done
# Warms the cache; not counted.
"$scan" --folder --json "$tree" >/dev/null

echo "## Warm scans of tree4: walkers and peak memory ($runs runs each, $(nproc) cores)"
echo
echo "| run | scanner | walkers | peak [KiB] |"
echo "|---:|---|---:|---:|"
for run in $(seq 1 "$runs"); do
    for name in "${scanners[@]}"; do
        binary=$scan
        [ "$name" = before ] && binary=$before
        read -r walkers kib < <(one_run "$binary")
        echo "$walkers $kib" >>"$base/warm-walkers-$name.txt"
        echo "| $run | $name | $walkers | $kib |"
    done
done
echo
for name in "${scanners[@]}"; do
    file=$base/warm-walkers-$name.txt
    echo "$name: walkers median $(cut -d ' ' -f 1 "$file" | median), largest" \
        "$(cut -d ' ' -f 1 "$file" | sort -n | tail -n 1); peak memory median" \
        "$(cut -d ' ' -f 2 "$file" | median) KiB, largest $(cut -d ' ' -f 2 "$file" | sort -n | tail -n 1) KiB"
done
