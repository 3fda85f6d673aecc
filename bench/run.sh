#!/usr/bin/env bash
# Times movra-scan against du, gdu and ncdu on a reproducible tree (warm cache), counts its
# system calls against the floor of one stat per file and four calls per directory, and
# weighs its peak memory on that tree and on one four times larger.
# Usage: bench/run.sh <build-dir>
# The trees go to $BENCH_DIR (default: $TMPDIR or /tmp), which must be a disk filesystem.
set -euo pipefail

build=${1:?usage: bench/run.sh <build-dir>}
scan=$(realpath "$build/cli/movra-scan")
runs=${BENCH_RUNS:-10}
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
require_disk

count() {
    sed -n 2p "$base/$1.manifest" | tr ' ' '\n' | sed -n "s/^$2=//p"
}

make_tree tree 1 data
make_tree tree4 4 sparse
tree=$base/tree
tree4=$base/tree4
files=$(count tree files)
dirs=$(count tree directories)
floor=$((files + 4 * dirs))

echo "## Machine"
echo
echo "- $(nproc) cores visible; $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "- tree on $fstype: $(sed -n 2p "$base/tree.manifest")"
echo "- movra-scan --jobs default: $(nproc) threads"
echo

echo "## Times (warm, $runs runs each)"
echo
hyperfine -N --warmup 3 --runs "$runs" --style basic --export-markdown "$base/times.md" \
    -n "movra-scan (parallel)" "$scan --folder --json $tree" \
    -n "movra-scan --jobs 2" "$scan --folder --json --jobs 2 $tree" \
    -n "movra-scan --jobs 1" "$scan --folder --json --jobs 1 $tree" \
    -n "du -sx --apparent-size" "du -sx --apparent-size $tree" \
    -n "gdu -n -s" "gdu -n -s -p $tree" \
    -n "ncdu -0 -o /dev/null" "ncdu -0 -x -o /dev/null $tree" >&2
cat "$base/times.md"
echo

echo "## System calls (strace -c -f) against the floor F + 4D = $files + 4 x $dirs = $floor"
echo
echo "| run | calls | calls / floor | largest |"
echo "|---|---|---|---|"
for jobs in 1 0; do
    label="--jobs 1"
    args=(--jobs 1)
    if [ "$jobs" = 0 ]; then
        label="parallel"
        args=()
    fi
    strace -c -f -o "$base/strace.txt" "$scan" --folder --json "${args[@]}" "$tree" >/dev/null
    total=$(awk '$NF == "total" { print $4 }' "$base/strace.txt")
    largest=$(awk 'NR > 2 && $1 ~ /^[0-9.]+$/ && $NF != "total" { print $4, $NF }' "$base/strace.txt" |
        sort -rn | head -n 5 | awk '{ printf "%s%s %s", sep, $2, $1; sep = ", " }')
    echo "| $label | $total | $(awk -v t="$total" -v f="$floor" 'BEGIN { printf "%.3f", t / f }') | $largest |"
done
echo

echo "## Peak memory (maximum resident set, KiB)"
echo
echo "| tree | files | --jobs 1 | parallel |"
echo "|---|---|---|---|"
for name in tree tree4; do
    one=$(/usr/bin/time -f %M "$scan" --folder --json --jobs 1 "$base/$name" 2>&1 >/dev/null | tail -n 1)
    all=$(/usr/bin/time -f %M "$scan" --folder --json "$base/$name" 2>&1 >/dev/null | tail -n 1)
    echo "| $name | $(count "$name" files) | $one | $all |"
done
