#pragma once

#include "core/walk.h"

#include <span>
#include <string>

namespace movra {

// Walks the tree below root as WalkTree does, on up to one thread per observer, the calling
// thread among them: each observer's hooks run on a thread of their own. A thread is started only
// when the walk has a directory to give it, so a small tree is walked by few threads (an empty
// one by the calling thread alone); a thread that cannot be started is done without, and
// report.Walkers says how many walked. A file with several links is counted once, by the thread
// that met it first, with that thread's observer. The totals and the report equal WalkTree's
// over the same tree; the order of the hooks does not. If a hook or the walk throws (as
// std::bad_alloc), the other threads stop and the first exception is thrown again here.
// observers must not be empty.
WalkReport WalkTreeParallel(const std::string &root, ScanTotals &totals,
    std::span<WalkObserver *const> observers, const std::atomic<bool> &cancel);

// The same with busyWalkers threads at most while they keep the processors busy: threads beyond
// them, up to one per observer, start only while the walkers wait on the disk, so that a cold
// cache has more reads in flight and a warm one no more threads than processors.
WalkReport WalkTreeParallel(const std::string &root, ScanTotals &totals,
    std::span<WalkObserver *const> observers, const std::atomic<bool> &cancel, int busyWalkers);

} // namespace movra
