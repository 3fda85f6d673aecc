#pragma once

#include "core/rounding.h"

#include <array>
#include <bit>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace movra {

// A signed 128-bit whole number for the sums of a scan. Sums of 64-bit sizes stay exact in it
// for any number of files a 64-bit count can hold (below 2^63 files of below 2^63 bytes each),
// so no total of bytes, clusters or slack wraps. It converts from 64-bit values implicitly and
// to nothing implicitly, so that no caller narrows a sum by accident.
class Int128
{
public:
    constexpr Int128() = default;
    constexpr Int128(int64_t value)
        : m_value(value)
    { }

    constexpr Int128 &operator+=(Int128 other)
    {
        m_value += other.m_value;
        return *this;
    }
    constexpr Int128 &operator-=(Int128 other)
    {
        m_value -= other.m_value;
        return *this;
    }
    friend constexpr Int128 operator+(Int128 a, Int128 b) { return a += b; }
    friend constexpr Int128 operator-(Int128 a, Int128 b) { return a -= b; }
    friend constexpr Int128 operator*(Int128 a, Int128 b) { return FromRaw(a.m_value * b.m_value); }
    // Truncating, as for the built-in types; b must not be zero.
    friend constexpr Int128 operator/(Int128 a, Int128 b) { return FromRaw(a.m_value / b.m_value); }
    friend constexpr Int128 operator%(Int128 a, Int128 b) { return FromRaw(a.m_value % b.m_value); }
    constexpr Int128 operator-() const { return FromRaw(-m_value); }
    // Written out rather than through <=>: moc, which reads the window's headers, cannot parse
    // the library's <compare>.
    friend constexpr bool operator==(Int128 a, Int128 b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(Int128 a, Int128 b) { return a.m_value != b.m_value; }
    friend constexpr bool operator<(Int128 a, Int128 b) { return a.m_value < b.m_value; }
    friend constexpr bool operator<=(Int128 a, Int128 b) { return a.m_value <= b.m_value; }
    friend constexpr bool operator>(Int128 a, Int128 b) { return a.m_value > b.m_value; }
    friend constexpr bool operator>=(Int128 a, Int128 b) { return a.m_value >= b.m_value; }

    // Exact up to the 64 bits of an extended-precision mantissa, rounded beyond.
    constexpr long double ToLongDouble() const { return static_cast<long double>(m_value); }
    constexpr double ToDouble() const { return static_cast<double>(m_value); }
    constexpr bool FitsInt64() const { return m_value >= INT64_MIN && m_value <= INT64_MAX; }
    // The value, or the nearest end of the 64-bit range where it lies beyond.
    constexpr int64_t SaturatedInt64() const
    {
        return m_value > INT64_MAX ? INT64_MAX
            : m_value < INT64_MIN  ? INT64_MIN
                                   : static_cast<int64_t>(m_value);
    }

    static constexpr Int128 Max() { return FromRaw(~Unsigned(0) >> 1); }
    static constexpr Int128 Min() { return -Max() - 1; }

    // The decimal digits, with a leading "-" for negative values.
    std::string ToString() const;

private:
    __extension__ typedef __int128 Raw;
    __extension__ typedef unsigned __int128 Unsigned;

    static constexpr Int128 FromRaw(Raw raw)
    {
        Int128 value;
        value.m_value = raw;
        return value;
    }

    Raw m_value = 0;
};

// For test failures and diagnostics: the decimal digits.
std::ostream &operator<<(std::ostream &stream, Int128 value);

// Row index 0 to 6 names one cluster size throughout the program; there is no 1024-byte row.
inline constexpr int RowCount = 7;
inline constexpr std::array<int32_t, RowCount> RowClusterSizes {
    512, 2048, 4096, 8192, 16384, 32768, 65536};

struct ClusterRow
{
    int32_t ClusterSize = 0;
    // Wider than the 32 bits of old: on a volume of a few terabytes the 512-byte row passes
    // 2^32, and sparse files of exabytes pass 2^63 bytes allocated.
    Int128 Clusters = 0;
    Int128 Slack = 0;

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
// clusters and clusters * clusterSize - size slack. clusterSize must be positive. Exact for
// every 64-bit size: the quotient plus one cannot overflow for a cluster size above 1.
inline ClusterShare ShareOf(int64_t size, int64_t clusterSize)
{
    // Nearly every cluster size the program models is a power of two, and no size on a volume
    // is negative: there a mask and a shift give what the division gives, at a fraction of its
    // cost and without a branch on the remainder, which the sizes of files make hard to foresee.
    const uint64_t unit = static_cast<uint64_t>(clusterSize);
    if (size >= 0 && (unit & (unit - 1)) == 0) [[likely]] {
        const uint64_t bytes = static_cast<uint64_t>(size);
        const uint64_t mask = unit - 1;
        return {static_cast<int64_t>((bytes + mask) >> std::countr_zero(unit)),
            static_cast<int64_t>(-bytes & mask)};
    }
    const int64_t quotient = size / clusterSize;
    const int64_t remainder = size % clusterSize;
    return {
        quotient + (remainder != 0 ? 1 : 0), remainder > 0 ? clusterSize - remainder : remainder};
}

// Clusters times cluster size: exact for every total a scan can reach.
Int128 AllocatedBytesOf(const ClusterRow &row);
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
    // Exact: see Int128.
    Int128 TotalBytes = 0;
    int64_t FileCount = 0;
    // The bytes the files hold on the disk: of each file its size, or what the filesystem
    // allocated to it where that is less (a sparse file's holes hold nothing).
    Int128 HeldBytes = 0;

    // Zeroes every row and counter and sets the seven cluster sizes again.
    void ResetTotals();
    // Counts one file of the given size into the counters and every row; allocated is what the
    // filesystem allocated to it, where known.
    void AddFile(int64_t size);
    void AddFile(int64_t size, int64_t allocated);
    // Clusters times cluster size of the row, exact.
    Int128 AllocatedBytes(int row) const;
    // Slack as a percentage of the row's allocated bytes; empty while no file of positive size
    // has been counted (zero by zero).
    std::optional<double> SlackPercent(int row) const;
    // The bytes the files hold (HeldBytes) as a percentage of capacity, rounded to nearest with
    // ties to even; 0 for a capacity of 0 or less (no volume could be queried yet). Far beyond
    // 100 % it gives the 32-bit maximum.
    int32_t UsedPercent(int64_t capacity) const;
    // Zeroes TotalBytes, HeldBytes and FileCount; the rows keep their clusters and slack.
    void ClearCounters();
    // Adds another block's counts, for walks that count in parts. The cluster sizes must match.
    void Merge(const ScanTotals &other);

    bool operator==(const ScanTotals &) const = default;
};

} // namespace movra
