#pragma once

#include "core/breakdown.h"
#include "core/fatcopy.h"
#include "core/mounts.h"
#include "core/numberformat.h"
#include "core/scantotals.h"
#include "core/volume.h"
#include "core/walk.h"
#include "scan/scanoptions.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace movra {

class JsonWriter;

struct FailedDirectory
{
    std::string Path;
    DirFailure Cause = DirFailure::Other;
    int Error = 0;
};

// A copy's target as the options and its mount gave it.
struct CopyDestination
{
    CopyTarget Target;
    // The folder of a mounted target; empty for one given by format.
    std::string Folder;
    // The size of a fresh volume, when given.
    std::optional<int64_t> VolumeBytes;
};

// Everything a scan found, as the scanner prints it.
struct ScanResult
{
    // The path asked about and the directory the walk started from, both canonical.
    std::string Path;
    std::string Root;
    bool Folder = false;
    // The path is a regular file, counted alone (Folder is true too).
    bool File = false;
    // Empty where the mount table has no entry for it (a plain chroot, no /proc): a volume scan
    // then starts from the top of the path's filesystem as far as it is seen.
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
    // The tables gathered, one per cluster size (for a saved scan, at every row's size); the
    // report's Breakdown is taken from one of them.
    std::vector<BreakdownResult> Tables;
    // When the scan began, in UTC as 2026-12-20T15:49:52Z, and the host it ran on.
    std::string Time;
    std::string Host;
    // A count of a file list rather than a walk: the list, and what its records held.
    struct ListSource
    {
        std::string Name;
        int64_t Records = 0;
        int64_t NotFiles = 0;
        int64_t ExtraLinks = 0;
        int64_t BadRecords = 0;
        // The list had device and inode columns, so a file of several links counted once.
        bool LinksToldApart = false;
        // The list had a %b column, so the allocation the filesystem measured is known.
        bool BlocksKnown = false;
        // The list is an export of ncdu or gdu.
        bool Export = false;
    };
    std::optional<ListSource> List;
    // The saved scan this was read from; empty for a scan that just ran.
    std::string SavedIn;
    // A random identity given when the scan began, 32 hex digits; empty in a save made before
    // saves had one.
    std::string Id;
    // A merge: the identities of every scan merged into it, merges flattened.
    std::vector<std::string> MergedIds;
    // A merge of saved scans: each as host:root, in the order given.
    std::vector<std::string> MergedFrom;
    // A merge of volumes of different cluster sizes: their capacities summed (no Geometry).
    std::optional<Int128> SummedCapacity;
    // With --target, where to and what a copy of the tree takes there.
    std::optional<CopyDestination> Destination;
    std::optional<CopyAnswer> Copy;
    // With --recommend, the volume and its cluster sizes.
    std::optional<RecommendOption> Recommend;
    std::vector<ClusterChoice> Recommendation;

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
// One JSON document, ending in a newline; its numbers are exact at any size. With spill, the
// document is handed out in pieces as it is written (see JsonWriter) and what is returned is
// its end.
std::string FormatJson(
    const ScanResult &result, const std::function<void(std::string &)> &spill = {});
// The list's members as an object, for the report and the saved scan alike.
void WriteListSource(JsonWriter &json, const ScanResult::ListSource &list);
// One line per failed directory and a closing count, for standard error; empty when none failed.
std::string FormatFailures(const ScanResult &result);

// Sets the scan's time to now and its host to this machine's name.
void StampScan(ScanResult &result);

// A number for people: the mask's groups, but "0" for zero.
std::string Grouped(Int128 value, std::string_view thousandsSeparator);

} // namespace movra
