#!/usr/bin/env bash
# Times movra-scan on trees of every shape against the bare walker (bench/barewalk.cpp, the floor
# of a walk: one thread, and as many threads as movra-scan takes by default) and against du, gdu,
# ncdu, bfs and fd where installed, warm cache, in turns; prints medians and ratios. Before that
# it checks the scanner's counts on each tree, with --jobs 1, 2 and one per core, against find's
# (one count per inode), and the bare walker's, with one thread and one per core, against the
# names of regular files find lists.
# Usage: bench/shapes.sh <build-dir> [<build-dir-before>]
# With a second build directory (an older build of the scanner), the runs of both scanners are
# paired on every tree, round by round. BENCH_ROUNDS (default 7) sets the rounds,
# BENCH_SHAPES the trees (default: all). The trees go to $BENCH_DIR (default: $TMPDIR or /tmp),
# which must be a disk filesystem.
set -euo pipefail

build=${1:?usage: bench/shapes.sh <build-dir> [<build-dir-before>]}
scan=$(realpath "$build/cli/movra-scan")
bare=$(realpath "$build/bench/movra-bare-walk")
before=${2:+$(realpath "$2/cli/movra-scan")}
rounds=${BENCH_ROUNDS:-7}
shapes=${BENCH_SHAPES:-chains chain flat spread wide wide10 tree tree4}
threads=$(nproc)
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
require_disk

for shape in $shapes; do
    case $shape in
    chains) make_shape chains 3000 chains 10 2 ;;
    chain) make_shape chain 4000 chains 1 2 ;;
    flat) make_shape flat 1000000 flat ;;
    spread) make_shape spread 365000 spread 10 11 121 ;;
    # One folder of 100,000 subfolders of 5 files, and ten of 10,000.
    wide) make_shape wide 500000 spread 1 1 100000 ;;
    wide10) make_shape wide10 500000 spread 10 1 10000 ;;
    tree) make_tree tree 1 data ;;
    tree4) make_tree tree4 4 sparse ;;
    *)
        echo "bench: no shape $shape" >&2
        exit 2
        ;;
    esac
done

have() { command -v "$1" >/dev/null; }
fd=
if have fdfind; then fd=fdfind; elif have fd; then fd=fd; fi

echo "## Machine"
echo
echo "- $threads cores visible; $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
echo "- trees on $fstype; load average at the start: $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo

echo "## Counts (movra-scan against find, one count per inode)"
echo
echo "| tree | files | bytes | --jobs 1 | --jobs 2 | --jobs $threads |"
echo "|---|---:|---:|---|---|---|"
for shape in $shapes; do
    dir=$base/$shape
    read -r files bytes < <(find "$dir" -xdev -type f -printf '%i %s\n' | sort -u -k 1,1 |
        awk '{ n++; s += $2 } END { printf "%d %.0f\n", n, s }')
    row="| $shape | $files | $bytes |"
    for jobs in 1 2 "$threads"; do
        got=$("$scan" --folder --json --jobs "$jobs" "$dir" | python3 -c '
import json, sys
doc = json.load(sys.stdin)
print(doc["files"], doc["total_bytes"], doc["unreadable_dirs"])')
        if [ "$got" = "$files $bytes 0" ]; then
            row="$row exact |"
        else
            row="$row DIFFERENT ($got) |"
            failed=1
        fi
    done
    # The floor counts every name of a regular file, hard links too.
    names=$(find "$dir" -xdev -type f | wc -l)
    for walkers in 1 "$threads"; do
        read -r got _ < <("$bare" "$walkers" "$dir")
        if [ "$got" != "$names" ]; then
            echo "bench: the bare walker counts $got of the $names files of $shape with $walkers threads" >&2
            failed=1
        fi
    done
    echo "$row"
done
echo
if [ -n "${failed:-}" ]; then
    echo "bench: movra-scan's or the bare walker's counts differ from find's" >&2
    exit 1
fi

echo "## Times (warm, $rounds rounds, the commands in turns)"
for shape in $shapes; do
    dir=$base/$shape
    commands=(
        -n "movra-scan" "$scan --folder --json $dir"
        -n "bare, $threads threads" "$bare $threads $dir"
        -n "movra-scan --jobs 1" "$scan --folder --json --jobs 1 $dir"
        -n "bare, 1 thread" "$bare 1 $dir"
    )
    if [ -n "$before" ]; then
        commands+=(
            -n "before: movra-scan" "$before --folder --json $dir"
            -n "before: movra-scan --jobs 1" "$before --folder --json --jobs 1 $dir"
        )
    fi
    have du && commands+=(-n "du" "du -sx --apparent-size $dir")
    have gdu && commands+=(-n "gdu" "gdu -n -s -p $dir")
    have ncdu && commands+=(-n "ncdu" "ncdu -0 -x -o /dev/null $dir")
    have bfs && commands+=(-n "bfs" "bfs $dir -xdev -type f -printf %s")
    [ -n "$fd" ] && commands+=(-n "fd" "$fd -u -t f -S +0b . $dir")
    rm -f "$base"/shape-*.json
    for round in $(seq 0 "$rounds"); do
        # The first round warms the cache and is not counted.
        hyperfine -N --runs 1 --style none --export-json "$base/shape-$round.json" \
            "${commands[@]}" >&2
    done
    rm -f "$base/shape-0.json"
    echo
    echo "### $shape: $(sed -n 2p "$base/$shape.manifest")"
    echo
    python3 - "$threads" "$base"/shape-*.json <<'EOF'
import json, statistics, sys
threads = sys.argv[1]
times, rounds = {}, []
for path in sys.argv[2:]:
    one = {r["command"]: r["times"][0] for r in json.load(open(path))["results"]}
    rounds.append(one)
    for command, time in one.items():
        times.setdefault(command, []).append(time)
median = {command: statistics.median(runs) for command, runs in times.items()}
def paired(a, b):
    return statistics.median(r[a] / r[b] for r in rounds)
# Each row against the command it is measured by: the bare walker at the same threads, the
# scanner for its peers, and the scanner before for the scanner now.
pairs = {
    "movra-scan": (f"bare, {threads} threads", False),
    "movra-scan --jobs 1": ("bare, 1 thread", False),
    "before: movra-scan": ("movra-scan", True),
    "before: movra-scan --jobs 1": ("movra-scan --jobs 1", True),
}
print("| command | median [ms] | ratio | of the medians | median of the rounds' ratios |")
print("|:---|---:|:---|---:|---:|")
for command in times:
    against, inverse = pairs.get(command, ("movra-scan", False))
    if command == against or against not in times or command.startswith("bare"):
        print(f"| {command} | {median[command] * 1000:.1f} | | | |")
        continue
    a, b = (against, command) if inverse else (command, against)
    print(f"| {command} | {median[command] * 1000:.1f} | {a} / {b} | "
          f"{median[a] / median[b]:.2f} | {paired(a, b):.2f} |")
EOF
done
