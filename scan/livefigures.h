#pragma once

#include "core/scantotals.h"
#include "core/walk.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace movra {

// The figures of a walk as far as it has come, readable from another thread while the walk runs,
// so that an interrupt can report them when a walker is stuck in a read that never returns (a
// stopped FUSE daemon, a dead network server) and the walk's own result never comes. Each
// walking thread writes a part of its own; reading takes every part as it stands.
class LiveFigures
{
public:
    // What was counted: the seven rows and the rows of the sizes given to Start.
    struct Figures
    {
        ScanTotals Totals;
        std::vector<ClusterRow> Rows;
        int64_t AllocatedMeasured = 0;
        int64_t AccessDenied = 0;
        int64_t Vanished = 0;
        int64_t OtherFailures = 0;
        // Threads that opened a directory.
        int Walkers = 0;
    };

    // One walking thread's share. Its writer needs no lock: a file's figures go into a batch,
    // which is added up under the part's lock only when it is full or read.
    class Part
    {
    public:
        explicit Part(const std::vector<int32_t> &sizes);
        void FileCounted(int64_t size, int64_t allocatedBytes);
        void DirectoryEntered() { m_walked.store(true, std::memory_order_relaxed); }
        void DirectoryFailed(DirFailure cause);
        // Adds this part's figures to those given; any thread.
        void AddTo(Figures &figures) const;

    private:
        // Left uninitialised: a part whose thread never starts touches no memory for it.
        struct Entry
        {
            int64_t Size;
            int64_t AllocatedBytes;
        };
        struct Sums
        {
            std::vector<ClusterRow> Rows;
            Int128 Bytes = 0;
            Int128 Held = 0;
            int64_t Files = 0;
            int64_t AllocatedMeasured = 0;
        };
        static constexpr size_t BatchSize = 128;

        void Fold(Sums &sums, size_t count) const;
        // The clusters of the first count files of the batch, none of negative size, at the
        // cluster size 2^shift.
        Int128 ClustersOf(size_t count, int shift) const;

        const std::vector<int32_t> m_sizes;
        // log2 of each size that is a power of two, for a shift in place of a division; -1 else.
        std::vector<int> m_shifts;
        std::array<Entry, BatchSize> m_batch;
        // Entries of the batch written; stored with release after each entry.
        std::atomic<size_t> m_count {0};
        mutable std::mutex m_mutex;
        Sums m_sums;
        std::atomic<bool> m_walked {false};
        std::atomic<int64_t> m_accessDenied {0};
        std::atomic<int64_t> m_vanished {0};
        std::atomic<int64_t> m_otherFailures {0};
    };

    // The sizes of the rows beyond the seven that the walk tallies (those asked for, and the
    // volume's own size when no row has it). Before the first part.
    void Start(std::vector<int32_t> tallySizes);
    const std::vector<int32_t> &TallySizes() const { return m_tallySizes; }
    // A part for one more walking thread; it lives as long as this object.
    Part &AddPart();
    Figures Read() const;

private:
    std::vector<int32_t> m_tallySizes;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Part>> m_parts;
};

} // namespace movra
