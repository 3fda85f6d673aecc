#!/usr/bin/env bash
# Times movra-scan against gdu with a cold cache: before every run the dirty pages are written
# and the page cache, dentries and inodes are dropped, and the two programs take turns, so that
# both meet the same disk. Prints each run and the medians.
# Usage: bench/cold.sh <build-dir>     (as root: dropping the cache needs it)
# The tree (256,000 file names) goes to $BENCH_DIR (default: $TMPDIR or /tmp); BENCH_RUNS sets
# the number of turns (default 10). Extra arguments for movra-scan go in $SCAN_ARGS. Before the
# timings it runs the walk's cold-cache test, which only runs when asked for.
set -euo pipefail

build=${1:?usage: bench/cold.sh <build-dir>}
scan=$(realpath "$build/cli/movra-scan")
runs=${BENCH_RUNS:-10}
read -r -a extra <<<"${SCAN_ARGS:-}"

if [ "$(id -u)" -ne 0 ] || ! [ -w /proc/sys/vm/drop_caches ]; then
    echo "bench: dropping the page cache needs root and a writable /proc/sys/vm/drop_caches" >&2
    exit 1
fi
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
require_disk

# First the check that the walk starts more walkers on a cold cache, and one only on a warm one:
# it drops the whole machine's cache too, so the default test suite leaves it out.
core_tests=$build/tests/core/movra_core_tests
if [ -x "$core_tests" ]; then
    MOVRA_TEST_DROP_CACHES=1 "$core_tests" --gtest_filter=WalkTest.MoreWalkersStartOnAColdCacheOnly
    echo
else
    echo "bench: $core_tests is not built; the cold-cache walk test is left out" >&2
fi

make_tree cold 1 sparse 20
tree=$base/cold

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
