#!/usr/bin/env bash
# What the subtree table costs on a deep tree: the peak memory of movra-scan --top 20 --subtrees
# against the plain scan on one chain of 8,000 levels with two small files a level, in parallel
# and with --jobs 1. Given an older build, it weighs that one too, and times both builds, warm
# and in turns, with and without the tables, on the ten chains of 3,000 levels and the
# benchmark tree: medians and the ratios of the build against the older one.
# Usage: bench/subtrees.sh <build-dir> [<build-dir-before>]
# BENCH_ROUNDS (default 15) sets the rounds of the timing, BENCH_WEIGHINGS (default 5) the runs
# of each weighing. The trees go to $BENCH_DIR (default: $TMPDIR or /tmp), which must be a disk
# filesystem.
set -euo pipefail

build=${1:?usage: bench/subtrees.sh <build-dir> [<build-dir-before>]}
scan=$(realpath "$build/cli/movra-scan")
before=${2:+$(realpath "$2/cli/movra-scan")}
rounds=${BENCH_ROUNDS:-15}
weighings=${BENCH_WEIGHINGS:-5}
tables=(--top 20 --subtrees)
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
require_disk

make_shape chain8000 8000 chains 1 2

echo "## Peak memory on the chain of 8,000 levels (maximum resident set, KiB, median of $weighings)"
echo
echo "| build | walk | plain | ${tables[*]} | growth |"
echo "|---|---|---:|---:|---:|"
builds=("$scan")
[ -n "$before" ] && builds+=("$before")
for scanner in "${builds[@]}"; do
    label=now
    [ "$scanner" = "$scan" ] || label=before
    for walk in parallel "--jobs 1"; do
        args=()
        [ "$walk" = parallel ] || args=(--jobs 1)
        plain=$(median_rss "$scanner" --folder --json "${args[@]}" "$base/chain8000")
        with=$(median_rss "$scanner" --folder --json "${args[@]}" "${tables[@]}" "$base/chain8000")
        echo "| $label | $walk | $plain | $with | $((with - plain)) |"
    done
done
echo

[ -n "$before" ] || exit 0
make_shape chains 3000 chains 10 2
make_tree tree 1 data

# The eight commands of a tree take turns, one run each a round after a round that warms the
# cache, so that the machine's drift falls on all of them alike.
echo "## Times (warm, $rounds rounds, the commands in turns)"
for tree in chains tree; do
    dir=$base/$tree
    commands=()
    for walk in parallel "--jobs 1"; do
        jobs=
        [ "$walk" = parallel ] || jobs="--jobs 1"
        commands+=(
            -n "plain, $walk" "$scan --folder --json $jobs $dir"
            -n "before: plain, $walk" "$before --folder --json $jobs $dir"
            -n "subtrees, $walk" "$scan --folder --json $jobs ${tables[*]} $dir"
            -n "before: subtrees, $walk" "$before --folder --json $jobs ${tables[*]} $dir"
        )
    done
    rm -f "$base"/subtrees-*.json
    for round in $(seq 0 "$rounds"); do
        hyperfine -N --runs 1 --style none --export-json "$base/subtrees-$round.json" \
            "${commands[@]}" >&2
    done
    rm -f "$base/subtrees-0.json"
    echo
    echo "### $tree"
    echo
    python3 - "$base"/subtrees-*.json <<'EOF'
import json, statistics, sys
times, rounds = {}, []
for path in sys.argv[1:]:
    one = {r["command"]: r["times"][0] for r in json.load(open(path))["results"]}
    rounds.append(one)
    for command, time in one.items():
        times.setdefault(command, []).append(time)
print("| command | now [ms] | before [ms] | now / before, medians | now / before, by round |")
print("|:---|---:|---:|---:|---:|")
for command in times:
    if command.startswith("before: "):
        continue
    old = "before: " + command
    now, then = statistics.median(times[command]), statistics.median(times[old])
    paired = statistics.median(r[command] / r[old] for r in rounds)
    print(f"| {command} | {now * 1000:.1f} | {then * 1000:.1f} | {now / then:.3f} | {paired:.3f} |")
EOF
done
