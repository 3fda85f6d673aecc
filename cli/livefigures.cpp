/*
 * Keeps running totals of a walk that can be read while the walk is still going on, as for the
 * partial report of a stuck one. Each part gathers entries in a batch and adds a full batch to its
 * sums under its own lock, so a file that does not fill the batch is counted without locking. Read
 * visits the parts in turn and adds up a copy of each one's sums and its unfinished batch. Start
 * must come before AddPart, as a part's rows are fixed when it is made.
 */
#include "cli/livefigures.h"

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
    // Only one thread may count into a part: the slot is written without the lock, and the release
    // store then publishes it to the acquire load in AddTo.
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
    for (size_t i = 0; i < count; ++i) {
        const Entry &entry = m_batch[i];
        sums.Bytes += entry.Size;
        ++sums.Files;
        if (__builtin_add_overflow(
                sums.AllocatedMeasured, entry.AllocatedBytes, &sums.AllocatedMeasured))
            sums.AllocatedMeasured = INT64_MAX;
        for (size_t r = 0; r < m_sizes.size(); ++r) {
            ClusterRow &row = sums.Rows[r];
            ClusterShare share;
            // A power of two needs no division: 10000 bytes at 4096 give 10000 >> 12 = 2 whole
            // clusters and a remainder of 1808, so 3 clusters and 2288 bytes of slack. A remainder
            // of 0 adds neither.
            if (m_shifts[r] >= 0 && entry.Size >= 0) {
                const int64_t remainder = entry.Size & (int64_t(m_sizes[r]) - 1);
                share = {(entry.Size >> m_shifts[r]) + (remainder != 0 ? 1 : 0),
                    remainder != 0 ? m_sizes[r] - remainder : 0};
            } else {
                share = ShareOf(entry.Size, m_sizes[r]);
            }
            row.Clusters += share.Clusters;
            row.Slack += share.Slack;
        }
    }
}

void LiveFigures::Part::AddTo(Figures &figures) const
{
    Sums sums;
    {
        const std::lock_guard lock(m_mutex);
        sums = m_sums;
        // Folding into the copy leaves m_sums alone, so the writer's own fold of the same entries
        // later does not count them twice.
        Fold(sums, m_count.load(std::memory_order_acquire));
    }
    const size_t standard = figures.Totals.ClusterTable.size();
    for (size_t r = 0; r < sums.Rows.size(); ++r) {
        // Rows are matched by index, not by size: AddPart puts RowClusterSizes before the tally
        // sizes, and Read fills figures.Rows in the tally sizes' order.
        ClusterRow &row =
            r < standard ? figures.Totals.ClusterTable[r] : figures.Rows[r - standard];
        row.Clusters += sums.Rows[r].Clusters;
        row.Slack += sums.Rows[r].Slack;
    }
    figures.Totals.TotalBytes += sums.Bytes;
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
    // Held by pointer, so that the reference returned stays valid when m_parts grows.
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
