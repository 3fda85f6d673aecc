#pragma once

#include <cstdint>
#include <string>

namespace movra {

// The unit a filesystem really allocates files in, and what it can do that the block count of a
// file does not show.
struct AllocationUnit
{
    // Bytes per unit; 0 when the volume could not be queried.
    int64_t Bytes = 0;
    // False where files are not stored in whole units (tails packed together, data compressed
    // into blocks of its own): no row of the model is then the waste that is real.
    bool SlackApplies = true;
    // How Bytes was found, as the report says it: "superblock", "root directory" or
    // "fragment size".
    std::string Source = "fragment size";
    // Why slack does not apply, when it does not; a phrase that follows "this filesystem".
    std::string WhyNot;
    // The filesystem can share extents between files (reflink, snapshots) or compress them;
    // neither shows in a file's block count, so its extents have to be read.
    bool MayShare = false;
    bool MayCompress = false;
    // btrfs: the extents can be read from the filesystem's own extent items, many files at a
    // time (root only), in place of each file's extent map.
    bool ExtentItems = false;
    // The largest file with no blocks that may still hold data (kept in its inode or in the
    // metadata): a larger file with no blocks is a hole from end to end. 0 on ext4, which counts
    // inline data as the sectors of its size; the largest number where the filesystem does not
    // say.
    int64_t InlineLimit = INT64_MAX;
};

// The allocation unit of the filesystem that holds path. On ext4 the superblock is read from the
// block device of the path's device number where that can be opened (root) and belongs to this
// very filesystem (its UUID gives the filesystem id that statfs reports); without it the root
// directory's allocation is the witness of a bigalloc cluster. fragmentSize is what statvfs
// gave and is the answer wherever the filesystem says nothing better.
AllocationUnit QueryAllocationUnit(const std::string &path, int64_t fragmentSize);

} // namespace movra
