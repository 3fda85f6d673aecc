#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace movra {

// The formats a copy of a tree can be modelled on.
enum class CopyFormat { Fat12, Fat16, Fat32, ExFat };

// "fat12", "fat16", "fat32", "exfat".
std::string_view CopyFormatName(CopyFormat format);
// The format of one of those names, in any case; nothing for another name.
std::optional<CopyFormat> ParseCopyFormat(std::string_view name);

// The cluster sizes the figures hold: the powers of two from 512 bytes to 32 MiB.
inline constexpr int CopyClusterShiftFirst = 9;
inline constexpr int CopyClusterShiftLast = 25;
inline constexpr int CopyClusterSizeCount = CopyClusterShiftLast - CopyClusterShiftFirst + 1;
using CopyClusterSums = std::array<int64_t, CopyClusterSizeCount>;

// Whether the figures can answer for this cluster size: a power of two from 512 bytes to
// 32 MiB.
bool CopyClusterSizeKnown(int64_t clusterSize);
// The cluster sizes each format allows: 512 bytes to 64 KiB on FAT, to 32 MiB on exFAT.
bool ClusterSizeAllowed(CopyFormat format, int64_t clusterSize);

// Whether the format is one of the FAT formats.
inline bool IsFat(CopyFormat format)
{
    return format != CopyFormat::ExFat;
}

// value / by, rounded up.
inline int64_t CeilDiv(int64_t value, int64_t by)
{
    return (value + by - 1) / by;
}

} // namespace movra
