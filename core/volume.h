#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace movra {

// The geometry of the volume that holds a path, in the terms of the slack arithmetic: the
// allocation unit of the filesystem as its cluster size and the number of such units.
struct VolumeGeometry
{
    int64_t ClusterSize = 0;
    int64_t TotalClusters = 0;
    // Cluster size times total clusters.
    int64_t Capacity() const;
    // Inodes in use, where the filesystem counts them (0 where it does not, as on btrfs).
    int64_t UsedInodes = 0;
};

// Asks the filesystem that holds the path (statvfs: fragment size and block count). Empty when
// the path cannot be queried. Only the path itself is looked up.
std::optional<VolumeGeometry> QueryVolume(const std::string &path);

// The volume's own row: the first of the seven rows whose cluster size equals the volume's;
// without such a row (1024-byte clusters, or anything else) the previous row is kept.
int ChooseOwnRow(int64_t clusterSize, int previousRow);

} // namespace movra
