#!/usr/bin/env bash
# How fast movra-scan reads a file list: --from-list on a list of 10 million records, as records
# a second (from the median of hyperfine's runs) on all cores, on 4 threads and on 1; with the
# tables of where the slack is; with --save (the tables at all seven cluster sizes); and on the
# same list with device, inode and link columns (%D %i %n), where every file has one link. The
# peak resident memory of each (median of several runs of /usr/bin/time).
# Usage: bench/fromlist.sh <build-dir>
# The lists go to $BENCH_DIR (default: $TMPDIR or /tmp).
set -euo pipefail

build=${1:?usage: bench/fromlist.sh <build-dir>}
scan=$(realpath "$build/cli/movra-scan")
runs=${BENCH_RUNS:-10}
weighings=${BENCH_WEIGHINGS:-5}
records=10000000
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"

# 20,000 folders of 500 files, 4 types, sizes below 9 MB; the same list with inode columns.
list=$base/list10m.txt
inodes=$base/list10m-inodes.txt
if ! [ -f "$base/list10m.done" ]; then
    echo "bench: writing $list and $inodes" >&2
    python3 - "$list" "$inodes" "$records" <<'PY'
import sys
plain, withInodes, records = open(sys.argv[1], "w"), open(sys.argv[2], "w"), int(sys.argv[3])
types = ("dat", "h5", "log", "nc")
a, b = [], []
for n in range(records):
    d, f = divmod(n, 500)
    size = (d * 7919 + f * 104729) % 9000000
    path = f"/lustre/project{d % 50:02d}/run{d:05d}/output/part-{f:04d}.{types[f % 4]}"
    a.append(f"{size} {path}\n")
    b.append(f"{size} 64769 {n + 1000} 1 {path}\n")
    if len(a) == 100000:
        plain.write("".join(a)); withInodes.write("".join(b)); a, b = [], []
plain.write("".join(a)); withInodes.write("".join(b))
PY
    touch "$base/list10m.done"
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
names=(all-cores jobs-4 jobs-1 tables save inodes)
commands=(
    "$scan --from-list $list"
    "$scan --from-list $list --jobs 4"
    "$scan --from-list $list --jobs 1"
    "$scan --from-list $list --top 20 --subtrees --by-type --by-size"
    "$scan --from-list $list --save $out/saved.json"
    "$scan --from-list $inodes --list-format '%s %D %i %n %p'"
)
args=()
for i in "${!names[@]}"; do
    args+=(--command-name "${names[$i]}" "${commands[$i]} > /dev/null")
done
hyperfine --warmup 1 --runs "$runs" --export-json "$out/times.json" "${args[@]}" >&2

echo "| run | median [s] | records a second | peak memory [MB] |"
echo "|:---|---:|---:|---:|"
for i in "${!names[@]}"; do
    median_s=$(python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['results'][$i]; print(r['median'])" "$out/times.json")
    memory=$(for _ in $(seq "$weighings"); do
        /usr/bin/time -f %M bash -c "${commands[$i]} > /dev/null" 2>&1 >/dev/null | tail -n 1
    done | median)
    awk -v n="${names[$i]}" -v s="$median_s" -v r="$records" -v m="$memory" \
        'BEGIN { printf "| %s | %.3f | %.1f million | %.0f |\n", n, s, r / s / 1e6, m / 1024 }'
done
