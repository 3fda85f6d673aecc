#pragma once

#include "core/fatcopy.h"
#include "core/mounts.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace movra {

// A folder of a mounted FAT or exFAT volume that a copy would go into.
struct MountedTarget
{
    // The folder, canonical.
    std::string Folder;
    MountedVolume Volume;
    CopyFormat Format = CopyFormat::ExFat;
    int64_t ClusterSize = 0;
    // What the volume has free for the user (statvfs).
    int64_t Free = 0;
    // What the folder holds now, for what a copy into it grows it by.
    TargetFolder Holds;
};

// What a folder of a mounted volume of that format holds: the entries its names take (with "."
// and ".." on FAT but in the root; on exFAT's root the label, bitmap and up-case entries), and
// the clusters it takes (its size, which both drivers give as whole clusters). A FAT12 or FAT16
// root lies outside the data area and does not grow.
TargetFolder ReadTargetFolder(
    const std::string &folder, bool volumeRoot, CopyFormat format, int64_t clusterSize);

// The format of a volume by its first sector: exFAT by its name; FAT by its parameter block,
// FAT32 where the block gives no 16-bit FAT size and otherwise FAT12 below 4,085 clusters, as
// Linux's driver decides. Nothing for any other sector.
std::optional<CopyFormat> FormatOfBootSector(std::span<const unsigned char> sector);

// The target that a folder offers: format, cluster size and free space from the mount. The
// format comes from the mount type (vfat, msdos, exfat), or where that says only "fuseblk" from
// the device's boot sector, which takes read access to the device. A message for the user when
// the folder cannot be read or is on another kind of volume.
std::variant<MountedTarget, std::string> ProbeMountedTarget(const std::string &folder);

} // namespace movra
