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

# The median of the numbers on standard input, one a line.
median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
