#pragma once

#include "core/copyformat.h"
#include "core/copygatherer.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace movra {

// A volume of a size as Debian's mkfs.fat and mkfs.exfat make it with a cluster size.
struct FreshVolume
{
    int64_t ClusterSize = 0;
    // Clusters of the data area.
    int64_t DataClusters = 0;
    // Clusters free on the fresh volume: the data area less the FAT32 root, or exFAT's bitmap,
    // up-case table and root.
    int64_t FreeClusters = 0;
    int64_t FreeBytes() const { return FreeClusters * ClusterSize; }
};

// The fresh volume of that format, size in bytes and cluster size, or nothing where the format
// cannot have that cluster size at that size (a cluster count out of the format's range, a
// volume too small for its structures).
std::optional<FreshVolume> FormatVolume(
    CopyFormat format, int64_t volumeBytes, int64_t clusterSize);

// The root of a fresh volume as mkfs.fat and mkfs.exfat write it: empty on FAT (outside the data
// area on FAT12 and FAT16, a cluster on FAT32); on exFAT a cluster with three entries.
TargetFolder FreshRoot(CopyFormat format);

// The cluster size mkfs.fat -F 12/16/32 or mkfs.exfat chooses for a volume of that size without
// being told one; 0 where it makes none of that format.
int64_t DefaultClusterSize(CopyFormat format, int64_t volumeBytes);

// One cluster size of a recommendation.
struct ClusterChoice
{
    int64_t ClusterSize = 0;
    // What the copy takes.
    int64_t Bytes = 0;
    int64_t Free = 0;
    // Free less Bytes, negative when the copy does not fit.
    int64_t Left = 0;
    int64_t Slack = 0;
    bool Fits = false;
    // The cluster size the mkfs tool chooses for this size.
    bool Default = false;
    // The one that leaves the most room; the smaller of equals.
    bool Best = false;
};

// Every cluster size the format allows at the size, ascending; empty when there is none.
std::vector<ClusterChoice> RecommendClusters(
    const CopyFigures &figures, CopyFormat format, int64_t volumeBytes);

} // namespace movra
