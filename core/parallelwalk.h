#pragma once

#include "walk.h"

#include <span>
#include <string>

namespace movra {

// Walks the tree below root as WalkTree does, on one thread per observer: each observer's
// hooks run on a thread of their own. A file with several links counts once, on the worker that
// meets it first, which fires its hooks. The totals and the report equal WalkTree's over the
// same tree; the order of the hooks does not. observers must not be empty.
WalkReport WalkTreeParallel(const std::string &root, ScanTotals &totals,
    std::span<WalkObserver *const> observers, const std::atomic<bool> &cancel);

} // namespace movra
