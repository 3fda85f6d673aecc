#!/usr/bin/env bash
# Times movra-scan against gdu with a cold cache: before every run the dirty pages are written
# and the page cache, dentries and inodes are dropped, and the two programs take turns, so that
# both meet the same disk. Prints each run and the medians.
# Usage: bench/cold.sh <build-dir>     (as root: dropping the cache needs it)
# The tree (256,000 file names) goes to $BENCH_DIR (default: $TMPDIR or /tmp); BENCH_RUNS sets
# the number of turns (default 10). Extra arguments for movra-scan go in $SCAN_ARGS.
set -euo pipefail

build=${1:?usage: bench/cold.sh <build-dir>}
scan=$(realpath "$build/cli/movra-scan")
here=$(cd "$(dirname "$0")" && pwd)
base=${BENCH_DIR:-${TMPDIR:-/tmp}}/movra-bench
runs=${BENCH_RUNS:-10}
read -r -a extra <<<"${SCAN_ARGS:-}"

if [ "$(id -u)" -ne 0 ] || ! [ -w /proc/sys/vm/drop_caches ]; then
    echo "bench: dropping the page cache needs root and a writable /proc/sys/vm/drop_caches" >&2
    exit 1
fi
mkdir -p "$base"
fstype=$(df --output=fstype "$base" | tail -n 1 | tr -d ' ')
case $fstype in
tmpfs | ramfs | overlay)
    echo "bench: $base is on $fstype; set BENCH_DIR to a directory on a disk filesystem" >&2
    exit 1
    ;;
esac

tree=$base/cold
if ! [ -f "$tree.manifest" ] || ! head -n 1 "$tree.manifest" | grep -qx "version=1 scale=1 mode=sparse tops=20"; then
    rm -rf "$tree" "$tree.manifest"
    echo "bench: building $tree" >&2
    python3 "$here/maketree.py" "$tree" 1 sparse 20
fi

# Milliseconds of one run of the command, cache dropped first.
cold_run() {
    sync
    echo 3 >/proc/sys/vm/drop_caches
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "## Cold cache: movra-scan against gdu ($runs turns, $(sed -n 2p "$tree.manifest"))"
echo
echo "| turn | movra-scan [ms] | gdu [ms] | ratio |"
echo "|---:|---:|---:|---:|"
: >"$base/cold-movra.txt"
: >"$base/cold-gdu.txt"
: >"$base/cold-ratio.txt"
for turn in $(seq 1 "$runs"); do
    movra=$(cold_run "$scan" --folder --json "${extra[@]}" "$tree")
    gdu=$(cold_run gdu -n -s -p "$tree")
    ratio=$(awk -v a="$movra" -v b="$gdu" 'BEGIN { printf "%.2f", a / b }')
    echo "$movra" >>"$base/cold-movra.txt"
    echo "$gdu" >>"$base/cold-gdu.txt"
    echo "$ratio" >>"$base/cold-ratio.txt"
    echo "| $turn | $movra | $gdu | $ratio |"
done
echo
echo "Medians: movra-scan $(median <"$base/cold-movra.txt") ms, gdu $(median <"$base/cold-gdu.txt") ms;" \
    "median of the ratios $(median <"$base/cold-ratio.txt") (target: at most 0.5)."
