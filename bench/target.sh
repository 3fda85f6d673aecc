#!/usr/bin/env bash
# What --target costs: movra-scan with --target exfat:128K:64G against the plain scan on the
# benchmark tree (warm cache), in parallel and with --jobs 1, as medians and ratios, and the
# peak memory of both.
# Usage: bench/target.sh <build-dir>
# The trees go to $BENCH_DIR (default: $TMPDIR or /tmp), which must be a disk filesystem.
set -euo pipefail

build=${1:?usage: bench/target.sh <build-dir>}
scan=$(realpath "$build/cli/movra-scan")
rounds=${BENCH_ROUNDS:-25}
runs=${BENCH_RUNS:-1}
weighings=${BENCH_WEIGHINGS:-7}
target=(--target exfat:128K:64G)
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
require_disk

# The tree of run.sh.
make_tree tree 1 data
tree=$base/tree

# The four commands take turns, round by round, so that the machine's drift falls on all of
# them alike; the ratio is taken within each round and its median given beside the ratio of the
# pooled medians.
echo "## Times (warm, $rounds rounds of $runs runs each)"
echo
rm -f "$base"/target-*.json
for round in $(seq 0 "$rounds"); do
    warmup=0
    [ "$round" = 0 ] && warmup=3
    # --target exits with 3: the tree holds symbolic links, which no copy takes.
    hyperfine -N -i --warmup "$warmup" --runs "$runs" --style none \
        --export-json "$base/target-$round.json" \
        -n "plain, parallel" "$scan --folder --json $tree" \
        -n "target, parallel" "$scan --folder --json ${target[*]} $tree" \
        -n "plain, --jobs 1" "$scan --folder --json --jobs 1 $tree" \
        -n "target, --jobs 1" "$scan --folder --json --jobs 1 ${target[*]} $tree" >&2
done
rm -f "$base/target-0.json"
paired_table target "$base"/target-*.json
echo

echo "## Peak memory (maximum resident set, KiB, median of $weighings)"
echo
echo "| walk | plain | target | growth |"
echo "|---|---:|---:|---:|"
for jobs in 1 0; do
    args=(--jobs 1)
    label="--jobs 1"
    if [ "$jobs" = 0 ]; then
        args=()
        label="parallel"
    fi
    plain=$(median_rss "$scan" --folder --json "${args[@]}" "$tree")
    with=$(median_rss "$scan" --folder --json "${args[@]}" "${target[@]}" "$tree")
    echo "| $label | $plain | $with | $((with - plain)) |"
done
