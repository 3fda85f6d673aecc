#pragma once

#include "cli/options.h"
#include "cli/progress.h"
#include "scan/livefigures.h"
#include "scan/scanreport.h"

#include <atomic>
#include <memory>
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
    // The tables of where the slack is that the report shows, when asked for.
    std::optional<BreakdownSettings> Breakdown;
    // The tables to gather, one per cluster size, when more is wanted than the report shows
    // (a saved scan keeps them at every row's size); empty for Breakdown alone.
    std::vector<BreakdownSettings> Tables;
    // Threads the walk may use while its threads wait on the disk (Result.Jobs while they do
    // not); as many as Result.Jobs when --jobs was given.
    int MaxWalkers = 1;
    // Where the walk keeps its figures readable while it runs, when given.
    std::shared_ptr<LiveFigures> Live;
};

// The target of --target: a format's, with a fresh volume's free space when the size is given,
// or the mounted folder's. A message for the user when the folder is no target.
std::variant<CopyDestination, std::string> ResolveDestination(const TargetOption &option);

// Resolves the options' path to the directory to walk: the mount point of the volume that holds
// it, or with Folder the path itself. A message for the user when that is impossible.
std::variant<PreparedScan, std::string> PrepareScan(const ScanOptions &options, int jobs);

// The entries the walk will meet as the volume counts them, for the estimate of the share done:
// the volume's used inodes when the scan covers all of its filesystem (also when the path given
// is its mount point), 0 when it covers less or the volume could not be queried.
int64_t ExpectedInodes(const ScanResult &result);

// The figures the walk has counted so far, marked partial, for a walk that does not end: header
// is the prepared scan's Result, clusterSizes its ClusterSizes. No tables of where the slack is,
// and no list of failures (only their counts).
ScanResult PartialScanResult(
    ScanResult header, const std::vector<int32_t> &clusterSizes, const LiveFigures &live);

// Walks the prepared tree (on prepared.Result.Jobs threads) until done or cancelled and fills in
// the figures. board, if given, has a slot per thread.
ScanResult RunScan(PreparedScan prepared, const std::atomic<bool> &cancel, ProgressBoard *board);

} // namespace movra
