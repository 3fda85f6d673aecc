#!/usr/bin/env bash
# What the tables of where the slack is cost: movra-scan with --top 20 --subtrees --by-type
# --by-size against the plain scan on the benchmark tree (warm cache), in parallel and with
# --jobs 1, as medians and ratios; and the peak memory of both on that tree (whose files have
# no extension), on the one four times larger and on a tree of 32,000 files with as many
# distinct extensions.
# Usage: bench/breakdown.sh <build-dir>
# The trees go to $BENCH_DIR (default: $TMPDIR or /tmp), which must be a disk filesystem.
set -euo pipefail

build=${1:?usage: bench/breakdown.sh <build-dir>}
scan=$(realpath "$build/cli/movra-scan")
rounds=${BENCH_ROUNDS:-25}
runs=${BENCH_RUNS:-1}
weighings=${BENCH_WEIGHINGS:-7}
tables=(--top 20 --subtrees --by-type --by-size)
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
require_disk

# The trees of run.sh.
make_tree tree 1 data
make_tree tree4 4 sparse
tree=$base/tree

# 64 directories of 500 small files, every name with an extension of its own.
types=$base/types
if ! [ -f "$types.done" ]; then
    rm -rf "$types"
    echo "bench: building $types" >&2
    python3 - "$types" <<'EOF'
import os, sys
root = sys.argv[1]
for d in range(64):
    here = f"{root}/d{d:02}"
    os.makedirs(here)
    for f in range(500):
        n = d * 500 + f
        with open(f"{here}/f{f:03}.x{n:05}", "wb") as out:
            out.write(b"m" * (1 + n * 7919 % 4096))
EOF
    touch "$types.done"
fi

# The machine's speed drifts over the seconds a run of hyperfine takes, so the four commands
# take turns: one warm-up round, then many short rounds whose runs are pooled per command. The
# ratios are taken round by round (the tables against the plain scan of the same round), and
# their median is given beside the ratio of the pooled medians.
echo "## Times (warm, $rounds rounds of $runs runs each)"
echo
rm -f "$base"/breakdown-*.json
for round in $(seq 0 "$rounds"); do
    warmup=0
    [ "$round" = 0 ] && warmup=3
    hyperfine -N --warmup "$warmup" --runs "$runs" --style none \
        --export-json "$base/breakdown-$round.json" \
        -n "plain, parallel" "$scan --folder --json $tree" \
        -n "tables, parallel" "$scan --folder --json ${tables[*]} $tree" \
        -n "plain, --jobs 1" "$scan --folder --json --jobs 1 $tree" \
        -n "tables, --jobs 1" "$scan --folder --json --jobs 1 ${tables[*]} $tree" >&2
done
rm -f "$base/breakdown-0.json"
paired_table tables "$base"/breakdown-*.json
echo

echo "## Peak memory (maximum resident set, KiB, median of $weighings)"
echo
echo "| tree | walk | plain | tables | growth |"
echo "|---|---|---:|---:|---:|"
for dir in "$tree" "$base/tree4" "$types"; do
    for jobs in 1 0; do
        args=(--jobs 1)
        label="--jobs 1"
        if [ "$jobs" = 0 ]; then
            args=()
            label="parallel"
        fi
        plain=$(median_rss "$scan" --folder --json "${args[@]}" "$dir")
        with=$(median_rss "$scan" --folder --json "${args[@]}" "${tables[@]}" "$dir")
        echo "| $(basename "$dir") | $label | $plain | $with | $((with - plain)) |"
    done
done
