#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace movra {

// Row index 0 to 6 names one cluster size throughout the program; there is no 1024-byte row.
inline constexpr int RowCount = 7;
inline constexpr std::array<int32_t, RowCount> RowClusterSizes {
    512, 2048, 4096, 8192, 16384, 32768, 65536};
// Suffixes of the row controls' names ("MsgK" + "16" and so on).
inline constexpr std::array<std::string_view, RowCount> RowSuffixes {
    "0", "2", "4", "8", "16", "32", "64"};

struct ClusterRow
{
    int32_t ClusterSize = 0;
    // Clusters are 64-bit: on a volume of a few terabytes the 512-byte row passes 2^32.
    int64_t Clusters = 0;
    int64_t Slack = 0;

    bool operator==(const ClusterRow &) const = default;
};

// What one file occupies at one cluster size: the clusters it needs and the unused bytes of
// its last cluster.
struct ClusterShare
{
    int64_t Clusters = 0;
    int64_t Slack = 0;
};

// Truncating division keeps the figures of the original arithmetic for every size, including
// the negative sizes it never meets: a non-negative size gives ceiling(size / clusterSize)
// clusters and clusters * clusterSize - size slack. clusterSize must be positive.
inline ClusterShare ShareOf(int64_t size, int64_t clusterSize)
{
    const int64_t quotient = size / clusterSize;
    const int64_t remainder = size % clusterSize;
    return {
        quotient + (remainder != 0 ? 1 : 0), remainder > 0 ? clusterSize - remainder : remainder};
}

// Clusters times cluster size, exact while the product fits in 64 bits.
int64_t AllocatedBytesOf(const ClusterRow &row);
// Slack as a percentage of the row's allocated bytes, divided in extended precision; empty when
// nothing is allocated (zero by zero).
std::optional<double> SlackPercentOf(const ClusterRow &row);

// The seven rows with their cluster sizes and nothing counted.
constexpr std::array<ClusterRow, RowCount> EmptyClusterTable()
{
    std::array<ClusterRow, RowCount> table {};
    for (int row = 0; row < RowCount; ++row)
        table[row].ClusterSize = RowClusterSizes[row];
    return table;
}

// The totals of one scan. A default-constructed block equals one after ResetTotals().
struct ScanTotals
{
    std::array<ClusterRow, RowCount> ClusterTable = EmptyClusterTable();
    int64_t TotalBytes = 0;
    int64_t FileCount = 0;

    // Zeroes every row and counter and sets the seven cluster sizes again.
    void ResetTotals();
    // Counts one file of the given size into the counters and every row.
    void AddFile(int64_t size);
    // Clusters times cluster size of the row, exact while the product fits in 64 bits.
    int64_t AllocatedBytes(int row) const;
    // Slack as a percentage of the row's allocated bytes; empty while no file of positive size
    // has been counted (zero by zero).
    std::optional<double> SlackPercent(int row) const;
    // File bytes as a percentage of capacity, rounded to nearest with ties to even; 0 for a
    // capacity of 0 (no volume could be queried yet).
    int32_t UsedPercent(int64_t capacity) const;
    // Zeroes TotalBytes and FileCount; the rows keep their clusters and slack.
    void ClearCounters();
    // Adds another block's counts, for walks that count in parts. The cluster sizes must match.
    void Merge(const ScanTotals &other);

    bool operator==(const ScanTotals &) const = default;
};

// Rounds to the nearest integer with ties to the even neighbour (12.5 gives 12, 13.5 gives 14,
// 49.5 gives 50). Values beyond the 32-bit range give its nearest end; NaN gives 0.
int32_t RoundHalfEven(double value);

} // namespace movra
