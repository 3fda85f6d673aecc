#pragma once

#include "core/fatcopy.h"

#include <cstdint>
#include <optional>
#include <string>

namespace movra {

// --target: where a copy of the tree would go.
struct TargetOption
{
    // A folder of a mounted volume; empty for a format and a cluster size.
    std::string Folder;
    CopyFormat Format = CopyFormat::ExFat;
    int64_t ClusterSize = 0;
    // The size of a freshly made volume, when given.
    std::optional<int64_t> VolumeBytes;
};

// --recommend: the format and size of a volume to be made.
struct RecommendOption
{
    CopyFormat Format = CopyFormat::ExFat;
    int64_t VolumeBytes = 0;
};

// The tables of where the slack is that a report shows.
struct TableOptions
{
    // The folders (0: none), whole subtrees too, file types, size bands, all at the cluster
    // size At (empty: the volume's own).
    int Top = 0;
    bool Subtrees = false;
    bool ByType = false;
    bool BySize = false;
    std::optional<int32_t> At;
};

// A size as the options write it: "128K", "64G", or whole bytes where no unit divides it.
std::string SizeText(int64_t bytes);

} // namespace movra
