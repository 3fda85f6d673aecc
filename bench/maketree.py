#!/usr/bin/env python3
"""Builds the benchmark tree, the same one on every run.

Usage: maketree.py ROOT SCALE data|sparse [TOPS]
       maketree.py ROOT SNAPSHOTS links
       maketree.py ROOT LEVELS chains CHAINS FILES
       maketree.py ROOT FILES flat
       maketree.py ROOT FILES spread TOPS MIDS LEAVES

SCALE 1 gives 16 x 16 x 40 leaf directories (10,512 directories in all) holding 20 entries
each: empty files, small and middle-sized files with data, sparse files, hard links to files
of other directories, and a symbolic link per directory (to a file, or every tenth to a
directory). With "sparse" every file is sized without data, for trees meant only to weigh the
scanner's memory. TOPS sets the number of top directories (16 x SCALE by default), for trees
of other sizes. Writes ROOT.manifest with the counts that the system call floor needs.

"links" builds a backup volume in miniature: one snapshot of 100,000 files (100 directories of
1,000, sized without data) and SNAPSHOTS - 1 more that hard-link every file of the first.

"chains" builds CHAINS chains of LEVELS directories each ("d" inside "d", deeper than a path
may be long), with FILES small files a level. "flat" builds one folder of FILES empty files.
"spread" shares FILES small files out over TOPS x MIDS x LEAVES leaf folders.
"""

import os
import sys

VERSION = 1
MIDS, LEAVES, ENTRIES = 16, 40, 20


class Chance:
    """A 64-bit linear congruential generator: the tree must not depend on Python's."""

    def __init__(self, seed):
        self.state = seed

    def below(self, n):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return (self.state >> 33) % n


def snapshots(root, count):
    chance = Chance(20251221)
    os.makedirs(root)
    first = f"{root}/s00"
    for d in range(100):
        here = f"{first}/d{d:03}"
        os.makedirs(here)
        for f in range(1000):
            fd = os.open(f"{here}/f{f:04}", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
            os.ftruncate(fd, chance.below(64 << 10))
            os.close(fd)
    for s in range(1, count):
        for d in range(100):
            source, here = f"{first}/d{d:03}", f"{root}/s{s:02}/d{d:03}"
            os.makedirs(here)
            for f in range(1000):
                os.link(f"{source}/f{f:04}", f"{here}/f{f:04}")
    with open(root + ".manifest", "w") as manifest:
        manifest.write(f"version={VERSION} scale={count} mode=links\n")
        manifest.write(f"files={count * 100000} directories={1 + count * 101} "
                       f"inodes=100000\n")


def chains(root, levels, count, files):
    os.makedirs(root)
    for c in range(count):
        # Relative to an open descriptor: the deepest paths are longer than PATH_MAX.
        at = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
        name = f"c{c:02}"
        for level in range(levels):
            os.mkdir(name, dir_fd=at)
            below = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=at)
            os.close(at)
            at = below
            for f in range(files):
                fd = os.open(f"f{f}", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644, dir_fd=at)
                os.write(fd, b"m" * (1 + (level * 7 + f * 131) % 4096))
                os.close(fd)
            name = "d"
        os.close(at)
    with open(root + ".manifest", "w") as manifest:
        manifest.write(f"version={VERSION} scale={levels} mode=chains chains={count} "
                       f"files={files}\n")
        manifest.write(f"files={count * levels * files} directories={1 + count * levels}\n")


def flat(root, count):
    os.makedirs(root)
    at = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    for f in range(count):
        os.close(os.open(f"f{f:07}", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644, dir_fd=at))
    os.close(at)
    with open(root + ".manifest", "w") as manifest:
        manifest.write(f"version={VERSION} scale={count} mode=flat\n")
        manifest.write(f"files={count} directories=1\n")


def spread(root, count, tops, mids, leaves):
    folders = tops * mids * leaves
    chance = Chance(20251222)
    block = b"m" * 4096
    made = 0
    for leaf in range(folders):
        here = f"{root}/t{leaf // (mids * leaves):02}/m{leaf // leaves % mids:02}/l{leaf % leaves:03}"
        os.makedirs(here)
        share = count // folders + (1 if leaf < count % folders else 0)
        for f in range(share):
            with open(f"{here}/f{f:02}", "wb") as out:
                out.write(block[:chance.below(4096)])
        made += share
    with open(root + ".manifest", "w") as manifest:
        manifest.write(f"version={VERSION} scale={count} mode=spread {tops}x{mids}x{leaves}\n")
        manifest.write(f"files={made} directories={1 + tops + tops * mids + folders}\n")


def main():
    root, scale, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if mode == "links":
        snapshots(root, scale)
        return
    if mode == "chains":
        chains(root, scale, int(sys.argv[4]), int(sys.argv[5]))
        return
    if mode == "flat":
        flat(root, scale)
        return
    if mode == "spread":
        spread(root, scale, *(int(n) for n in sys.argv[4:7]))
        return
    tops = int(sys.argv[4]) if len(sys.argv) > 4 else 16 * scale
    chance = Chance(20251220)
    block = b"m" * 65536
    files = links = sparse = empty = symlinks = 0
    directories = 1
    recent = []
    os.makedirs(root)
    for top in range(tops):
        for mid in range(MIDS):
            middle = f"{root}/t{top:03}/m{mid:02}"
            os.makedirs(middle)
            directories += 2 if mid == 0 else 1
            for leaf in range(LEAVES):
                here = f"{middle}/l{leaf:02}"
                os.mkdir(here)
                directories += 1
                for entry in range(ENTRIES):
                    name = f"{here}/f{entry:03}"
                    roll = chance.below(100)
                    if roll >= 98 and recent:
                        os.link(recent[chance.below(len(recent))], name)
                        links += 1
                        files += 1
                        continue
                    if roll < 8:
                        size = 0
                        empty += 1
                    elif roll < 68:
                        size = 1 + chance.below(4096)
                    elif roll < 93:
                        size = 4097 + chance.below(28672)
                    else:
                        size = 65536 + chance.below(8 << 20)
                    fd = os.open(name, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
                    if size > 65536 or mode == "sparse":
                        os.ftruncate(fd, size)
                        sparse += size > 0
                    else:
                        os.write(fd, block[:size])
                    os.close(fd)
                    files += 1
                    recent.append(name)
                    if len(recent) > 1000:
                        recent.pop(0)
                target = ".." if leaf % 10 == 0 else "f000"
                os.symlink(target, f"{here}/link")
                symlinks += 1
    with open(root + ".manifest", "w") as manifest:
        manifest.write(f"version={VERSION} scale={scale} mode={mode}"
                       + (f" tops={tops}" if tops != 16 * scale else "") + "\n")
        manifest.write(f"files={files} directories={directories} hardlinks={links} "
                       f"sparse={sparse} empty={empty} symlinks={symlinks}\n")


if __name__ == "__main__":
    main()
