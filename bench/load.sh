#!/usr/bin/env bash
# How fast and in how much memory movra-scan reads what it is given to load: --load of a save of
# 20,000 folders at --top 100000 (about 25 MB), of a crafted save of 200 MB (a small save with
# a member of 100 million numbers that the format does not define), and of an ncdu export of
# the benchmark tree, beside a fresh scan of that tree. Times are hyperfine's medians, memory
# the median peak resident set of /usr/bin/time. Given an older build directory, each load it can
# read is also run by its movra-scan, for a before and after.
# Usage: bench/load.sh <build-dir> [<older-build-dir>]
# The trees and files go to $BENCH_DIR (default: $TMPDIR or /tmp).
set -euo pipefail

build=${1:?usage: bench/load.sh <build-dir> [<older-build-dir>]}
scan=$(realpath "$build/cli/movra-scan")
baseline=${2:+$(realpath "$2/cli/movra-scan")}
runs=${BENCH_RUNS:-10}
weighings=${BENCH_WEIGHINGS:-5}
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
require_disk
make_tree tree 1 data

folders=$base/folders20k
if ! [ -f "$folders.done" ]; then
    echo "bench: building $folders" >&2
    python3 - "$folders" <<'PY'
import os, sys
root = sys.argv[1]
for i in range(20000):
    d = f"{root}/d{i // 200:03d}/sub{i:05d}"
    os.makedirs(d, exist_ok=True)
    with open(f"{d}/f{i}.t{i % 500}", "wb") as f:
        f.write(b"x" * (i % 5000 + 1))
PY
    touch "$folders.done"
fi
save=$base/folders20k.json
crafted=$base/crafted200m.json
export=$base/tree-ncdu.json
"$scan" --top 100000 --save "$save" "$folders" >/dev/null
"$scan" --save "$base/small.json" "$here" >/dev/null
python3 - "$base/small.json" "$crafted" <<'PY'
import sys
text = open(sys.argv[1]).read()
at = text.index('"time"')
with open(sys.argv[2], "w") as out:
    out.write(text[:at] + '"padding": [')
    for _ in range(100):
        out.write("0," * 1000000)
    out.write('0], ' + text[at:])
PY
ncdu -0 -x -o "$export" "$base/tree"

names=(save-25mb crafted-200mb ncdu-export fresh-scan)
commands=("--load $save" "--load $crafted" "--load $export" "$base/tree")
printf '| load | size [MB] | median [s] | peak memory [MB] |%s\n' \
    "${baseline:+ before: median [s] | before: peak [MB] |}"
printf '|:---|---:|---:|---:|%s\n' "${baseline:+---:|---:|}"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for i in "${!names[@]}"; do
    read -r -a arguments <<<"${commands[$i]}"
    file=${arguments[-1]}
    size=-
    if [ -f "$file" ]; then
        size=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1e6 }')
    fi
    row="| ${names[$i]} | $size"
    for binary in "$scan" ${baseline:+"$baseline"}; do
        hyperfine --warmup 1 --runs "$runs" --export-json "$out/t.json" \
            "$binary ${commands[$i]} > /dev/null" >/dev/null 2>&1
        median=$(python3 -c 'import json,sys; print("%.3f" % json.load(open(sys.argv[1]))["results"][0]["median"])' "$out/t.json")
        peak=$(median_rss "$binary" "${arguments[@]}")
        row+=" | $median | $(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')"
        # A baseline before this reader takes gigabytes for the crafted file and cannot read an
        # export: both are weighed only by the new.
        if [ -n "$baseline" ] && { [ "${names[$i]}" = crafted-200mb ] || [ "${names[$i]}" = ncdu-export ]; }; then
            row+=" | - | -"
            break
        fi
    done
    echo "$row |"
done

# The export's figures against the walk's: files, bytes and every row.
python3 - <("$scan" --json --load "$export") <("$scan" --json "$base/tree") <<'PY'
import json, sys
a, b = (json.load(open(p)) for p in sys.argv[1:3])
rows = lambda d: [(r["cluster_size"], r["clusters"], r["slack"]) for r in d["rows"]]
same = a["files"] == b["files"] and a["total_bytes"] == b["total_bytes"] and rows(a) == rows(b)
print(f"\nncdu export against the walk: {a['files']} and {b['files']} files, "
      f"{'the same' if same else 'DIFFERENT'} bytes and rows")
PY
