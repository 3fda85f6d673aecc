#pragma once

#include "core/scantotals.h"

#include <cstdint>
#include <vector>

namespace movra {

// Clusters and slack at cluster sizes of the caller's choice, with the same arithmetic as the
// seven rows of ScanTotals.
class RowTally
{
public:
    RowTally() = default;
    // Every size must be positive.
    explicit RowTally(const std::vector<int32_t> &clusterSizes);

    void AddFile(int64_t size);
    // Adds another tally over the same sizes.
    void Merge(const RowTally &other);
    bool Empty() const { return m_rows.empty(); }
    const std::vector<ClusterRow> &Rows() const { return m_rows; }

private:
    std::vector<ClusterRow> m_rows;
};

} // namespace movra
