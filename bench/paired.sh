#!/usr/bin/env bash
# Paired, interleaved runs of two commands: A and B are started in turn (A B A B ...) after a
# warm-up of each, every run a whole process, and the ratio A/B is taken pair by pair, so that a
# machine whose speed drifts while it runs (other builds beside it) moves both commands of a pair
# alike. Prints the median, least and most wall time of each, its processor time and peak memory
# (the kernel's accounting of the finished process; the peak through GNU time where it is
# installed), and the medians of the pairs' ratios.
# Usage: bench/paired.sh [-n PAIRS] [-w WARMUP] 'COMMAND A' 'COMMAND B'
# Each command is split into words as a shell splits them and started without a shell (one that
# needs a pipe or a redirection is written as sh -c '...'); what it prints is thrown away.
set -euo pipefail

pairs=15
warmup=1
while getopts n:w: option; do
    case $option in
    n) pairs=$OPTARG ;;
    w) warmup=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -ne 2 ]; then
    echo "usage: bench/paired.sh [-n PAIRS] [-w WARMUP] 'COMMAND A' 'COMMAND B'" >&2
    exit 2
fi

exec python3 - "$pairs" "$warmup" "$1" "$2" <<'PY'
import atexit, os, shlex, statistics, subprocess, sys, tempfile, time

pairs, warmup = int(sys.argv[1]), int(sys.argv[2])
commands = {"A": shlex.split(sys.argv[3]), "B": shlex.split(sys.argv[4])}


# The peak of a process started from this one would count this one's memory too (the kernel
# keeps the high-water mark across exec): GNU time, small, starts the command and tells its peak.
peakfile = tempfile.NamedTemporaryFile(prefix="paired-", delete=False).name
atexit.register(os.unlink, peakfile)
gnutime = ["/usr/bin/time", "-f", "%M", "-o", peakfile] if os.access("/usr/bin/time", os.X_OK) else []


def run(words):
    start = time.perf_counter()
    child = subprocess.Popen(gnutime + words, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        print(f"paired.sh: {shlex.join(words)} exited with {code}", file=sys.stderr)
    peak = usage.ru_maxrss
    if gnutime:
        with open(peakfile) as told:
            lines = told.read().split()
            peak = int(lines[-1]) if lines and lines[-1].isdigit() else peak
    return wall, usage.ru_utime + usage.ru_stime, peak


for _ in range(warmup):
    for words in commands.values():
        run(words)
runs = {"A": [], "B": []}
for _ in range(pairs):
    for label, words in commands.items():
        runs[label].append(run(words))

for label, words in commands.items():
    walls = [r[0] for r in runs[label]]
    print(f"{label}: {shlex.join(words)}")
    print(f"   wall s    median {statistics.median(walls):.4f}  least {min(walls):.4f}"
          f"  most {max(walls):.4f}")
    print(f"   cpu s     median {statistics.median(r[1] for r in runs[label]):.4f}")
    print(f"   peak KiB  median {statistics.median(r[2] for r in runs[label]):.0f}")
for name, index in (("wall", 0), ("cpu", 1), ("peak", 2)):
    ratios = [a[index] / b[index] for a, b in zip(runs["A"], runs["B"]) if b[index] > 0]
    if ratios:
        print(f"A/B {name}, median of {len(ratios)} pairs: {statistics.median(ratios):.3f}")
PY
