/*
 * Counts, for each of a list of cluster sizes, the clusters and slack that files take; separate
 * tallies can then be added up.
 */
#include "rowtally.h"

namespace movra {

RowTally::RowTally(const std::vector<int32_t> &clusterSizes)
{
    rows_.reserve(clusterSizes.size());
    for (const int32_t size : clusterSizes)
        rows_.push_back({size, 0, 0});
}

void RowTally::AddFile(int64_t size)
{
    for (ClusterRow &row : rows_) {
        const ClusterShare share = ShareOf(size, row.ClusterSize);
        row.Clusters += share.Clusters;
        row.Slack += share.Slack;
    }
}

void RowTally::Merge(const RowTally &other)
{
    // Rows pair up by position, so both tallies need the same list of sizes.
    for (size_t i = 0; i < rows_.size() && i < other.rows_.size(); ++i) {
        rows_[i].Clusters += other.rows_[i].Clusters;
        rows_[i].Slack += other.rows_[i].Slack;
    }
}

} // namespace movra
