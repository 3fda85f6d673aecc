/*
 * Converts copy formats to and from their names and checks cluster sizes, first against the range
 * the figures cover, then against the format's limit.
 */
#include "core/copyformat.h"

#include <algorithm>
#include <bit>

namespace movra {

std::string_view CopyFormatName(CopyFormat format)
{
    switch (format) {
    case CopyFormat::Fat12:
        return "fat12";
    case CopyFormat::Fat16:
        return "fat16";
    case CopyFormat::Fat32:
        return "fat32";
    case CopyFormat::ExFat:
        break;
    }
    return "exfat";
}

std::optional<CopyFormat> ParseCopyFormat(std::string_view name)
{
    for (const CopyFormat format :
        {CopyFormat::Fat12, CopyFormat::Fat16, CopyFormat::Fat32, CopyFormat::ExFat}) {
        const std::string_view known = CopyFormatName(format);
        // The given name alone is folded to lower case, by ASCII letters: "FAT32" becomes "fat32"
        // and matches.
        if (name.size() == known.size()
            && std::equal(name.begin(), name.end(), known.begin(),
                [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; }))
            return format;
    }
    return std::nullopt;
}

bool CopyClusterSizeKnown(int64_t clusterSize)
{
    // The lower bound turns away zero and negative sizes before the cast to unsigned, where a
    // negative one would become huge.
    return clusterSize >= (int64_t(1) << CopyClusterShiftFirst)
        && clusterSize <= (int64_t(1) << CopyClusterShiftLast)
        && std::has_single_bit(static_cast<uint64_t>(clusterSize));
}

bool ClusterSizeAllowed(CopyFormat format, int64_t clusterSize)
{
    return CopyClusterSizeKnown(clusterSize) && (!IsFat(format) || clusterSize <= 65536);
}

} // namespace movra
