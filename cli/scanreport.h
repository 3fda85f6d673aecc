#pragma once

#include "breakdown.h"
#include "mounts.h"
#include "scantotals.h"
#include "volume.h"
#include "walk.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace movra {

struct FailedDirectory
{
    std::string Path;
    DirFailure Cause = DirFailure::Other;
    int Error = 0;
};

// Everything a scan found, as the scanner prints it.
struct ScanResult
{
    // The path asked about and the directory the walk started from, both canonical.
    std::string Path;
    std::string Root;
    bool Folder = false;
    std::optional<MountedVolume> Volume;
    std::optional<VolumeGeometry> Geometry;
    ScanTotals Totals;
    WalkReport Report;
    // The rows shown, in the order asked for.
    std::vector<ClusterRow> Rows;
    // Index into Rows of the volume's own cluster size, or -1.
    int OwnRow = -1;
    // Allocation the model gives at the volume's own cluster size, when that is known.
    std::optional<int64_t> ModelledAllocation;
    // Sorted by path.
    std::vector<FailedDirectory> Failures;
    int Jobs = 1;
    // Where the slack is, when asked for.
    std::optional<BreakdownResult> Breakdown;
};

// The report for a terminal, numbers grouped with the separator.
std::string FormatText(const ScanResult &result, std::string_view thousandsSeparator);
// One JSON document, ending in a newline.
std::string FormatJson(const ScanResult &result);
// One line per failed directory and a closing count, for standard error; empty when none failed.
std::string FormatFailures(const ScanResult &result);

// A number for people: the mask's groups, but "0" for zero.
std::string Grouped(int64_t value, std::string_view thousandsSeparator);

} // namespace movra
