#include "scan/livefigures.h"

#include <algorithm>
#include <bit>

namespace movra {

LiveFigures::Part::Part(const std::vector<int32_t> &sizes)
    : m_sizes(sizes)
{
    for (const int32_t size : m_sizes) {
        m_shifts.push_back(size > 0 && std::has_single_bit(static_cast<uint32_t>(size))
                ? std::countr_zero(static_cast<uint32_t>(size))
                : -1);
        m_sums.Rows.push_back({size, 0, 0});
    }
}

void LiveFigures::Part::FileCounted(int64_t size, int64_t allocatedBytes)
{
    const size_t count = m_count.load(std::memory_order_relaxed);
    m_batch[count] = {size, allocatedBytes};
    if (count + 1 < BatchSize) {
        m_count.store(count + 1, std::memory_order_release);
        return;
    }
    // A reader holds the lock while it reads the entries below the count it saw: the batch is
    // added up and emptied only between reads.
    const std::lock_guard lock(m_mutex);
    Fold(m_sums, BatchSize);
    m_count.store(0, std::memory_order_relaxed);
}

void LiveFigures::Part::DirectoryFailed(DirFailure cause)
{
    std::atomic<int64_t> &counter = cause == DirFailure::AccessDenied ? m_accessDenied
        : cause == DirFailure::Vanished                               ? m_vanished
                                                                      : m_otherFailures;
    counter.fetch_add(1, std::memory_order_relaxed);
}

void LiveFigures::Part::Fold(Sums &sums, size_t count) const
{
    Int128 bytes = 0;
    Int128 held = 0;
    int64_t allocated = sums.AllocatedMeasured;
    bool negative = false;
    for (size_t i = 0; i < count; ++i) {
        const Entry &entry = m_batch[i];
        bytes += entry.Size;
        held += std::max<int64_t>(0, std::min(entry.Size, entry.AllocatedBytes));
        negative |= entry.Size < 0;
        if (__builtin_add_overflow(allocated, entry.AllocatedBytes, &allocated))
            allocated = INT64_MAX;
    }
    sums.AllocatedMeasured = allocated;
    sums.Bytes += bytes;
    sums.Held += held;
    sums.Files += static_cast<int64_t>(count);
    for (size_t r = 0; r < m_sizes.size(); ++r) {
        ClusterRow &row = sums.Rows[r];
        if (m_shifts[r] < 0 || negative) {
            for (size_t i = 0; i < count; ++i) {
                const ClusterShare share = ShareOf(m_batch[i].Size, m_sizes[r]);
                row.Clusters += share.Clusters;
                row.Slack += share.Slack;
            }
            continue;
        }
        // Where no size is negative a file's slack is its clusters' bytes less its own, and the
        // batch's is its clusters' bytes less its bytes: a row costs a shift and an add a file.
        const Int128 clusters = ClustersOf(count, m_shifts[r]);
        row.Clusters += clusters;
        row.Slack += clusters * m_sizes[r] - bytes;
    }
}

Int128 LiveFigures::Part::ClustersOf(size_t count, int shift) const
{
    const uint64_t mask = (uint64_t(1) << shift) - 1;
    // A file of below 2^63 bytes takes at most 2^(63 - shift) clusters and a batch of 128 at
    // most 2^(70 - shift): within 63 bits from a shift of 8 (clusters of 256 bytes) on, as at
    // every size of the seven rows.
    static_assert(BatchSize <= 128);
    if (shift >= 8) {
        uint64_t sum = 0;
        for (size_t i = 0; i < count; ++i)
            sum += (static_cast<uint64_t>(m_batch[i].Size) + mask) >> shift;
        return static_cast<int64_t>(sum);
    }
    Int128 sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += static_cast<int64_t>((static_cast<uint64_t>(m_batch[i].Size) + mask) >> shift);
    return sum;
}

void LiveFigures::Part::AddTo(Figures &figures) const
{
    Sums sums;
    {
        const std::lock_guard lock(m_mutex);
        sums = m_sums;
        Fold(sums, m_count.load(std::memory_order_acquire));
    }
    const size_t standard = figures.Totals.ClusterTable.size();
    for (size_t r = 0; r < sums.Rows.size(); ++r) {
        ClusterRow &row =
            r < standard ? figures.Totals.ClusterTable[r] : figures.Rows[r - standard];
        row.Clusters += sums.Rows[r].Clusters;
        row.Slack += sums.Rows[r].Slack;
    }
    figures.Totals.TotalBytes += sums.Bytes;
    figures.Totals.HeldBytes += sums.Held;
    figures.Totals.FileCount += sums.Files;
    if (__builtin_add_overflow(
            figures.AllocatedMeasured, sums.AllocatedMeasured, &figures.AllocatedMeasured))
        figures.AllocatedMeasured = INT64_MAX;
    figures.AccessDenied += m_accessDenied.load(std::memory_order_relaxed);
    figures.Vanished += m_vanished.load(std::memory_order_relaxed);
    figures.OtherFailures += m_otherFailures.load(std::memory_order_relaxed);
    figures.Walkers += m_walked.load(std::memory_order_relaxed) ? 1 : 0;
}

void LiveFigures::Start(std::vector<int32_t> tallySizes)
{
    const std::lock_guard lock(m_mutex);
    m_tallySizes = std::move(tallySizes);
}

LiveFigures::Part &LiveFigures::AddPart()
{
    std::vector<int32_t> sizes(RowClusterSizes.begin(), RowClusterSizes.end());
    const std::lock_guard lock(m_mutex);
    sizes.insert(sizes.end(), m_tallySizes.begin(), m_tallySizes.end());
    m_parts.push_back(std::make_unique<Part>(sizes));
    return *m_parts.back();
}

LiveFigures::Figures LiveFigures::Read() const
{
    Figures figures;
    const std::lock_guard lock(m_mutex);
    for (const int32_t size : m_tallySizes)
        figures.Rows.push_back({size, 0, 0});
    for (const auto &part : m_parts)
        part->AddTo(figures);
    return figures;
}

} // namespace movra
