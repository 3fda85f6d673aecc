#pragma once

#include "core/allocunit.h"

#include <cstdint>
#include <optional>
#include <string>

namespace movra {

// The geometry of the volume that holds a path, in the terms of the slack arithmetic: the
// allocation unit of the filesystem as its cluster size and the number of such units.
struct VolumeGeometry
{
    // Unit.Bytes: the cluster of an ext4 bigalloc volume, the fragment size elsewhere.
    int64_t ClusterSize = 0;
    // Whole clusters of the capacity (on bigalloc statvfs counts blocks; a part of a cluster at
    // the end is left out).
    int64_t TotalClusters = 0;
    // Cluster size times total clusters.
    int64_t Capacity() const;
    // Inodes in use, where the filesystem counts them (0 where it does not, as on btrfs).
    int64_t UsedInodes = 0;
    // The unit found and how, whether slack applies, what the extents may hide.
    AllocationUnit Unit {};
};

// Asks the filesystem that holds the path (statvfs: fragment size and block count, and the
// allocation unit as QueryAllocationUnit finds it). Empty when the path cannot be queried. Only
// the path itself is looked up.
std::optional<VolumeGeometry> QueryVolume(const std::string &path);

// The volume's own row: the first of the seven rows whose cluster size equals the volume's;
// without such a row (1024-byte clusters, or anything else) the previous row is kept.
int ChooseOwnRow(int64_t clusterSize, int previousRow);

} // namespace movra
