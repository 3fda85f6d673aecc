/*
 * Keeps running totals of clusters and slack, one row per cluster size, and measures an added file
 * anew against the size of each row.
 */
#include "scan/rowtally.h"

namespace movra {

RowTally::RowTally(const std::vector<int32_t> &clusterSizes)
{
    m_rows.reserve(clusterSizes.size());
    for (const int32_t size : clusterSizes)
        m_rows.push_back({size, 0, 0});
}

void RowTally::AddFile(int64_t size)
{
    for (ClusterRow &row : m_rows) {
        const ClusterShare share = ShareOf(size, row.ClusterSize);
        row.Clusters += share.Clusters;
        row.Slack += share.Slack;
    }
}

void RowTally::Merge(const RowTally &other)
{
    // Rows pair by position, so both tallies must list their sizes in the same order.
    for (size_t i = 0; i < m_rows.size() && i < other.m_rows.size(); ++i) {
        m_rows[i].Clusters += other.m_rows[i].Clusters;
        m_rows[i].Slack += other.m_rows[i].Slack;
    }
}

} // namespace movra
