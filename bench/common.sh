# shellcheck shell=bash
# Sourced by the benchmark scripts: where the trees go, and how they are made and measured.
# The trees go to $BENCH_DIR (default: $TMPDIR or /tmp)/movra-bench.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
base=${BENCH_DIR:-${TMPDIR:-/tmp}}/movra-bench
mkdir -p "$base"

# Stops unless the trees lie on a disk filesystem: the figures are for a disk with its cache.
# Leaves the filesystem's type in $fstype.
require_disk() {
    fstype=$(df --output=fstype "$base" | tail -n 1 | tr -d ' ')
    case $fstype in
    tmpfs | ramfs | overlay)
        echo "bench: $base is on $fstype; set BENCH_DIR to a directory on a disk filesystem" >&2
        exit 1
        ;;
    esac
}

# Builds $base/NAME with maketree.py SCALE MODE [TOPS] unless the same tree is there already.
make_tree() {
    local dir=$base/$1 scale=$2 mode=$3 tops=${4:-}
    local header="version=1 scale=$scale mode=$mode${tops:+ tops=$tops}"
    if [ -f "$dir.manifest" ] && head -n 1 "$dir.manifest" | grep -qx "$header"; then
        return
    fi
    rm -rf "$dir" "$dir.manifest"
    echo "bench: building $dir (scale $scale, $mode${tops:+, $tops top directories})" >&2
    python3 "$here/maketree.py" "$dir" "$scale" "$mode" ${tops:+"$tops"}
}

# Builds $base/NAME with maketree.py ARGS... unless the same tree is there already.
make_shape() {
    local name=$1
    shift
    local header="shape $*"
    if [ -f "$base/$name.shape" ] && grep -qx "$header" "$base/$name.shape"; then
        return
    fi
    rm -rf "${base:?}/$name" "$base/$name.manifest" "$base/$name.shape"
    echo "bench: building $base/$name ($*)" >&2
    python3 "$here/maketree.py" "$base/$name" "$@"
    echo "$header" >"$base/$name.shape"
}

# The median of the numbers on standard input, one a line.
median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# The peak resident memory (KiB) of a command, the median of $weighings runs; a failing exit status
# is no failure here (--target exits with 3 where something cannot be copied).
median_rss() {
    for _ in $(seq "$weighings"); do
        (/usr/bin/time -f %M "$@" 2>&1 >/dev/null || true) | tail -n 1
    done | median
}

# From hyperfine's JSON files of several rounds, each timing "plain, W" and "KIND, W" for the walks
# W parallel and --jobs 1: a Markdown table of the medians and of KIND's time against plain, both
# between the pooled medians and as the median of the rounds' ratios.
# Usage: paired_table KIND FILE...
paired_table() {
    python3 - "$@" <<'PY'
import json, statistics, sys
kind, paths = sys.argv[1], sys.argv[2:]
times, ratios = {}, {}
for path in paths:
    medians = {}
    for result in json.load(open(path))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
        medians[result["command"]] = result["median"]
    for walk in ("parallel", "--jobs 1"):
        ratios.setdefault(walk, []).append(medians[f"{kind}, {walk}"] / medians[f"plain, {walk}"])
print(f"| command | median [ms] | min [ms] | {kind} / plain, medians | {kind} / plain, by round |")
print("|:---|---:|---:|---:|---:|")
for walk in ("parallel", "--jobs 1"):
    plain = statistics.median(times[f"plain, {walk}"])
    for name in ("plain", kind):
        runs = times[f"{name}, {walk}"]
        median = statistics.median(runs)
        pooled = f"{median / plain:.3f}" if name == kind else ""
        paired = f"{statistics.median(ratios[walk]):.3f}" if name == kind else ""
        print(f"| {name}, {walk} | {median * 1000:.1f} | {min(runs) * 1000:.1f} | {pooled} | {paired} |")
PY
}
