/*
 * Turns what statvfs reports for a path into a cluster size, cluster count and used inodes, and
 * matches a cluster size to a row.
 */
#include "core/volume.h"

#include "core/scantotals.h"

#include <sys/statvfs.h>

namespace movra {

int64_t VolumeGeometry::Capacity() const
{
    return ClusterSize * TotalClusters;
}

std::optional<VolumeGeometry> QueryVolume(const std::string &path)
{
    struct statvfs info = {};
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    VolumeGeometry geometry;
    const auto fragment = static_cast<int64_t>(info.f_frsize);
    geometry.Unit = QueryAllocationUnit(path, fragment);
    geometry.ClusterSize = geometry.Unit.Bytes > 0 ? geometry.Unit.Bytes : fragment;
    geometry.TotalClusters = static_cast<int64_t>(info.f_blocks);
    // f_blocks counts fragments: 1,000,003 of 4096 bytes with a unit of 65536 give 62,500
    // clusters. The 128-bit product cannot overflow.
    if (geometry.ClusterSize != fragment && geometry.ClusterSize > 0)
        geometry.TotalClusters = static_cast<int64_t>(
            static_cast<__int128>(info.f_blocks) * fragment / geometry.ClusterSize);
    // Both counts are unsigned, so a free count above the total would wrap; UsedInodes then stays
    // 0.
    if (info.f_files >= info.f_ffree)
        geometry.UsedInodes = static_cast<int64_t>(info.f_files - info.f_ffree);
    return geometry;
}

int ChooseOwnRow(int64_t clusterSize, int previousRow)
{
    for (int row = 0; row < RowCount; ++row) {
        if (RowClusterSizes[row] == clusterSize)
            return row;
    }
    return previousRow;
}

} // namespace movra
