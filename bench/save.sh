#!/usr/bin/env bash
# What --save adds to a walk: movra-scan --json --save FILE against the plain scan on the
# benchmark tree (warm cache), in parallel and with --jobs 1, as medians and ratios of paired
# rounds, and the peak memory of both. First it checks that the saves hold what an older build's
# hold (or, without one, what a second run of the same build holds), byte for byte but for the
# members that differ from run to run: on the benchmark tree, on a tree without hard links and
# on one of hard-linked snapshots, at --jobs 1 and in parallel.
# Usage: bench/save.sh <build-dir> [<older-build-dir>]
# The trees go to $BENCH_DIR (default: $TMPDIR or /tmp), which must be a disk filesystem; the
# saves are written there too, so that they are synced to the disk as a user's are.
set -euo pipefail

build=${1:?usage: bench/save.sh <build-dir> [<older-build-dir>]}
scan=$(realpath "$build/cli/movra-scan")
older=$scan
if [ -n "${2:-}" ]; then
    older=$(realpath "$2/cli/movra-scan")
fi
rounds=${BENCH_ROUNDS:-15}
runs=${BENCH_RUNS:-1}
weighings=${BENCH_WEIGHINGS:-7}
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
require_disk

make_tree tree 1 data
make_shape spread 200000 spread 10 20 50
make_shape snapshots 3 links
tree=$base/tree
saved=$base/save-new.json

# Compares two saves but for the time, the identity, the walkers and the volume's used inodes
# (which other processes change). With "linked", a parallel walk of hard links: which of a
# file's names it is counted under is left to chance, so the folders' rankings and the types
# are left out, and all the rest compared.
same_save() {
    python3 - "$@" <<'PY'
import json, re, sys
a, b, linked = sys.argv[1], sys.argv[2], len(sys.argv) > 3
varying = re.compile(r'"(time|id|walkers|used_inodes)": ("[^"]*"|[0-9]+)')
texts = [varying.sub(r'"\1": "_"', open(path).read()) for path in (a, b)]
if linked:
    docs = [json.loads(text) for text in texts]
    for doc in docs:
        for table in doc["tables"]:
            for chance in ("top_folders", "top_subtrees", "by_type", "by_type_rest"):
                table.pop(chance)
    texts = [json.dumps(doc) for doc in docs]
sys.exit(0 if texts[0] == texts[1] else 1)
PY
}

echo "## Saves compared with $( [ "$older" = "$scan" ] && echo "a second run" || echo "$older")"
echo
for dir in "$tree" "$base/spread" "$base/snapshots"; do
    for jobs in 1 0; do
        args=(--jobs "$jobs")
        [ "$jobs" = 0 ] && args=()
        "$scan" --folder "${args[@]}" --save "$saved" "$dir" >/dev/null
        "$older" --folder "${args[@]}" --save "$base/save-old.json" "$dir" >/dev/null
        linked=()
        if [ "$jobs" = 0 ] && [ "$dir" != "$base/spread" ]; then
            linked=(linked)
        fi
        if same_save "$saved" "$base/save-old.json" "${linked[@]}"; then
            verdict="the same${linked:+ (but for the names of linked files)}"
        else
            verdict="DIFFERENT"
        fi
        echo "- $(basename "$dir"), ${args[*]:-parallel}: $verdict"
    done
done
echo

echo "## Times (warm, $rounds rounds of $runs runs each)"
echo
rm -f "$base"/save-*.json.round
for round in $(seq 0 "$rounds"); do
    warmup=0
    [ "$round" = 0 ] && warmup=2
    hyperfine -N --warmup "$warmup" --runs "$runs" --style none \
        --export-json "$base/save-$round.json.round" \
        -n "plain, parallel" "$scan --folder --json $tree" \
        -n "save, parallel" "$scan --folder --json --save $saved $tree" \
        -n "plain, --jobs 1" "$scan --folder --json --jobs 1 $tree" \
        -n "save, --jobs 1" "$scan --folder --json --jobs 1 --save $saved $tree" >&2
done
rm -f "$base/save-0.json.round"
paired_table save "$base"/save-*.json.round
echo

echo "## Peak memory (maximum resident set, KiB, median of $weighings)"
echo
echo "| walk | plain | --save | --save / plain |"
echo "|---|---:|---:|---:|"
for jobs in 0 1; do
    args=(--jobs "$jobs")
    label="--jobs 1"
    if [ "$jobs" = 0 ]; then
        args=()
        label="parallel"
    fi
    plain=$(median_rss "$scan" --folder --json "${args[@]}" "$tree")
    with=$(median_rss "$scan" --folder --json "${args[@]}" --save "$saved" "$tree")
    echo "| $label | $plain | $with | $(awk -v a="$with" -v b="$plain" 'BEGIN { printf "%.2f", a / b }') |"
done
