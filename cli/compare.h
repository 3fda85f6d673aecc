#pragma once

#include "scan/scanreport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace movra {

// What changed between two scans of the same tree or volume.
struct Comparison
{
    // The two scans' own figures, for the heading.
    const ScanResult *Old = nullptr;
    const ScanResult *New = nullptr;

    struct RowChange
    {
        int32_t ClusterSize = 0;
        // An empty side is a row the scan did not have (other --cluster-sizes).
        std::optional<ClusterRow> Old;
        std::optional<ClusterRow> New;
    };
    std::vector<RowChange> Rows;

    struct NamedChange
    {
        std::string Name;
        SlackTally Old;
        SlackTally New;
        bool InOld = false;
        bool InNew = false;
        Int128 SlackChange() const { return New.Slack - Old.Slack; }
    };
    // The cluster size of the folders and types, and whether both scans had tables at it.
    int64_t At = 0;
    bool TablesCompared = false;
    // Names that one scan's table lists and the other's, cut at its depth (or its types
    // beyond it summed apart), may hold below its last: left out, as their change is not
    // known.
    size_t FoldersLeftOut = 0;
    size_t TypesLeftOut = 0;
    // Whether each side's list of folders or of types was cut.
    bool OldFoldersCut = false;
    bool NewFoldersCut = false;
    bool OldTypesCut = false;
    bool NewTypesCut = false;
    std::vector<NamedChange> FoldersGrew;
    std::vector<NamedChange> FoldersShrank;
    std::vector<NamedChange> TypesGrew;
    std::vector<NamedChange> TypesShrank;
};

// The rows of both scans by cluster size, and of the folders (by their own files) and types of
// both scans' tables at the cluster size at, the limit whose slack grew most and the limit whose
// slack shrank most. A folder or type that one scan's table does not list counts as nothing
// there when that table lists all it has, and is left out when the table was cut.
Comparison CompareScans(const ScanResult &old, const ScanResult &now, int64_t at, size_t limit);

std::string FormatComparisonText(const Comparison &comparison, const TextStyle &style);
// One JSON document whose one member "compare" holds the changes; numbers exact.
std::string FormatComparisonJson(const Comparison &comparison);

} // namespace movra
