/*
 * Turns a folder path into a description of the FAT or exFAT volume it lies on, ready for
 * estimating a copy into it. ProbeMountedTarget drives the rest: it resolves the path, finds the
 * mount, takes cluster size and free space from statvfs, settles the format, and last has
 * ReadTargetFolder count what the folder already holds. The format comes from the mount type for
 * exFAT and otherwise from the device's first sector, with the block count standing in where a
 * vfat or msdos device cannot be read. The format and cluster size must be known before the folder
 * is read, since both decide how its entries are counted. Each step that fails ends the probe with
 * a message for the user.
 */
#include "core/copytarget.h"
#include "core/translate.h"

#include "core/textescape.h"

#include "core/copynames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace movra {

namespace {

constexpr size_t SectorBytes = 512;

std::optional<CopyFormat> FatTypeOf(int64_t dataClusters, bool fat32)
{
    if (fat32)
        return CopyFormat::Fat32;
    // 4,084 clusters give FAT12 and 4,085 give FAT16; the count has no say once fat32 is set.
    return dataClusters < 4085 ? CopyFormat::Fat12 : CopyFormat::Fat16;
}

// The first sector of the mount's device, or the error of reading it.
std::variant<std::array<unsigned char, SectorBytes>, int> ReadFirstSector(const std::string &device)
{
    const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno;
    std::array<unsigned char, SectorBytes> sector {};
    const ssize_t read = ::pread(fd, sector.data(), sector.size(), 0);
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    // A short read sets no errno, so it is reported as EIO.
    if (read != static_cast<ssize_t>(sector.size()))
        return read < 0 ? error : EIO;
    return sector;
}

} // namespace

std::optional<CopyFormat> FormatOfBootSector(std::span<const unsigned char> sector)
{
    // The readers below index the sector without a check of their own, up to byte 511.
    if (sector.size() < SectorBytes)
        return std::nullopt;
    // Little-endian whatever the host: bytes 00 02 read as 512.
    const auto u16 = [&sector](
                         size_t at) { return int64_t(sector[at]) | int64_t(sector[at + 1]) << 8; };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    // Tested before the FAT fields, which exFAT leaves zero and which the checks below would
    // refuse.
    if (std::string_view(reinterpret_cast<const char *>(sector.data()) + 3, 8) == "EXFAT   ")
        return CopyFormat::ExFat;
    if (sector[510] != 0x55 || sector[511] != 0xAA)
        return std::nullopt;
    const int64_t bytesPerSector = u16(11);
    const int64_t perCluster = sector[13];
    const int64_t reserved = u16(14);
    const int64_t fats = sector[16];
    const int64_t rootEntries = u16(17);
    // A 16-bit field of zero means that the 32-bit one holds the value; the FAT size below works
    // alike.
    const int64_t total = u16(19) != 0 ? u16(19) : u32(32);
    const int64_t fat16Size = u16(22);
    const int64_t fatSize = fat16Size != 0 ? fat16Size : u32(36);
    const auto powerOfTwo = [](int64_t n) { return n > 0 && (n & (n - 1)) == 0; };
    // Also keeps zero out of the divisions below.
    if (bytesPerSector < 512 || bytesPerSector > 4096 || !powerOfTwo(bytesPerSector)
        || !powerOfTwo(perCluster) || reserved < 1 || fats < 1 || fatSize < 1)
        return std::nullopt;
    // Rounded up to whole sectors: 224 entries of 32 bytes are 7,168 bytes, or 14 sectors of 512.
    // FAT32 has no fixed root, so its zero entries give 0.
    const int64_t rootSectors = (rootEntries * 32 + bytesPerSector - 1) / bytesPerSector;
    // A floppy of 2,880 sectors with 1 reserved, two FATs of 9 and 14 for the root leaves 2,847,
    // which at one sector per cluster makes it FAT12.
    const int64_t data = total - reserved - fats * fatSize - rootSectors;
    if (data <= 0)
        return std::nullopt;
    return FatTypeOf(data / perCluster, fat16Size == 0);
}

TargetFolder ReadTargetFolder(
    const std::string &folder, bool volumeRoot, CopyFormat format, int64_t clusterSize)
{
    TargetFolder holds;
    const bool fat = IsFat(format);
    // Returns before the names are read, so Entries stays at its default here.
    if (fat && format != CopyFormat::Fat32 && volumeRoot) {
        holds.Clusters = 0;
        return holds;
    }
    holds.Entries = fat ? (volumeRoot ? 0 : 2) : (volumeRoot ? 3 : 0);
    // A folder that cannot be opened keeps the starting count alone.
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            // Already in the starting count where the format stores them.
            if (name == "." || name == "..")
                continue;
            const NameCost cost = CostOfName(name);
            holds.Entries += fat ? FatEntriesOf(cost) : ExFatEntriesOf(cost);
        }
        ::closedir(dir);
    }
    struct stat info = {};
    const int64_t size = ::stat(folder.c_str(), &info) == 0 ? info.st_size : 0;
    // The largest of three, as a folder may keep clusters that its present names no longer fill:
    // 200 entries need 6,400 bytes, 2 clusters of 4,096, but a size of 12,288 makes it 3. A failed
    // stat leaves size at 0, and the entries decide.
    holds.Clusters = std::max<int64_t>(
        {1, CeilDiv(holds.Entries * 32, clusterSize), CeilDiv(size, clusterSize)});
    return holds;
}

std::variant<MountedTarget, std::string> ProbeMountedTarget(const std::string &folder)
{
    // realpath allocates the result with malloc, hence free as the deleter.
    const std::unique_ptr<char, decltype(&std::free)> canonical(
        ::realpath(folder.c_str(), nullptr), &std::free);
    struct stat info = {};
    if (!canonical || ::stat(canonical.get(), &info) != 0)
        return Fill(Tr("cannot open %1: %2"), {Quoted(folder), std::strerror(errno)});
    if (!S_ISDIR(info.st_mode))
        return Fill(Tr("%1 is not a directory"), {Quoted(folder)});
    MountedTarget target;
    target.Folder = canonical.get();
    const auto volume = VolumeShowing(target.Folder, ListAllMounts());
    if (!volume)
        return Fill(
            Tr("cannot find the volume that holds %1 (is /proc mounted?)"), {Quoted(folder)});
    target.Volume = *volume;
    struct statvfs space = {};
    if (::statvfs(target.Folder.c_str(), &space) != 0)
        return Fill(
            Tr("cannot query the volume of %1: %2"), {Quoted(folder), std::strerror(errno)});
    // statvfs counts its blocks in units of f_frsize; f_bsize serves only where that is zero.
    const int64_t unit = space.f_frsize != 0 ? static_cast<int64_t>(space.f_frsize)
                                             : static_cast<int64_t>(space.f_bsize);
    target.ClusterSize = unit;
    target.Free = static_cast<int64_t>(space.f_bavail) * unit;

    const std::string &type = volume->FsType;
    std::optional<CopyFormat> format;
    if (type == "exfat") {
        format = CopyFormat::ExFat;
    } else if (type == "vfat" || type == "msdos" || type == "fuseblk"
        || type.starts_with("fuse.")) {
        // Linux's FAT driver counts the data clusters as the volume's blocks; the boot sector,
        // where it can be read, says it outright.
        const auto sector = ReadFirstSector(volume->Device);
        // A sector that was read but not recognised leaves the format empty and ends in the
        // refusal below, even on vfat; the block count is used only when the read failed.
        if (const auto *bytes = std::get_if<0>(&sector))
            format = FormatOfBootSector(*bytes);
        else if (type == "vfat" || type == "msdos")
            format = FatTypeOf(static_cast<int64_t>(space.f_blocks), space.f_blocks >= 65525);
        else
            return Fill(Tr("cannot tell the format of %1 (%2 on %3): %4"),
                {Quoted(folder), EscapeName(type), EscapeName(volume->Device),
                    std::strerror(std::get<1>(sector))});
    }
    if (!format)
        return Fill(Tr("%1 is on a volume of type %2; a target must be on FAT12, FAT16, FAT32 or "
                       "exFAT"),
            {Quoted(folder), EscapeName(type)});
    target.Format = *format;
    if (!ClusterSizeAllowed(target.Format, target.ClusterSize))
        return Fill(Tr("%1 reports clusters of %2 bytes, which the model of %3 does not cover"),
            {Quoted(folder), std::to_string(target.ClusterSize), CopyFormatName(target.Format)});
    // Both sides are compared as text, which is why Folder is the resolved path: "/mnt/stick/."
    // arrives here as "/mnt/stick".
    target.Holds = ReadTargetFolder(
        target.Folder, target.Folder == volume->Root, target.Format, target.ClusterSize);
    return target;
}

} // namespace movra
