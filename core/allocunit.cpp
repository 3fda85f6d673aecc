#include "core/allocunit.h"

#include "core/translate.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <optional>

namespace movra {

namespace {

constexpr uint32_t Ext4Magic = 0xEF53;
constexpr uint32_t BtrfsMagic = 0x9123683E;
constexpr uint32_t XfsMagic = 0x58465342;
constexpr uint32_t SquashfsMagic = 0x73717368;
constexpr uint32_t ErofsMagic = 0xE0F5E1E2;

// The ext4 superblock lies 1024 bytes into the device; the offsets of the fields read here.
constexpr off_t Ext4SuperblockOffset = 1024;
constexpr size_t Ext4LogBlockSize = 0x18;
constexpr size_t Ext4LogClusterSize = 0x1C;
constexpr size_t Ext4Magic16 = 0x38;
constexpr size_t Ext4RoCompat = 0x64;
constexpr size_t Ext4Uuid = 0x68;
constexpr uint32_t Ext4Bigalloc = 0x0200;

// The first members of XFS's geometry (its version 1 form, which every kernel answers), as far
// as the feature flags.
struct XfsGeometry
{
    uint32_t BlockSize, RtExtSize, AgBlocks, AgCount, LogBlocks, SectSize, InodeSize, ImaxPct;
    uint64_t DataBlocks, RtBlocks, RtExtents, LogStart;
    unsigned char Uuid[16];
    uint32_t Sunit, Swidth;
    int32_t Version;
    uint32_t Flags, LogSectSize, RtSectSize, DirBlockSize;
};
const unsigned long XfsGetGeometry = _IOR('X', 100, XfsGeometry);
constexpr uint32_t XfsReflink = 0x100000;

uint32_t Little32(const unsigned char *at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint64_t Little64(const unsigned char *at)
{
    return uint64_t(Little32(at)) | uint64_t(Little32(at + 4)) << 32;
}

// The node of the block device with this number, as the kernel names it.
std::optional<std::string> DeviceNode(dev_t device)
{
    std::ifstream uevent("/sys/dev/block/" + std::to_string(major(device)) + ":"
        + std::to_string(minor(device)) + "/uevent");
    std::string line;
    while (std::getline(uevent, line)) {
        if (line.starts_with("DEVNAME="))
            return "/dev/" + line.substr(8);
    }
    return std::nullopt;
}

// The cluster that the superblock of an ext4 volume gives: 0 where it cannot be read or is not
// the superblock of the filesystem that statfs described.
int64_t Ext4ClusterFromSuperblock(const struct stat &root, const struct statfs &fs)
{
    const auto node = DeviceNode(root.st_dev);
    if (!node)
        return 0;
    const int fd = ::open(node->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return 0;
    std::array<unsigned char, 1024> block {};
    const ssize_t read = ::pread(fd, block.data(), block.size(), Ext4SuperblockOffset);
    ::close(fd);
    if (read != static_cast<ssize_t>(block.size()))
        return 0;
    if ((uint32_t(block[Ext4Magic16]) | uint32_t(block[Ext4Magic16 + 1]) << 8) != Ext4Magic)
        return 0;
    // ext4 reports the two halves of its UUID folded together as the filesystem id.
    const uint64_t id = Little64(&block[Ext4Uuid]) ^ Little64(&block[Ext4Uuid + 8]);
    uint32_t reported[2];
    static_assert(sizeof reported == sizeof fs.f_fsid);
    std::memcpy(reported, &fs.f_fsid, sizeof reported);
    if (reported[0] != uint32_t(id) || reported[1] != uint32_t(id >> 32))
        return 0;
    const uint32_t logBlock = Little32(&block[Ext4LogBlockSize]);
    const uint32_t logCluster = Little32(&block[Ext4LogClusterSize]);
    const bool bigalloc = (Little32(&block[Ext4RoCompat]) & Ext4Bigalloc) != 0;
    const uint32_t shift = bigalloc ? logCluster : logBlock;
    if (shift > 20)
        return 0;
    return int64_t(1024) << shift;
}

// The cluster of a bigalloc volume as its root directory shows it: a directory of one cluster
// holds no more than half of it, and ext4 gives a directory no space beyond its size other
// than one block of attributes, so an excess of more than a block is the cluster. 0 where the
// directory says nothing of it.
int64_t Ext4ClusterFromRoot(const struct stat &root, int64_t fragmentSize)
{
    // Inode 2 is the root of every ext4 filesystem; any other directory may have grown.
    if (root.st_ino != 2)
        return 0;
    const int64_t allocated = int64_t(root.st_blocks) * 512;
    if (fragmentSize <= 0 || allocated < 2 * fragmentSize || allocated % fragmentSize != 0)
        return 0;
    if ((allocated & (allocated - 1)) != 0)
        return 0;
    if (root.st_size > allocated / 2 || allocated - root.st_size <= fragmentSize)
        return 0;
    return allocated;
}

} // namespace

AllocationUnit QueryAllocationUnit(const std::string &path, int64_t fragmentSize)
{
    AllocationUnit unit;
    unit.Bytes = fragmentSize;
    struct statfs fs = {};
    if (::statfs(path.c_str(), &fs) != 0)
        return unit;
    switch (static_cast<uint32_t>(fs.f_type)) {
    case Ext4Magic: {
        struct stat root = {};
        if (::stat(path.c_str(), &root) != 0)
            break;
        // ext4 reports a file whose data lives in its inode (inline_data) with at least the
        // sectors of its size, so that archivers do not take it for a hole: a file with no
        // blocks holds no data, whether or not the volume can keep data inline.
        unit.InlineLimit = 0;
        if (const int64_t cluster = Ext4ClusterFromSuperblock(root, fs); cluster > 0) {
            unit.Bytes = cluster;
            unit.Source = "superblock";
        } else if (const int64_t seen = Ext4ClusterFromRoot(root, fragmentSize); seen > 0) {
            unit.Bytes = seen;
            unit.Source = "root directory";
        }
        break;
    }
    case BtrfsMagic:
        unit.MayShare = unit.MayCompress = unit.ExtentItems = true;
        break;
    case XfsMagic: {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        XfsGeometry geometry {};
        // A kernel that does not answer leaves sharing possible.
        unit.MayShare = fd < 0 || ::ioctl(fd, XfsGetGeometry, &geometry) != 0
            || (geometry.Flags & XfsReflink) != 0;
        if (fd >= 0)
            ::close(fd);
        break;
    }
    case SquashfsMagic:
        unit.SlackApplies = false;
        unit.WhyNot = N_("packs the tails of files together and compresses its data");
        break;
    case ErofsMagic:
        unit.SlackApplies = false;
        unit.WhyNot = N_("keeps the tails of files beside their inodes or compresses its data");
        break;
    default:
        break;
    }
    return unit;
}

} // namespace movra
