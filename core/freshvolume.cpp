#include "core/freshvolume.h"

#include <algorithm>

namespace movra {

namespace {

constexpr int64_t SectorBytes = 512;

int64_t RoundUp(int64_t value, int64_t to)
{
    return CeilDiv(value, to) * to;
}

// The cluster counts each FAT type allows.
bool FatClusterCountFits(CopyFormat format, int64_t clusters)
{
    switch (format) {
    case CopyFormat::Fat12:
        return clusters >= 1 && clusters < 4085;
    case CopyFormat::Fat16:
        return clusters >= 4085 && clusters <= 65524;
    case CopyFormat::Fat32:
        return clusters >= 65525 && clusters <= 268435444;
    case CopyFormat::ExFat:
        break;
    }
    return false;
}

// mkfs.fat's floppy geometry: at exactly 360K, 720K, 1200K, 1440K and 2880K it writes 112 root
// entries (the first two) or 224 instead of 512, and clusters of 1K (360K, 720K, 2880K) or 512
// bytes by default. The root entries of a floppy of that size; 0 for any other size.
int64_t FloppyRootEntries(int64_t volumeBytes)
{
    constexpr int64_t KiB = 1024;
    switch (volumeBytes) {
    case 360 * KiB:
    case 720 * KiB:
        return 112;
    case 1200 * KiB:
    case 1440 * KiB:
    case 2880 * KiB:
        return 224;
    default:
        return 0;
    }
}

// The data clusters of mkfs.fat's layout: the total cut to whole tracks of the geometry it assumes
// for an image; past 4 MiB the reserved sectors, the FATs and the root aligned to whole clusters;
// the smallest FAT that maps the clusters left. Nothing when no cluster is left.
std::optional<int64_t> FatDataClusters(CopyFormat format, int64_t volumeBytes, int64_t clusterSize)
{
    const int64_t sectors = volumeBytes / SectorBytes;
    const int64_t floppyRoot = FloppyRootEntries(volumeBytes);
    const int64_t perTrack = sectors <= 4096 ? 16 : sectors <= 524288 ? 32 : 63;
    const int64_t total = sectors / perTrack * perTrack;
    const int64_t perCluster = clusterSize / SectorBytes;
    const bool aligned = sectors > 8192;
    const bool fat32 = format == CopyFormat::Fat32;
    int64_t reserved = fat32 ? 32 : 1;
    // 512 root entries on FAT12 and FAT16, fewer on a floppy.
    int64_t root = fat32 ? 0 : floppyRoot > 0 ? CeilDiv(floppyRoot * 32, SectorBytes) : 32;
    const int64_t step = aligned ? perCluster : 1;
    if (aligned) {
        reserved = RoundUp(reserved, perCluster);
        root = RoundUp(root, perCluster);
    }
    const int64_t bits = format == CopyFormat::Fat12 ? 12 : format == CopyFormat::Fat16 ? 16 : 32;
    const int64_t rest = total - reserved - root;
    if (rest <= 0)
        return std::nullopt;
    // The FAT grows with the clusters it maps and they shrink as it grows: start a step below
    // the balance of the two and take the first size that maps them all.
    const int64_t balance =
        (rest + 2 * perCluster) * bits / (SectorBytes * 8 * perCluster + 2 * bits);
    for (int64_t fatSectors = std::max(step, (balance / step - 1) * step);; fatSectors += step) {
        const int64_t clusters = (rest - 2 * fatSectors) / perCluster;
        if (clusters <= 0)
            return std::nullopt;
        if ((clusters + 2) * bits <= fatSectors * SectorBytes * 8)
            return clusters;
    }
}

std::optional<FreshVolume> FatVolume(CopyFormat format, int64_t volumeBytes, int64_t clusterSize)
{
    const auto clusters = FatDataClusters(format, volumeBytes, clusterSize);
    if (!clusters || !FatClusterCountFits(format, *clusters))
        return std::nullopt;
    FreshVolume volume;
    volume.ClusterSize = clusterSize;
    volume.DataClusters = *clusters;
    // The FAT32 root is a cluster of the data area.
    volume.FreeClusters = *clusters - (format == CopyFormat::Fat32 ? 1 : 0);
    return volume;
}

// mkfs.exfat's layout: the FAT at 1 MiB, sized for every cluster of the volume and rounded to
// whole clusters; the cluster heap at the next MiB; the allocation bitmap, the up-case table
// and the root take the heap's first clusters.
std::optional<FreshVolume> ExFatVolume(int64_t volumeBytes, int64_t clusterSize)
{
    constexpr int64_t FatOffset = 2048;
    constexpr int64_t UpcaseBytes = 5836;
    constexpr int64_t MaxClusters = 0xFFFFFFF5;
    const int64_t sectors = volumeBytes / SectorBytes;
    const int64_t perCluster = clusterSize / SectorBytes;
    const int64_t fatSectors =
        RoundUp(CeilDiv(CeilDiv(sectors, perCluster) * 4, SectorBytes), perCluster);
    const int64_t heap = RoundUp(FatOffset + fatSectors, FatOffset);
    const int64_t clusters = (sectors - heap) / perCluster;
    if (clusters <= 0 || clusters > MaxClusters)
        return std::nullopt;
    const int64_t used =
        CeilDiv(CeilDiv(clusters, 8), clusterSize) + CeilDiv(UpcaseBytes, clusterSize) + 1;
    if (clusters <= used)
        return std::nullopt;
    FreshVolume volume;
    volume.ClusterSize = clusterSize;
    volume.DataClusters = clusters;
    volume.FreeClusters = clusters - used;
    return volume;
}

} // namespace

TargetFolder FreshRoot(CopyFormat format)
{
    switch (format) {
    case CopyFormat::Fat12:
    case CopyFormat::Fat16:
        return {0, 0};
    case CopyFormat::Fat32:
        return {0, 1};
    case CopyFormat::ExFat:
        break;
    }
    // The volume label, the allocation bitmap and the up-case table.
    return {3, 1};
}

std::optional<FreshVolume> FormatVolume(CopyFormat format, int64_t volumeBytes, int64_t clusterSize)
{
    if (volumeBytes <= 0 || !ClusterSizeAllowed(format, clusterSize))
        return std::nullopt;
    if (IsFat(format))
        return FatVolume(format, volumeBytes, clusterSize);
    return ExFatVolume(volumeBytes, clusterSize);
}

int64_t DefaultClusterSize(CopyFormat format, int64_t volumeBytes)
{
    constexpr int64_t MiB = int64_t(1) << 20;
    constexpr int64_t GiB = int64_t(1) << 30;
    int64_t cluster = 0;
    switch (format) {
    case CopyFormat::ExFat:
        cluster = volumeBytes <= 256 * MiB ? 4096 : volumeBytes <= 32 * GiB ? 32768 : 131072;
        return FormatVolume(format, volumeBytes, cluster) ? cluster : 0;
    case CopyFormat::Fat32:
        cluster = volumeBytes <= 260 * MiB ? 512
            : volumeBytes <= 8 * GiB       ? 4096
            : volumeBytes <= 16 * GiB      ? 8192
            : volumeBytes <= 32 * GiB      ? 16384
                                           : 32768;
        return FormatVolume(format, volumeBytes, cluster) ? cluster : 0;
    case CopyFormat::Fat12:
    case CopyFormat::Fat16:
        break;
    }
    if (const int64_t floppyRoot = FloppyRootEntries(volumeBytes); floppyRoot > 0) {
        cluster = volumeBytes == 1200 * 1024 || volumeBytes == 1440 * 1024 ? 512 : 1024;
        return FormatVolume(format, volumeBytes, cluster) ? cluster : 0;
    }
    // From 2 KiB up, the first size whose cluster count the type can hold.
    const int64_t most = format == CopyFormat::Fat12 ? 4084 : 65524;
    for (cluster = 2048; cluster <= 65536; cluster *= 2) {
        const auto clusters = FatDataClusters(format, volumeBytes, cluster);
        if (!clusters)
            return 0;
        if (*clusters <= most)
            return FatClusterCountFits(format, *clusters) ? cluster : 0;
    }
    return 0;
}

std::vector<ClusterChoice> RecommendClusters(
    const CopyFigures &figures, CopyFormat format, int64_t volumeBytes)
{
    std::vector<ClusterChoice> choices;
    const int64_t preset = DefaultClusterSize(format, volumeBytes);
    for (int shift = CopyClusterShiftFirst; shift <= CopyClusterShiftLast; ++shift) {
        const int64_t cluster = int64_t(1) << shift;
        const auto volume = FormatVolume(format, volumeBytes, cluster);
        if (!volume)
            continue;
        const CopyAnswer answer =
            AnswerCopy(figures, {format, cluster, volume->FreeBytes(), FreshRoot(format)});
        ClusterChoice choice;
        choice.ClusterSize = cluster;
        choice.Bytes = answer.Bytes;
        choice.Free = volume->FreeBytes();
        choice.Left = answer.Margin();
        choice.Slack = answer.Slack();
        choice.Fits = answer.Fits.value_or(false);
        choice.Default = cluster == preset;
        choices.push_back(choice);
    }
    const auto best = std::max_element(choices.begin(), choices.end(),
        [](const ClusterChoice &a, const ClusterChoice &b) { return a.Left < b.Left; });
    if (best != choices.end())
        best->Best = true;
    return choices;
}

} // namespace movra
