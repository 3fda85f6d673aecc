#!/usr/bin/env bash
# What reading the files' extents costs: movra-scan of the benchmark tree with its figures on
# disk against a build without them (a baseline build directory, such as one of the commit before),
# on the tree's own disk filesystem (ext4 here) with --jobs 1 and on all cores, and on a btrfs
# image holding a copy of the same tree (root and loop devices needed; left out without them).
# Also the system calls of each (strace -c -f) and the extra ones per file.
# Usage: bench/disk.sh <build-dir> <baseline-build-dir>
# The trees go to $BENCH_DIR (default: $TMPDIR or /tmp), which must be a disk filesystem.
set -euo pipefail

build=${1:?usage: bench/disk.sh <build-dir> <baseline-build-dir>}
baseline=${2:?usage: bench/disk.sh <build-dir> <baseline-build-dir>}
scan=$(realpath "$build/cli/movra-scan")
plain=$(realpath "$baseline/cli/movra-scan")
runs=${BENCH_RUNS:-15}
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
require_disk

make_tree tree 1 data
tree=$base/tree
files=$(sed -n 2p "$base/tree.manifest" | tr ' ' '\n' | sed -n 's/^files=//p')

image=$base/btrfs.img
mnt=$base/btrfs
cleanup() {
    if mountpoint -q "$mnt" 2>/dev/null; then umount "$mnt"; fi
    rm -f "$image"
}
trap cleanup EXIT

volumes=("$fstype:$tree")
if [ "$(id -u)" = 0 ] && [ -e /dev/loop-control ] && command -v mkfs.btrfs >/dev/null; then
    rm -f "$image"
    truncate -s 4G "$image"
    mkfs.btrfs -q -f "$image" >/dev/null
    mkdir -p "$mnt"
    mount -o loop "$image" "$mnt"
    cp -a "$tree" "$mnt/tree"
    sync
    volumes+=("btrfs:$mnt/tree")
else
    echo "bench: no btrfs image (it needs root, loop devices and btrfs-progs)" >&2
fi

echo "## Times (warm, $runs runs each, medians)"
echo
echo "| volume | jobs | without extents [ms] | with extents [ms] | ratio |"
echo "|---|---|---:|---:|---:|"
for volume in "${volumes[@]}"; do
    name=${volume%%:*}
    dir=${volume#*:}
    for jobs in 1 0; do
        args=(--folder --json)
        label=default
        if [ "$jobs" = 1 ]; then
            args+=(--jobs 1)
            label=1
        fi
        hyperfine -N --warmup 3 --runs "$runs" --style none --export-json "$base/disk.json" \
            -n plain "$plain ${args[*]} $dir" -n extents "$scan ${args[*]} $dir" >/dev/null
        python3 - "$base/disk.json" "$name" "$label" <<'PY'
import json, statistics, sys
results = {r["command"]: r["times"] for r in json.load(open(sys.argv[1]))["results"]}
old, new = statistics.median(results["plain"]), statistics.median(results["extents"])
print(f"| {sys.argv[2]} | {sys.argv[3]} | {old * 1000:.1f} | {new * 1000:.1f} | {new / old:.3f} |")
PY
    done
done
echo

echo "## System calls (strace -c -f, --jobs 1), $files files"
echo
echo "| volume | without extents | with extents | extra per file |"
echo "|---|---:|---:|---:|"
calls() {
    strace -c -f -o "$base/strace.txt" "$@" >/dev/null
    awk '$NF == "total" { print $4 }' "$base/strace.txt"
}
for volume in "${volumes[@]}"; do
    name=${volume%%:*}
    dir=${volume#*:}
    old=$(calls "$plain" --folder --json --jobs 1 "$dir")
    new=$(calls "$scan" --folder --json --jobs 1 "$dir")
    echo "| $name | $old | $new | $(python3 -c "print(f'{($new - $old) / $files:.3f}')") |"
done
