#pragma once

#include "core/breakdown.h"
#include "core/mounts.h"
#include "core/numberformat.h"
#include "core/scantotals.h"
#include "core/volume.h"
#include "core/walk.h"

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
    // The rows shown, ascending: those asked for, and the volume's own size when it is not among
    // them.
    std::vector<ClusterRow> Rows;
    // Index into Rows of the volume's own cluster size, or -1.
    int OwnRow = -1;
    // Allocation the model gives at the volume's own cluster size, when that is known.
    std::optional<Int128> ModelledAllocation;
    // Sorted by path.
    std::vector<FailedDirectory> Failures;
    int Jobs = 1;
    // Where the slack is, when asked for.
    std::optional<BreakdownResult> Breakdown;

    // True for a scan of a volume from a mount that shows all of its filesystem; false for a
    // folder and for a mount of a subtree (a bind mount of a subdirectory, a subvolume).
    bool WholeVolume() const;
    // Cluster size times clusters, exact; empty when the volume could not be queried or gave
    // figures that make no sense.
    std::optional<Int128> Capacity() const;
    // The failure of the scan's own root, when the walk could not read it at all.
    const FailedDirectory *RootFailure() const;
};

// How the text report writes its numbers.
struct TextStyle
{
    NumberSeparators Separators;
    // Byte figures in powers of 1024 with one decimal, as du -h; counts stay exact.
    bool HumanReadable = false;
};

// The report for a terminal, numbers written in the style.
std::string FormatText(const ScanResult &result, const TextStyle &style);
// One JSON document, ending in a newline; its numbers are exact at any size.
std::string FormatJson(const ScanResult &result);
// One line per failed directory and a closing count, for standard error; empty when none failed.
std::string FormatFailures(const ScanResult &result);

// A number for people: the mask's groups, but "0" for zero.
std::string Grouped(Int128 value, std::string_view thousandsSeparator);

} // namespace movra
