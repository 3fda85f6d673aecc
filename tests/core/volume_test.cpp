/*
 * Checks how a cluster size picks its table row, how capacity is computed and how a live
 * filesystem is queried. The first two work on fixed numbers, while the query is compared with a
 * direct statvfs call on the temporary directory.
 */
#include "core/volume.h"

#include "core/numberformat.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <filesystem>

namespace movra {
namespace {

TEST(VolumeTest, OwnRowIsTheFirstEqualSizeElseThePreviousRow)
{
    struct Case
    {
        int64_t ClusterSize;
        int Previous;
        int Expected;
    };
    // The first case starts from row 3 to show that a match overrides the previous row: 512 gives
    // 0.
    const Case cases[] = {
        {512, 3, 0}, {2048, 0, 1}, {4096, 0, 2}, {8192, 0, 3}, {16384, 0, 4}, {32768, 0, 5},
        {65536, 0, 6}, {1024, 2, 2}, // 720 KB floppy after a 4 KB disk: the marker stays
        {1024, 0, 0}, // ... and before any matching volume it stays on row 0
        {131072, 5, 5}, // exFAT card sizes have no row
        {0, 4, 4}, {4096 + (int64_t(1) << 32), 1, 1}, // no truncation to 32 bits finds row 2
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChooseOwnRow(c.ClusterSize, c.Previous), c.Expected) << c.ClusterSize;
}

TEST(VolumeTest, CapacityIsTheSixtyFourBitProduct)
{
    EXPECT_EQ(FormatNumber((VolumeGeometry {32768, 65000}.Capacity()), ","), "2,129,920,000");
    EXPECT_EQ((VolumeGeometry {65536, 65535}.Capacity()), int64_t(65536) * 65535);
    // 2^12 times 2^32 is 2^44, the one product here that needs more than 32 bits even unsigned.
    EXPECT_EQ((VolumeGeometry {4096, int64_t(1) << 32}.Capacity()), int64_t(1) << 44);
}

TEST(VolumeTest, QueryVolumeReportsTheFilesystemOfThePath)
{
    const std::string here = std::filesystem::temp_directory_path();
    struct statvfs expected = {};
    ASSERT_EQ(::statvfs(here.c_str(), &expected), 0);
    const auto geometry = QueryVolume(here);
    ASSERT_TRUE(geometry.has_value());
    // statvfs counts f_blocks in units of f_frsize, not f_bsize, so these two fields belong
    // together in the capacity.
    EXPECT_EQ(geometry->ClusterSize, static_cast<int64_t>(expected.f_frsize));
    EXPECT_EQ(geometry->TotalClusters, static_cast<int64_t>(expected.f_blocks));
    EXPECT_GT(geometry->Capacity(), 0);
}

TEST(VolumeTest, QueryVolumeFailsForAMissingPath)
{
    EXPECT_FALSE(QueryVolume("/nonexistent-movra-path/below").has_value());
    EXPECT_FALSE(QueryVolume("").has_value());
}

} // namespace
} // namespace movra
