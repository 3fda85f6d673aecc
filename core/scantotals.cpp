/*
 * Counts files into running totals and, for the cluster sizes in the table, into clusters and
 * slack. AddFile feeds the counters and rows together, in exact integers; percentages are worked
 * out only on request, in floating point. Blocks filled separately are joined by Merge.
 */
#include "core/scantotals.h"

#include <algorithm>

#include <array>
#include <ostream>

namespace movra {

std::string Int128::ToString() const
{
    // The magnitude of the most negative value does not fit in the signed type; it does in
    // the unsigned one.
    Unsigned magnitude =
        m_value < 0 ? Unsigned(0) - static_cast<Unsigned>(m_value) : static_cast<Unsigned>(m_value);
    // The longest magnitude, 2^127, has 39 digits. They are stored lowest first and read backwards
    // below.
    std::array<char, 40> digits {};
    size_t count = 0;
    // Tests after the first digit, so that zero gives "0" rather than an empty string.
    do {
        digits[count++] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    std::string out;
    out.reserve(count + 1);
    if (m_value < 0)
        out.push_back('-');
    while (count > 0)
        out.push_back(digits[--count]);
    return out;
}

std::ostream &operator<<(std::ostream &stream, Int128 value)
{
    return stream << value.ToString();
}

void ScanTotals::ResetTotals()
{
    *this = ScanTotals {};
}

void ScanTotals::AddFile(int64_t size)
{
    AddFile(size, size);
}

void ScanTotals::AddFile(int64_t size, int64_t allocated)
{
    ++FileCount;
    TotalBytes += size;
    // Of 1000 bytes in a 4096-byte allocation 1000 are held, of a sparse 1000000 with 4096
    // allocated only 4096; a negative figure adds nothing.
    HeldBytes += std::max<int64_t>(0, std::min(size, allocated));
    for (ClusterRow &row : ClusterTable) {
        // 5000 bytes take 2 clusters with 3192 bytes of slack at 4096, but 10 with 120 at 512; an
        // empty file adds neither.
        const ClusterShare share = ShareOf(size, row.ClusterSize);
        row.Clusters += share.Clusters;
        row.Slack += share.Slack;
    }
}

Int128 AllocatedBytesOf(const ClusterRow &row)
{
    return row.Clusters * Int128(row.ClusterSize);
}

std::optional<double> SlackPercentOf(const ClusterRow &row)
{
    const Int128 allocated = AllocatedBytesOf(row);
    if (allocated == 0)
        return std::nullopt;
    const long double quotient = row.Slack.ToLongDouble() / allocated.ToLongDouble();
    return static_cast<double>(quotient * 100);
}

Int128 ScanTotals::AllocatedBytes(int row) const
{
    return AllocatedBytesOf(ClusterTable[row]);
}

std::optional<double> ScanTotals::SlackPercent(int row) const
{
    return SlackPercentOf(ClusterTable[row]);
}

int32_t ScanTotals::UsedPercent(int64_t capacity) const
{
    if (capacity <= 0)
        return 0;
    // 125 bytes held of 1000 is 12.5 %, which the tie rule turns into 12.
    return RoundHalfEven(HeldBytes.ToLongDouble() * 100 / static_cast<long double>(capacity));
}

void ScanTotals::ClearCounters()
{
    TotalBytes = 0;
    HeldBytes = 0;
    FileCount = 0;
}

void ScanTotals::Merge(const ScanTotals &other)
{
    TotalBytes += other.TotalBytes;
    HeldBytes += other.HeldBytes;
    FileCount += other.FileCount;
    // Rows are paired by index alone; differing cluster sizes would be summed unnoticed.
    for (int row = 0; row < RowCount; ++row) {
        ClusterTable[row].Clusters += other.ClusterTable[row].Clusters;
        ClusterTable[row].Slack += other.ClusterTable[row].Slack;
    }
}

} // namespace movra
