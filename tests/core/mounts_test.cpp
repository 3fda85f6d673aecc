/*
 * Checks the reading of a mount table in the mountinfo text format and the search in it for the
 * mount that a path lies on. Most cases parse the fixed SampleTable, so their results don't depend
 * on the machine. The last two tests use the live table instead: one makes two mounts of its own,
 * the other reads what is there, and both skip where the system doesn't allow for them.
 * VolumeHoldingCanonical goes by names alone, and the live tests show where VolumeShowing and
 * VolumeHolding answer differently.
 */
#include "core/mounts.h"

#include "tests/support/temptree.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>

namespace movra {
namespace {

// The order of the rows matters: the tests index the parsed result, and the rows with ids 31 and
// 36 both mount on /home. The last two lines must be dropped, one being plain words and the other
// lacking the "-" separator, which leaves 14 of 16.
const char *const SampleTable =
    "22 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "24 22 0:22 / /sys rw,nosuid shared:7 - sysfs sysfs rw\n"
    "25 24 0:23 / /sys/fs/cgroup rw shared:8 - cgroup2 cgroup2 rw\n"
    "26 22 0:5 / /dev rw,nosuid - devtmpfs udev rw,size=4k\n"
    "27 26 0:24 / /dev/pts rw - devpts devpts rw,gid=5\n"
    "28 26 0:25 / /dev/mqueue rw - mqueue mqueue rw\n"
    "30 22 0:27 / /run rw,nosuid shared:5 - tmpfs tmpfs rw,size=1m\n"
    "31 22 8:2 / /home rw,relatime shared:30 master:2 - ext4 /dev/sda2 rw\n"
    "32 22 8:17 / /media/usb\\040stick rw,relatime shared:31 - vfat /dev/sdb1 rw\n"
    "33 22 0:40 / /mnt/back\\134slash\\011tab rw - nfs4 server:/export\\040share rw\n"
    "34 31 8:2 /shared\\040dir /home/bind rw shared:32 - ext4 /dev/sda2 rw\n"
    "35 22 8:3 / /homer rw - xfs /dev/sda3 rw\n"
    "36 31 8:4 / /home rw - btrfs /dev/sda4 rw\n"
    "this line is not a mount\n"
    "37 22 8:5 / /broken rw shared:1 ext4 /dev/sda5 rw\n";

TEST(MountsTest, ParseMountInfoDecodesEveryMount)
{
    // The expected values are mount point, device, type, root within the filesystem and mount id.
    // Octal escapes are decoded in paths and device names alike: \040 is a space, \134 a
    // backslash, \011 a tab.
    const std::vector<MountedVolume> mounts = ParseMountInfo(SampleTable);
    ASSERT_EQ(mounts.size(), 14u);
    EXPECT_EQ(mounts[0], (MountedVolume {"/", "/dev/vda", "ext4", "/", 22}));
    EXPECT_EQ(mounts[1], (MountedVolume {"/proc", "proc", "proc", "/", 23}));
    // Optional fields ("shared:30 master:2") come before the "-" separator.
    EXPECT_EQ(mounts[8], (MountedVolume {"/home", "/dev/sda2", "ext4", "/", 31}));
    EXPECT_EQ(mounts[9], (MountedVolume {"/media/usb stick", "/dev/sdb1", "vfat", "/", 32}));
    EXPECT_EQ(mounts[10],
        (MountedVolume {"/mnt/back\\slash\ttab", "server:/export share", "nfs4", "/", 33}));
    // A bind mount of a subdirectory names that subdirectory of its filesystem as its root.
    EXPECT_EQ(mounts[11], (MountedVolume {"/home/bind", "/dev/sda2", "ext4", "/shared dir", 34}));
    // Rows 8 and 11 share /dev/sda2, so the device can't tell them apart; only the root within the
    // filesystem does, "/" against "/shared dir".
    EXPECT_FALSE(ShowsWholeFilesystem(mounts[11]));
    EXPECT_TRUE(ShowsWholeFilesystem(mounts[8]));
    EXPECT_EQ(mounts[13], (MountedVolume {"/home", "/dev/sda4", "btrfs", "/", 36}));
}

TEST(MountsTest, ParseMountInfoToleratesOddText)
{
    EXPECT_TRUE(ParseMountInfo("").empty());
    EXPECT_TRUE(ParseMountInfo("\n\n").empty());
    // No trailing newline, and an escape cut short at the end of a field.
    const auto mounts = ParseMountInfo("1 0 8:1 / /a\\04 rw - ext4 /dev/x rw");
    ASSERT_EQ(mounts.size(), 1u);
    // An escape needs three octal digits; with two, the text stays as it was written.
    EXPECT_EQ(mounts[0].Root, "/a\\04");
}

TEST(MountsTest, PseudoFilesystemsAreNotVolumes)
{
    for (const char *type : {"proc", "sysfs", "cgroup", "cgroup2", "devpts", "mqueue", "devtmpfs",
             "debugfs", "tracefs", "securityfs", "bpf", "autofs"})
        EXPECT_TRUE(IsPseudoFilesystem(type)) << type;
    // tmpfs counts as a volume although it has no disk behind it, while devtmpfs above doesn't.
    for (const char *type :
        {"ext4", "xfs", "btrfs", "vfat", "exfat", "ntfs3", "nfs4", "fuseblk", "tmpfs"})
        EXPECT_FALSE(IsPseudoFilesystem(type)) << type;
}

TEST(MountsTest, TheMostSpecificMountHoldsAPath)
{
    const std::vector<MountedVolume> mounts = ParseMountInfo(SampleTable);
    const std::pair<const char *, const char *> cases[] = {
        {"/", "/"},
        {"/etc/passwd", "/"},
        {"/home", "/home"},
        {"/home/user/file", "/home"},
        {"/homer/x", "/homer"}, // a prefix only by characters does not count
        {"/home/bind/x", "/home/bind"},
        {"/media/usb stick/DCIM", "/media/usb stick"},
        {"/media/usb", "/"},
        {"/proc/self", "/proc"},
        {"/sys/fs/cgroup/x", "/sys/fs/cgroup"},
    };
    for (const auto &[path, root] : cases) {
        // A mount point holds a path that equals it or continues it after a slash, and the longest
        // such mount point wins: /home/bind/x matches /, /home and /home/bind, and gets the last.
        const auto holder = VolumeHoldingCanonical(path, mounts);
        ASSERT_TRUE(holder.has_value()) << path;
        EXPECT_EQ(holder->Root, root) << path;
    }
    // Of two mounts on /home the later covers the earlier.
    EXPECT_EQ(VolumeHoldingCanonical("/home/user", mounts)->FsType, "btrfs");
    EXPECT_FALSE(VolumeHoldingCanonical("relative/path", mounts).has_value());
    EXPECT_FALSE(VolumeHoldingCanonical("/home", {}).has_value());
}

// A mount on /t/m/x and then one on /t/m, which hides the first: /t/m/x is now a directory of the
// second mount. Its name alone would point at the first.
TEST(MountsTest, AHiddenMountNeverHoldsAPath)
{
    testing::TempTree tree;
    tree.Dir("m/x");
    const std::string hidden = tree.Path("m/x");
    const std::string covering = tree.Path("m");
    // Mounting needs privileges that an ordinary test run lacks, so a refusal here skips the test.
    if (::mount("hidden", hidden.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mounting is not allowed here";
    const bool covered = ::mount("covering", covering.c_str(), "tmpfs", 0, "size=2m") == 0;
    // With the second mount in place, m/x no longer exists by name, so the directory is made
    // inside the covering filesystem.
    const bool madeDirectory = covered && ::mkdir(hidden.c_str(), 0755) == 0;
    // The table and the lookups are taken while both mounts stand, and judged only after the
    // unmounting, so that a failed assertion can't leave mounts behind.
    const std::vector<MountedVolume> mounts = ListAllMounts();
    const auto byName = VolumeHoldingCanonical(hidden, mounts);
    const auto shown = VolumeShowing(hidden, mounts);
    const auto ofRoot = VolumeShowing("/", mounts);
    if (covered)
        ::umount2(covering.c_str(), MNT_DETACH);
    ::umount2(hidden.c_str(), MNT_DETACH);
    // The covering mount goes first: until it is detached, the path m/x leads to its directory and
    // not to the hidden mount.
    ASSERT_TRUE(covered && madeDirectory);
    ASSERT_TRUE(byName.has_value());
    EXPECT_EQ(byName->Device, "hidden");
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->Device, "covering");
    EXPECT_EQ(shown->Root, covering);
    // A chroot's mount table may have no entry for its root.
    if (ofRoot) {
        EXPECT_EQ(ofRoot->Root, "/");
    }
    EXPECT_FALSE(VolumeShowing("/nonexistent-movra-path", {}).has_value());
}

TEST(MountsTest, TheLiveTableHasTheRootAndNoPseudoFilesystems)
{
    if (!VolumeShowing("/", ListAllMounts()))
        GTEST_SKIP() << "the mount table has no entry for / (a chroot, or no /proc)";
    const std::vector<MountedVolume> volumes = ListMountedVolumes();
    ASSERT_FALSE(volumes.empty());
    for (const MountedVolume &volume : volumes)
        EXPECT_FALSE(IsPseudoFilesystem(volume.FsType)) << volume.Root;

    const auto holder = VolumeHolding(std::filesystem::temp_directory_path(), ListAllMounts());
    ASSERT_TRUE(holder.has_value());
    EXPECT_FALSE(holder->Root.empty());
    // By name alone "/" would hold this path; VolumeHolding gives nothing because the path doesn't
    // exist.
    EXPECT_FALSE(VolumeHolding("/nonexistent-movra-path", ListAllMounts()).has_value());
}

} // namespace
} // namespace movra
