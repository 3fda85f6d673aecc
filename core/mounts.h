#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace movra {

struct MountedVolume
{
    std::string Root; // where it is mounted, e.g. "/home"
    std::string Device; // the mount source, e.g. "/dev/sda2"
    std::string FsType; // e.g. "ext4"
    // The directory of its filesystem that the mount shows: "/" for a whole volume, the
    // subdirectory for a bind mount of one (e.g. "/usr/share/doc"), the subvolume's path for a
    // btrfs subvolume.
    std::string FsRoot = "/";
    // The kernel's id of the mount, the first field of mountinfo; 0 where unknown.
    uint64_t MountId = 0;

    bool operator==(const MountedVolume &) const = default;
};

// True when the mount shows its whole filesystem rather than a subtree of it.
inline bool ShowsWholeFilesystem(const MountedVolume &mount)
{
    return mount.FsRoot == "/";
}

// Every mount of the text of /proc/self/mountinfo, in its order (later mounts cover earlier
// ones at the same place), with the kernel's octal escapes (\040 for a space, \011, \012, \134)
// decoded. Malformed lines are left out.
std::vector<MountedVolume> ParseMountInfo(std::string_view text);

// True for filesystem types that hold no files of a disk: proc, sysfs, cgroup, devpts, mqueue
// and their kind. tmpfs is not one of them: its files take memory and it has a capacity.
bool IsPseudoFilesystem(std::string_view fsType);

// The mounts of real filesystems, for a volume list. Reads only the kernel's mount table and
// never touches a mount, so a hung network mount cannot block it. Empty if the table cannot
// be read.
std::vector<MountedVolume> ListMountedVolumes();

// Every mount, pseudo filesystems included, for an exact VolumeHolding().
std::vector<MountedVolume> ListAllMounts();

// The mount whose root is the longest prefix (by whole path components) of the canonical form
// of the path; among equal roots the last one mounted. Only the path's own components are
// resolved. Empty if the path cannot be resolved or no mount holds it.
std::optional<MountedVolume> VolumeHolding(
    const std::string &path, const std::vector<MountedVolume> &mounts);

// The same for a path that is already canonical; touches nothing. A mount hidden by a later one
// on a directory above it (a mount on /mnt/x, then one on /mnt) still counts here.
std::optional<MountedVolume> VolumeHoldingCanonical(
    std::string_view canonicalPath, const std::vector<MountedVolume> &mounts);

// The mount that the existing path really lies on: the one whose id the kernel gives for it
// (statx), so that a mount hidden by a later one above it is never taken; by its name as
// VolumeHoldingCanonical where the kernel gives no mount id. The path must be canonical.
std::optional<MountedVolume> VolumeShowing(
    const std::string &canonicalPath, const std::vector<MountedVolume> &mounts);

// The highest directory above the canonical directory, itself included, that lies on the same
// filesystem: its mount point as far as this process sees the tree, also for a volume that the
// mount table does not list (the root of a plain chroot, whose mount point lies outside it). The
// directory itself where it cannot be examined.
std::string TopOfFilesystem(const std::string &directory);

} // namespace movra
