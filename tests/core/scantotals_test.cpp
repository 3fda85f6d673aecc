/*
 * Checks the totals that a scan keeps for seven cluster sizes: how many clusters the files need
 * and how many bytes stay unused in their last clusters, the slack. AddFile feeds sizes into a
 * ScanTotals block, Merge joins blocks counted apart, and the percentages are worked out from the
 * sums on request. A table of worked figures serves several tests as the common reference. Others
 * go to the limits: empty files, sums past 64 bits, rounding ties, and the helpers ShareOf,
 * RoundHalfEven and Int128.
 */
#include "core/scantotals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace movra {
namespace {

// One file size with the figures expected for it, in the order of RowClusterSizes. In each pair,
// clusters times cluster size minus slack gives Size back.
struct WorkedRow
{
    int64_t Size;
    std::array<std::pair<int64_t, int64_t>, RowCount> Figures; // clusters, slack per row
};

// The worked table of the slack arithmetic, row by row for one file each.
const std::vector<WorkedRow> &WorkedTable()
{
    // For 70000 bytes and clusters of 512, 136 clusters hold 69632 bytes, so a 137th is needed;
    // 137 * 512 = 70144 leaves 144 bytes of slack. An empty file takes no cluster at all, and an
    // exact multiple such as 65536 has no slack in any row.
    static const std::vector<WorkedRow> table {
        {0, {{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}},
        {1, {{{1, 511}, {1, 2047}, {1, 4095}, {1, 8191}, {1, 16383}, {1, 32767}, {1, 65535}}}},
        {512, {{{1, 0}, {1, 1536}, {1, 3584}, {1, 7680}, {1, 15872}, {1, 32256}, {1, 65024}}}},
        {513, {{{2, 511}, {1, 1535}, {1, 3583}, {1, 7679}, {1, 15871}, {1, 32255}, {1, 65023}}}},
        {65536, {{{128, 0}, {32, 0}, {16, 0}, {8, 0}, {4, 0}, {2, 0}, {1, 0}}}},
        {70000,
            {{{137, 144}, {35, 1680}, {18, 3728}, {9, 3728}, {5, 11920}, {3, 28304}, {2, 61072}}}},
    };
    return table;
}

// A block that was used and then reset must match a new one. The cluster sizes have to survive the
// reset, since the other figures of a row mean nothing without them.
TEST(ScanTotalsTest, FreshAndResetBlocksHoldTheSevenSizesAndNothingElse)
{
    ScanTotals dirty;
    dirty.AddFile(70000);
    dirty.AddFile(1);
    dirty.ResetTotals();
    for (const ScanTotals &totals : {ScanTotals {}, dirty}) {
        EXPECT_EQ(totals.FileCount, 0);
        EXPECT_EQ(totals.TotalBytes, 0);
        for (int row = 0; row < RowCount; ++row) {
            EXPECT_EQ(totals.ClusterTable[row].ClusterSize, RowClusterSizes[row]);
            EXPECT_EQ(totals.ClusterTable[row].Clusters, 0);
            EXPECT_EQ(totals.ClusterTable[row].Slack, 0);
        }
    }
    // Written out as literals because the loop above compares the table only with RowClusterSizes
    // itself.
    EXPECT_EQ(RowClusterSizes,
        (std::array<int32_t, RowCount> {512, 2048, 4096, 8192, 16384, 32768, 65536}));
}

// Each size gets its own block, so an error in one row of the table cannot be hidden by another.
TEST(ScanTotalsTest, OneFileGivesTheWorkedFigures)
{
    for (const WorkedRow &worked : WorkedTable()) {
        SCOPED_TRACE(worked.Size);
        ScanTotals totals;
        totals.AddFile(worked.Size);
        EXPECT_EQ(totals.FileCount, 1);
        EXPECT_EQ(totals.TotalBytes, worked.Size);
        for (int row = 0; row < RowCount; ++row) {
            EXPECT_EQ(totals.ClusterTable[row].Clusters, worked.Figures[row].first)
                << "row " << row;
            EXPECT_EQ(totals.ClusterTable[row].Slack, worked.Figures[row].second) << "row " << row;
            EXPECT_EQ(totals.AllocatedBytes(row), worked.Figures[row].first * RowClusterSizes[row]);
        }
    }
}

// Slack is rounded up per file, not once for the sum. In the 512-byte row the six files give 269
// clusters and 1166 bytes of slack, while their 136562 bytes laid end to end would fit in 267
// clusters.
TEST(ScanTotalsTest, FilesAddUpRowByRow)
{
    ScanTotals totals;
    std::array<std::pair<int64_t, int64_t>, RowCount> sum {};
    int64_t bytes = 0;
    for (const WorkedRow &worked : WorkedTable()) {
        totals.AddFile(worked.Size);
        bytes += worked.Size;
        for (int row = 0; row < RowCount; ++row) {
            sum[row].first += worked.Figures[row].first;
            sum[row].second += worked.Figures[row].second;
        }
    }
    EXPECT_EQ(totals.FileCount, static_cast<int64_t>(WorkedTable().size()));
    EXPECT_EQ(totals.TotalBytes, bytes);
    for (int row = 0; row < RowCount; ++row) {
        EXPECT_EQ(totals.ClusterTable[row].Clusters, sum[row].first);
        EXPECT_EQ(totals.ClusterTable[row].Slack, sum[row].second);
    }
}

TEST(ScanTotalsTest, SlackPercentOfOneFileOf70000Bytes)
{
    ScanTotals totals;
    totals.AddFile(70000);
    // The percentage is taken of the allocated bytes, not of the file size: 1680 of 35 * 2048 =
    // 71680 gives 2.34375. The 4096 and 8192 rows agree because 18 * 4096 and 9 * 8192 are both
    // 73728.
    const std::array<double, RowCount> expected {144.0 / 70144 * 100, 2.34375, 3728.0 / 73728 * 100,
        3728.0 / 73728 * 100, 14.55078125, 28304.0 / 98304 * 100, 46.59423828125};
    for (int row = 0; row < RowCount; ++row) {
        ASSERT_TRUE(totals.SlackPercent(row).has_value());
        // EXPECT_DOUBLE_EQ tolerates a few units in the last place, which the quotients without an
        // exact binary value need.
        EXPECT_DOUBLE_EQ(*totals.SlackPercent(row), expected[row]) << "row " << row;
    }
    // The figures that exact binary fractions allow are hit exactly, not nearly.
    EXPECT_EQ(*totals.SlackPercent(1), 2.34375);
    EXPECT_EQ(*totals.SlackPercent(4), 14.55078125);
    EXPECT_EQ(*totals.SlackPercent(6), 46.59423828125);
}

// Empty files raise FileCount but allocate nothing, so there is no base for a percentage and the
// result is an empty optional, not 0.
TEST(ScanTotalsTest, SlackPercentFailsUntilAFileOfPositiveSizeIsCounted)
{
    ScanTotals totals;
    for (int row = 0; row < RowCount; ++row)
        EXPECT_FALSE(totals.SlackPercent(row).has_value());
    totals.AddFile(0);
    totals.AddFile(0);
    EXPECT_EQ(totals.FileCount, 2);
    for (int row = 0; row < RowCount; ++row) {
        EXPECT_FALSE(totals.SlackPercent(row).has_value());
        EXPECT_EQ(totals.ClusterTable[row].Clusters, 0);
    }
    // Fills whole clusters in every row. An empty optional never equals 0.0, so the comparison
    // also proves that a value is now present.
    totals.AddFile(65536);
    for (int row = 0; row < RowCount; ++row)
        EXPECT_EQ(totals.SlackPercent(row), 0.0);
}

// 1000 of 8000 is 12.5 % and goes down to the even 12, while 1080 of 8000 is 13.5 % and goes up to
// 14. 1001 of 8000 is 12.5125 %, no tie, and so becomes 13. A capacity of 0 gives 0 instead of a
// division by zero.
TEST(ScanTotalsTest, UsedPercentRoundsTiesToEven)
{
    struct Case
    {
        int64_t Bytes;
        int64_t Capacity;
        int32_t Expected;
    };
    const Case cases[] = {
        {1000, 8000, 12}, // 12.5
        {1080, 8000, 14}, // 13.5
        {1160, 8000, 14}, // 14.5
        {1001, 8000, 13},
        {0, 8000, 0},
        {8000, 8000, 100},
        {5, 0, 0}, // no volume queried yet
        // Beyond the range of 64-bit arithmetic on TotalBytes * 100.
        {std::numeric_limits<int64_t>::max() / 2, std::numeric_limits<int64_t>::max(), 50},
        // Files far beyond the capacity saturate instead of wrapping.
        {std::numeric_limits<int64_t>::max(), 1, std::numeric_limits<int32_t>::max()},
    };
    for (const Case &c : cases) {
        ScanTotals totals;
        // Only HeldBytes is set and the other counters stay at zero, so the expected share has to
        // come from this field.
        totals.HeldBytes = c.Bytes;
        EXPECT_EQ(totals.UsedPercent(c.Capacity), c.Expected) << c.Bytes << " of " << c.Capacity;
    }
}

TEST(ScanTotalsTest, RoundHalfEven)
{
    // Ties go to the even neighbour on both sides of zero: -1.5 and -2.5 both give -2. Values
    // outside int32_t are clamped and NaN becomes 0, because C++ leaves the plain conversion of
    // such doubles undefined.
    const std::pair<double, int32_t> cases[] = {
        {12.5, 12},
        {13.5, 14},
        {49.5, 50},
        {48.5, 48},
        {0.5, 0},
        {1.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {12.4999, 12},
        {12.5001, 13},
        {0.0, 0},
        {99.9, 100},
        {2147483647.0, 2147483647},
        {1e300, std::numeric_limits<int32_t>::max()},
        {-1e300, std::numeric_limits<int32_t>::min()},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(RoundHalfEven(value), expected) << value;
}

TEST(ScanTotalsTest, SizesBeyondThirtyTwoBitsCountExactly)
{
    ScanTotals totals;
    // 3221225472 bytes, above the largest signed 32-bit value and a multiple of each cluster size,
    // so no row has slack.
    const int64_t threeGiB = int64_t(3) << 30;
    totals.AddFile(threeGiB);
    EXPECT_EQ(totals.TotalBytes, threeGiB);
    EXPECT_EQ(totals.ClusterTable[0].Clusters, threeGiB / 512);
    EXPECT_EQ(totals.ClusterTable[6].Clusters, threeGiB / 65536);
    EXPECT_EQ(totals.ClusterTable[6].Slack, 0);

    // 2^41 + 1 bytes need 2^32 + 1 clusters of 512 bytes: a 32-bit count would show 1.
    const int64_t huge = (int64_t(1) << 41) + 1;
    // Without the reset the 3 GiB file would still be part of the figures below.
    totals.ResetTotals();
    totals.AddFile(huge);
    EXPECT_EQ(totals.ClusterTable[0].Clusters, (int64_t(1) << 32) + 1);
    EXPECT_EQ(totals.ClusterTable[0].Slack, 511);
    EXPECT_EQ(totals.AllocatedBytes(0), ((int64_t(1) << 32) + 1) * 512);
    // 2^41 bytes fill 2^25 clusters of 65536 exactly; the one byte left over opens another and
    // leaves 65535 bytes unused in it.
    EXPECT_EQ(totals.ClusterTable[6].Clusters, (int64_t(1) << 25) + 1);
    EXPECT_EQ(totals.ClusterTable[6].Slack, 65535);
    EXPECT_NEAR(*totals.SlackPercent(0), 511.0 / (((int64_t(1) << 32) + 1) * 512.0) * 100, 1e-15);
}

TEST(ScanTotalsTest, SumsPastThe64BitEndStayExactAndPositive)
{
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    // Widened before the addition, as largest + 1 in int64_t would be signed overflow.
    const Int128 twoTo63 = Int128(largest) + 1;

    // The largest file: 2^54 clusters of 512 bytes are 2^63 bytes allocated, one more than
    // a 64-bit sum can hold.
    ScanTotals one;
    one.AddFile(largest);
    EXPECT_EQ(one.TotalBytes, largest);
    EXPECT_EQ(one.ClusterTable[0].Clusters, int64_t(1) << 54);
    EXPECT_EQ(one.ClusterTable[0].Slack, 1);
    EXPECT_EQ(one.AllocatedBytes(0), twoTo63);
    EXPECT_EQ(one.AllocatedBytes(6), twoTo63);
    EXPECT_EQ(one.ClusterTable[6].Slack, 1);
    // 2^63 is a multiple of each cluster size, so each row allocates 2^63 bytes with 1 byte of
    // slack. That is about 1e-17 percent, which must come out tiny but neither zero nor negative.
    for (int row = 0; row < RowCount; ++row) {
        ASSERT_TRUE(one.SlackPercent(row).has_value());
        EXPECT_GT(*one.SlackPercent(row), 0.0) << "row " << row;
        EXPECT_LT(*one.SlackPercent(row), 1e-12) << "row " << row;
    }

    // Two files of 2^62 bytes, counted apart and merged as the parallel walk does.
    ScanTotals first;
    ScanTotals second;
    first.AddFile(int64_t(1) << 62);
    second.AddFile(int64_t(1) << 62);
    // Each block fits in 64 bits by itself; only the merged sum of 2^63 does not.
    first.Merge(second);
    EXPECT_EQ(first.TotalBytes, twoTo63);
    EXPECT_EQ(first.TotalBytes.ToString(), "9223372036854775808");
    EXPECT_EQ(first.ClusterTable[0].Clusters, int64_t(1) << 54);
    EXPECT_EQ(first.AllocatedBytes(0), twoTo63);
    EXPECT_EQ(first.SlackPercent(0), 0.0);
    // 2^63 bytes against a capacity of 2^63 - 1 is a hair over 100 % and rounds to 100.
    EXPECT_EQ(first.UsedPercent(largest), 100);

    // A thousand of the largest files: far past 2^63 in every figure, still exact.
    ScanTotals many;
    for (int i = 0; i < 1000; ++i)
        many.AddFile(largest);
    EXPECT_EQ(many.TotalBytes, Int128(largest) * 1000);
    EXPECT_EQ(many.TotalBytes.ToString(), "9223372036854775807000");
    EXPECT_EQ(many.ClusterTable[0].Clusters, Int128(int64_t(1) << 54) * 1000);
    EXPECT_EQ(many.AllocatedBytes(6), twoTo63 * 1000);
    EXPECT_EQ(many.ClusterTable[6].Slack, 1000);
    EXPECT_FALSE(many.TotalBytes.FitsInt64());
    // SaturatedInt64 stops at the 64-bit limit where a plain cast would lose the upper bits, so
    // callers who need the exact figure must ask FitsInt64 first.
    EXPECT_EQ(many.TotalBytes.SaturatedInt64(), largest);
}

TEST(ScanTotalsTest, Int128Arithmetic)
{
    // Int128::Min() is the awkward one for ToString, since its magnitude is one larger than
    // Int128::Max() and cannot be had by negating it. The last row chains the operators: 2^80 / 3
    // is 402975273204876391568725, whose last three digits are 725.
    const std::pair<Int128, std::string> cases[] = {
        {0, "0"},
        {-1, "-1"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
        {Int128(std::numeric_limits<int64_t>::min()) - 1, "-9223372036854775809"},
        {Int128::Max(), "170141183460469231731687303715884105727"},
        {Int128::Min(), "-170141183460469231731687303715884105728"},
        {Int128(int64_t(1) << 40) * (int64_t(1) << 40) / 3 % 1000, "725"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(value.ToString(), text);
    EXPECT_LT(Int128(-5), Int128(3));
    EXPECT_EQ(Int128::Min().SaturatedInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Int128(-7).SaturatedInt64(), -7);
    EXPECT_TRUE(Int128(std::numeric_limits<int64_t>::min()).FitsInt64());
}

// The shift that stands in for the division at powers of two, against the division itself: at
// the edges of every cluster, of the 64-bit range, for the negative sizes that stay on the
// division, and at sizes that are not powers of two.
TEST(ScanTotalsTest, ShareOfGivesTheTruncatingDivisionsFigures)
{
    constexpr int64_t largest = std::numeric_limits<int64_t>::max();
    constexpr int64_t smallest = std::numeric_limits<int64_t>::min();
    // 3 and 1000 are the sizes that are not powers of two. No cluster size is negative, so the
    // division of the smallest int64_t below cannot overflow.
    for (const int64_t cluster : {int64_t(1), int64_t(2), int64_t(3), int64_t(512), int64_t(1000),
             int64_t(4096), int64_t(65536), int64_t(1) << 30}) {
        for (const int64_t size :
            {int64_t(0), int64_t(1), cluster - 1, cluster, cluster + 1, 3 * cluster + 7, largest,
                largest - cluster, int64_t(-1), -cluster - 1, smallest}) {
            SCOPED_TRACE(testing::Message() << size << " bytes in clusters of " << cluster);
            const int64_t quotient = size / cluster;
            const int64_t remainder = size % cluster;
            const ClusterShare share = ShareOf(size, cluster);
            // A nonzero remainder adds one cluster whatever its sign. 16 bytes in clusters of 3
            // give quotient 5 and remainder 1, so 6 clusters with 2 bytes of slack. -1 byte in
            // clusters of 512 gives quotient 0 and remainder -1, so 1 cluster with a slack of -1.
            EXPECT_EQ(share.Clusters, quotient + (remainder != 0 ? 1 : 0));
            EXPECT_EQ(share.Slack, remainder > 0 ? cluster - remainder : remainder);
        }
    }
}

// Unlike ResetTotals, ClearCounters zeroes the file and byte counts but leaves the cluster and
// slack figures as they were.
TEST(ScanTotalsTest, ClearCountersKeepsTheRows)
{
    ScanTotals totals;
    totals.AddFile(70000);
    totals.AddFile(1);
    // Saved before the call, so that the rows can be compared with their earlier state.
    const auto rows = totals.ClusterTable;
    totals.ClearCounters();
    EXPECT_EQ(totals.FileCount, 0);
    EXPECT_EQ(totals.TotalBytes, 0);
    EXPECT_EQ(totals.ClusterTable, rows);
}

// Splitting the files between two blocks must not change any figure. The test compares whole
// blocks, so a field added to ScanTotals and its comparison but forgotten in Merge shows up here
// once AddFile fills it.
TEST(ScanTotalsTest, MergeEqualsCountingEverythingInOneBlock)
{
    ScanTotals all;
    ScanTotals first;
    ScanTotals second;
    int index = 0;
    // The files alternate, starting with second: it gets 0, 512 and 65536 bytes, first gets 1, 513
    // and 70000. Both blocks therefore hold figures of their own before the merge.
    for (const WorkedRow &worked : WorkedTable()) {
        all.AddFile(worked.Size);
        (index++ % 2 ? first : second).AddFile(worked.Size);
    }
    first.Merge(second);
    EXPECT_EQ(first, all);
}

} // namespace
} // namespace movra
