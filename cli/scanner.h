#pragma once

#include "cli/options.h"
#include "cli/progress.h"
#include "cli/scanreport.h"

#include <atomic>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace movra {

// A scan whose path has been resolved and whose volume has been queried, ready to walk.
struct PreparedScan
{
    ScanResult Result;
    // Rows asked for on the command line; empty for the seven standard rows.
    std::vector<int32_t> ClusterSizes;
    // The tables of where the slack is, when asked for.
    std::optional<BreakdownSettings> Breakdown;
    // Threads the walk may use while its threads wait on the disk (Result.Jobs while they do
    // not); as many as Result.Jobs when --jobs was given.
    int MaxWalkers = 1;
};

// Resolves the options' path to the directory to walk: the mount point of the volume that holds
// it, or with Folder the path itself. A message for the user when that is impossible.
std::variant<PreparedScan, std::string> PrepareScan(const ScanOptions &options, int jobs);

// The entries the walk will meet as the volume counts them, for the estimate of the share done:
// the volume's used inodes when the scan covers all of its filesystem (also when the path given
// is its mount point), 0 when it covers less or the volume could not be queried.
int64_t ExpectedInodes(const ScanResult &result);

// Walks the prepared tree (on prepared.Result.Jobs threads) until done or cancelled and fills in
// the figures. board, if given, has a slot per thread.
ScanResult RunScan(PreparedScan prepared, const std::atomic<bool> &cancel, ProgressBoard *board);

} // namespace movra
