#include "scan/livefigures.h"
#include "scan/rowtally.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace movra {
namespace {

// Parts written by their threads and read by another while they write: every read is a state
// the walk passed through (file counts only grow, the rows agree with the counts), and the last
// read equals the totals of the same files counted the plain way, over several batches and for
// sizes that are powers of two and that are not.
TEST(LiveFiguresTest, ReadsWhileTheWalkWritesAndEndsExact)
{
    LiveFigures live;
    live.Start({3, 131072});
    constexpr int Files = 5000;
    const auto sizeOf = [](int part, int i) { return int64_t(i) * 977 + part; };
    std::vector<LiveFigures::Part *> parts {&live.AddPart(), &live.AddPart()};
    std::atomic<int> done {0};
    std::vector<std::thread> writers;
    for (int p = 0; p < 2; ++p) {
        writers.emplace_back([&, p] {
            parts[p]->DirectoryEntered();
            for (int i = 0; i < Files; ++i)
                parts[p]->FileCounted(sizeOf(p, i), 4096);
            parts[p]->DirectoryFailed(p == 0 ? DirFailure::AccessDenied : DirFailure::Vanished);
            ++done;
        });
    }
    int64_t seen = 0;
    while (done.load() < 2) {
        const LiveFigures::Figures figures = live.Read();
        EXPECT_GE(figures.Totals.FileCount, seen);
        seen = figures.Totals.FileCount;
        EXPECT_EQ(figures.AllocatedMeasured, seen * 4096);
    }
    for (std::thread &writer : writers)
        writer.join();

    ScanTotals totals;
    RowTally tally({3, 131072});
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < Files; ++i) {
            totals.AddFile(sizeOf(p, i), 4096);
            tally.AddFile(sizeOf(p, i));
        }
    }
    const LiveFigures::Figures figures = live.Read();
    EXPECT_EQ(figures.Totals, totals);
    EXPECT_EQ(figures.Rows, tally.Rows());
    EXPECT_EQ(figures.AllocatedMeasured, int64_t(2) * Files * 4096);
    EXPECT_EQ(figures.AccessDenied, 1);
    EXPECT_EQ(figures.Vanished, 1);
    EXPECT_EQ(figures.OtherFailures, 0);
    EXPECT_EQ(figures.Walkers, 2);
}

// A batch is added up row by row from its sizes: the sums must be those of the files counted one
// by one also at the largest sizes, where a row of small clusters passes 64 bits within a batch,
// at a cluster size of one byte, and with a negative size among them.
TEST(LiveFiguresTest, BatchesOfTheLargestSizesAddUpAsFileByFile)
{
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    const std::vector<int32_t> sizes {1, 3, 128, 256, 1 << 30};
    const std::vector<std::vector<int64_t>> runs {
        {largest},
        {largest, largest - 1, 0, 1, largest / 3},
        {largest, 5, -1, largest},
    };
    for (const std::vector<int64_t> &run : runs) {
        LiveFigures live;
        live.Start(sizes);
        LiveFigures::Part &part = live.AddPart();
        ScanTotals totals;
        RowTally tally(sizes);
        // Past two batches, so that whole batches and a part of one are added up.
        for (int i = 0; i < 300; ++i) {
            const int64_t size = run[static_cast<size_t>(i) % run.size()];
            part.FileCounted(size, 0);
            totals.AddFile(size, 0);
            tally.AddFile(size);
        }
        const LiveFigures::Figures figures = live.Read();
        EXPECT_EQ(figures.Totals, totals);
        EXPECT_EQ(figures.Rows, tally.Rows());
    }
}

} // namespace
} // namespace movra
