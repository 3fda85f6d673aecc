#include "core/extents.h"

#include <endian.h>
#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/btrfs_tree.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/futex.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

namespace movra {

namespace {

// Whether value and unit are small enough for 64-bit arithmetic, which every file's size and
// offset is but at the very end of the range: a 128-bit division is a call of its own.
bool Small(Int128 value, int64_t unit)
{
    return value >= 0 && value < Int128(int64_t(1) << 62) && unit <= (int64_t(1) << 32);
}

// In 128 bits: a file of nearly 2^63 bytes ends in a unit past the 64-bit range.
Int128 RoundUp(Int128 value, int64_t unit)
{
    if (Small(value, unit)) {
        const int64_t small = value.SaturatedInt64();
        return (small + unit - 1) / unit * unit;
    }
    return (value + unit - 1) / unit * unit;
}

Int128 RoundDown(Int128 value, int64_t unit)
{
    if (Small(value, unit)) {
        const int64_t small = value.SaturatedInt64();
        return small / unit * unit;
    }
    return value / unit * unit;
}

Int128 Larger(Int128 a, Int128 b)
{
    return a < b ? b : a;
}

Int128 Smaller(Int128 a, Int128 b)
{
    return a < b ? a : b;
}

// Data kept with the filesystem's metadata: inline extents, and tails packed beside others.
bool IsInline(uint32_t flags)
{
    return (flags & FIEMAP_EXTENT_DATA_INLINE) != 0
        || (flags & (FIEMAP_EXTENT_DATA_TAIL | FIEMAP_EXTENT_NOT_ALIGNED))
        == (FIEMAP_EXTENT_DATA_TAIL | FIEMAP_EXTENT_NOT_ALIGNED);
}

// Opens a file only to read its map: never a FIFO's wait, and its access time left alone where
// the kernel lets it be asked (an open that reads nothing does not touch it anyway). Only the
// owner or a capable user may ask: once refused, it is not asked again, as every refusal costs
// a second open.
int OpenForMap(int dirFd, const char *name, std::atomic<bool> &noAtimeRefused)
{
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (noAtimeRefused.load(std::memory_order_relaxed))
        return ::openat(dirFd, name, flags);
    int fd = ::openat(dirFd, name, flags | O_NOATIME);
    if (fd < 0 && errno == EPERM) {
        noAtimeRefused.store(true, std::memory_order_relaxed);
        fd = ::openat(dirFd, name, flags);
    }
    return fd;
}

// The whole map of the open file, or false where the filesystem has none to give.
bool ReadMap(int fd, std::vector<FileExtent> &extents)
{
    constexpr uint32_t Batch = 64;
    // The request's head and its array of extents, in one block as the kernel wants them.
    alignas(struct fiemap) unsigned char
        buffer[sizeof(struct fiemap) + Batch * sizeof(struct fiemap_extent)];
    auto *map = reinterpret_cast<struct fiemap *>(buffer);
    uint64_t start = 0;
    extents.clear();
    for (;;) {
        std::memset(map, 0, sizeof *map);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = Batch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0)
            return false;
        const uint32_t got = map->fm_mapped_extents;
        for (uint32_t i = 0; i < got; ++i) {
            const struct fiemap_extent &extent = map->fm_extents[i];
            extents.push_back(
                {static_cast<int64_t>(extent.fe_logical), static_cast<int64_t>(extent.fe_physical),
                    static_cast<int64_t>(extent.fe_length), extent.fe_flags});
        }
        if (got < Batch || (map->fm_extents[got - 1].fe_flags & FIEMAP_EXTENT_LAST))
            return true;
        const struct fiemap_extent &last = map->fm_extents[got - 1];
        start = last.fe_logical + last.fe_length;
    }
}

} // namespace

void DiskUse::Merge(const DiskUse &other)
{
    Allocated += other.Allocated;
    Slack += other.Slack;
    Held += other.Held;
    Holes.Merge(other.Holes);
    Unwritten.Merge(other.Unwritten);
    PastEnd.Merge(other.PastEnd);
    Inline.Merge(other.Inline);
    Shared.Merge(other.Shared);
    Compressed.Merge(other.Compressed);
    CompressedDisk += other.CompressedDisk;
    CompressedUnknown += other.CompressedUnknown;
    Measured += other.Measured;
    Unmeasured += other.Unmeasured;
}

ExtentMeter::ExtentMeter(const AllocationUnit &unit)
    : m_unit(std::max<int64_t>(unit.Bytes, 1))
    , m_always(unit.MayShare || unit.MayCompress)
    , m_items(unit.ExtentItems)
    , m_inlineLimit(unit.InlineLimit)
    , m_seen(std::make_unique<SeenStripe[]>(SeenStripes))
{ }

bool ExtentMeter::Needs(int64_t size, int64_t blocks) const
{
    if (m_always && (size > 0 || blocks > 0))
        return true;
    return Int128(blocks) * 512 != RoundUp(size, m_unit);
}

bool ExtentMeter::ItemsHoldBlocks(const std::vector<FileExtent> &items, int64_t blocks) const
{
    // The block count takes in data still to be written out, which has no extent item yet (the
    // items are only made once it is on the disk): where the items fall short of it, the map
    // says what that data is.
    Int128 held = 0;
    for (const FileExtent &item : items)
        held += RoundUp(item.Length, m_unit);
    return held >= Int128(blocks) * 512;
}

void ExtentMeter::CountWhole(int64_t size, DiskUse &use) const
{
    const Int128 allocated = RoundUp(size, m_unit);
    use.Allocated += allocated;
    use.Slack += allocated - size;
    use.Held += size;
}

void ExtentMeter::CountByBlocks(int64_t size, int64_t blocks, DiskUse &use) const
{
    const Int128 allocated = Int128(blocks) * 512;
    const Int128 whole = RoundUp(size, m_unit);
    use.Allocated += allocated;
    // Only a file with all of its units has its tail for certain.
    if (allocated >= whole)
        use.Slack += whole - size;
    use.Held += Smaller(size, allocated);
    ++use.Unmeasured;
}

void ExtentMeter::Count(int dirFd, const char *name, uint64_t inode, int64_t size, int64_t blocks,
    DiskUse &use, uint64_t device, uint64_t runEnd)
{
    if (!Needs(size, blocks)) {
        CountWhole(size, use);
        return;
    }
    // Every block a file has, written, unwritten or still to be written, is in its block count:
    // with none and too large for its data to be in the inode it is a hole from end to end, as
    // its map would show with no extent at all.
    if (blocks == 0 && size > m_inlineLimit && !m_always) {
        Add(FileUse {.Holes = size}, 0, use);
        return;
    }
    if (m_items && dirFd >= 0 && !m_searchRefused.load(std::memory_order_relaxed)) {
        thread_local std::vector<FileExtent> items;
        int64_t compressedDisk = 0;
        int64_t compressedShared = 0;
        if (ExtentsFromItems(dirFd, device, inode, runEnd, items, compressedDisk, compressedShared)
            && ItemsHoldBlocks(items, blocks)) {
            FileUse file = Classify(size, items.data(), items.size());
            file.Shared += compressedShared;
            Add(file, compressedDisk, use);
            return;
        }
    }
    const int fd = OpenForMap(dirFd, name, m_noAtimeRefused);
    // One vector per thread: the map of most files fits a single batch and no allocation.
    thread_local std::vector<FileExtent> extents;
    if (fd < 0 || !ReadMap(fd, extents)) {
        if (fd >= 0)
            ::close(fd);
        CountByBlocks(size, blocks, use);
        return;
    }
    const FileUse file = Classify(size, extents.data(), extents.size());
    int64_t compressedDisk = 0;
    int64_t compressedShared = 0;
    if (file.Compressed > 0 && !CompressedSize(fd, inode, compressedDisk, compressedShared))
        compressedDisk = -1;
    ::close(fd);
    FileUse whole = file;
    whole.Shared += compressedShared;
    Add(whole, compressedDisk, use);
}

ExtentMeter::FileUse ExtentMeter::Classify(int64_t size, const FileExtent *extents, size_t count)
{
    FileUse file;
    const Int128 end = RoundUp(size, m_unit);
    Int128 covered = 0;
    // Where the last unit counted ends: extents smaller than a unit (bigalloc) share units.
    Int128 counted = 0;
    for (size_t i = 0; i < count; ++i) {
        const FileExtent &extent = extents[i];
        const Int128 last = Int128(extent.Logical) + extent.Length;
        const Int128 inFile = Larger(0, Smaller(last, size) - extent.Logical);
        covered += inFile;
        if (IsInline(extent.Flags)) {
            file.Inline += inFile;
            continue;
        }
        if (extent.Flags & FIEMAP_EXTENT_ENCODED) {
            file.Compressed += inFile;
            continue;
        }
        const Int128 from = Larger(RoundDown(extent.Logical, m_unit), counted);
        const Int128 to = Larger(RoundUp(last, m_unit), from);
        if ((extent.Flags & FIEMAP_EXTENT_SHARED) && !FirstSight(extent.Physical)) {
            file.Shared += to - from;
            continue;
        }
        file.Allocated += to - from;
        counted = to;
        if (extent.Flags & FIEMAP_EXTENT_UNWRITTEN)
            file.Unwritten += inFile;
        file.PastEnd += Larger(0, to - Larger(from, end));
        // The unit that holds the file's last byte.
        if (size > 0 && extent.Logical < size && Int128(size) <= last)
            file.Slack = Smaller(to, end) - size;
    }
    file.Holes = Larger(0, Int128(size) - covered);
    file.Held = size - file.Holes;
    return file;
}

void ExtentMeter::Add(const FileUse &file, Int128 compressedDisk, DiskUse &use)
{
    use.Allocated += file.Allocated;
    use.Slack += file.Slack;
    use.Held += file.Held;
    use.Holes.Add(file.Holes);
    use.Unwritten.Add(file.Unwritten);
    use.PastEnd.Add(file.PastEnd);
    use.Inline.Add(file.Inline);
    use.Shared.Add(file.Shared);
    use.Compressed.Add(file.Compressed);
    if (file.Compressed > 0) {
        if (compressedDisk >= 0) {
            use.Allocated += compressedDisk;
            use.CompressedDisk += compressedDisk;
        } else {
            ++use.CompressedUnknown;
        }
    }
    ++use.Measured;
}

namespace {

// Spreads an extent start over all 64 bits: starts are multiples of the block size, and both the
// stripe and the slot come from the hash's bits.
uint64_t MixStart(int64_t start)
{
    auto x = static_cast<uint64_t>(start);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

} // namespace

bool ExtentMeter::SeenStripe::Insert(int64_t start, uint64_t hash)
{
    if (start == 0)
        return !std::exchange(Zero, true);
    if (2 * (Count + 1) > Slots.size()) {
        std::vector<int64_t> old(std::max<size_t>(Slots.size() * 2, 1024), 0);
        old.swap(Slots);
        Count = 0;
        for (const int64_t kept : old) {
            if (kept != 0)
                Insert(kept, MixStart(kept));
        }
    }
    const size_t mask = Slots.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        if (Slots[at] == start)
            return false;
        if (Slots[at] == 0) {
            Slots[at] = start;
            ++Count;
            return true;
        }
    }
}

ExtentMeter::SeenLeaf *ExtentMeter::FindLeaf(uint64_t key)
{
    const SeenDirectory *directory = m_directory.load(std::memory_order_acquire);
    if (!directory)
        return nullptr;
    for (size_t at = MixStart(static_cast<int64_t>(key)) & directory->Mask;;
         at = (at + 1) & directory->Mask) {
        const SeenSlot &slot = directory->Slots[at];
        const uint64_t held = slot.Key.load(std::memory_order_acquire);
        if (held == key)
            return slot.Leaf.load(std::memory_order_relaxed);
        if (held == 0)
            return nullptr;
    }
}

ExtentMeter::SeenLeaf *ExtentMeter::AddLeaf(uint64_t key)
{
    const std::lock_guard lock(m_directoryLock);
    if (SeenLeaf *leaf = FindLeaf(key))
        return leaf;
    SeenDirectory *directory = m_directory.load(std::memory_order_relaxed);
    const auto place = [](SeenDirectory &into, uint64_t slotKey, SeenLeaf *leaf) {
        size_t at = MixStart(static_cast<int64_t>(slotKey)) & into.Mask;
        while (into.Slots[at].Key.load(std::memory_order_relaxed) != 0)
            at = (at + 1) & into.Mask;
        into.Slots[at].Leaf.store(leaf, std::memory_order_relaxed);
        into.Slots[at].Key.store(slotKey, std::memory_order_release);
        ++into.Count;
    };
    // At most half full; a walker still reading the old directory finds no leaf added since
    // and comes here, to the new one.
    if (!directory || 2 * (directory->Count + 1) > directory->Mask + 1) {
        auto grown = std::make_unique<SeenDirectory>();
        const size_t size = directory ? 2 * (directory->Mask + 1) : 64;
        grown->Mask = size - 1;
        grown->Slots = std::make_unique<SeenSlot[]>(size);
        if (directory) {
            for (size_t i = 0; i <= directory->Mask; ++i) {
                const SeenSlot &slot = directory->Slots[i];
                if (const uint64_t held = slot.Key.load(std::memory_order_relaxed))
                    place(*grown, held, slot.Leaf.load(std::memory_order_relaxed));
            }
        }
        directory = grown.get();
        m_directories.push_back(std::move(grown));
        m_directory.store(directory, std::memory_order_release);
    }
    SeenLeaf *leaf = m_leaves.emplace_back(std::make_unique<SeenLeaf>()).get();
    place(*directory, key, leaf);
    return leaf;
}

bool ExtentMeter::FirstSight(int64_t physical)
{
    if (physical >= 0 && (physical & 4095) == 0) {
        const auto start = static_cast<uint64_t>(physical);
        const uint64_t key = (start >> SeenLeaf::Shift) + 1;
        SeenLeaf *leaf = FindLeaf(key);
        if (!leaf)
            leaf = AddLeaf(key);
        const uint64_t bit = (start >> 12) & ((uint64_t(1) << (SeenLeaf::Shift - 12)) - 1);
        const uint64_t mask = uint64_t(1) << (bit & 63);
        std::atomic<uint64_t> &word = leaf->Bits[bit >> 6];
        // Seen already needs no write, and a line only read stays shared between walkers.
        if (word.load(std::memory_order_relaxed) & mask)
            return false;
        return (word.fetch_or(mask, std::memory_order_relaxed) & mask) == 0;
    }
    // The top bits pick the stripe, the low ones the slot in it.
    const uint64_t hash = MixStart(physical);
    SeenStripe &stripe = m_seen[(hash >> 58) % SeenStripes];
    std::lock_guard lock(stripe.Lock);
    return stripe.Insert(physical, hash);
}

// One extent item of a file, as the search gives it.
struct ExtentItem
{
    uint64_t Inode = 0;
    uint64_t Offset = 0;
    uint8_t Type = 0;
    uint8_t Compression = 0;
    uint64_t RamBytes = 0;
    uint64_t DiskStart = 0;
    uint64_t DiskBytes = 0;
    uint64_t ExtentOffset = 0;
    uint64_t Bytes = 0;
};

namespace {

// The extent items of a run of inode numbers of one subvolume, kept by each walking thread.
struct ItemWindow
{
    const void *Meter = nullptr;
    uint64_t Device = 0;
    // Inodes from First up to (not including) End have all their items here.
    uint64_t First = 0;
    uint64_t End = 0;
    std::vector<ExtentItem> Items;
    // Where the items of the file after the last one asked for begin, most likely.
    size_t Next = 0;
};

thread_local ItemWindow t_window;

// Inode numbers a search asks for at once where the walker names no run, the most it asks for
// in a run, and the bytes it may answer with (a buffer that stays in the cache).
constexpr uint64_t WindowInodes = 64;
constexpr uint64_t MostRunInodes = 4096;
constexpr size_t SearchBytes = size_t(128) << 10;
// An item is at most a tree node (16 KiB by default, 64 KiB at most), with the search's header.
constexpr size_t MaxItemBytes = size_t(64) << 10;

// The most bytes one item of the volume of fd takes in a search's answer: its node size, or the
// largest node where the volume does not say.
size_t LargestItem(int fd)
{
    struct btrfs_ioctl_fs_info_args info
    {
    };
    if (::ioctl(fd, BTRFS_IOC_FS_INFO, &info) != 0 || info.nodesize == 0
        || info.nodesize > MaxItemBytes)
        return MaxItemBytes;
    return info.nodesize + sizeof(struct btrfs_ioctl_search_header);
}

uint64_t Little64At(const unsigned char *at)
{
    uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return le64toh(value);
}

// What one search answered.
struct Answer
{
    // The objectid and offset of the last item, when there was any.
    std::optional<uint64_t> LastInode;
    uint64_t LastOffset = 0;
    // The answer ended because no item was left, not because the buffer was full.
    bool Whole = false;
};

// Adds the extent items of the answer in buffer to items.
Answer TakeItems(
    const unsigned char *buffer, uint32_t count, size_t largestItem, std::vector<ExtentItem> &items)
{
    Answer answer;
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        struct btrfs_ioctl_search_header header;
        std::memcpy(&header, buffer + at, sizeof header);
        at += sizeof header;
        answer.LastInode = header.objectid;
        answer.LastOffset = header.offset;
        const unsigned char *item = buffer + at;
        at += header.len;
        // generation, ram_bytes, compression, encryption, other_encoding, type, then for
        // extents on disk their start, size, offset and bytes.
        if (header.type != BTRFS_EXTENT_DATA_KEY || header.len < 21)
            continue;
        ExtentItem extent;
        extent.Inode = header.objectid;
        extent.Offset = header.offset;
        extent.RamBytes = Little64At(item + 8);
        extent.Compression = item[16];
        extent.Type = item[20];
        if (extent.Type != BTRFS_FILE_EXTENT_INLINE) {
            if (header.len < 53)
                continue;
            extent.DiskStart = Little64At(item + 21);
            extent.DiskBytes = Little64At(item + 29);
            extent.ExtentOffset = Little64At(item + 37);
            extent.Bytes = Little64At(item + 45);
        }
        items.push_back(extent);
    }
    // An answer that left more room than the largest item ended for want of items.
    answer.Whole = at + largestItem <= SearchBytes;
    return answer;
}

// One search of the subvolume of fd for the extent items from (first, offset) to (last, any),
// added to items; false with errno where the search fails.
bool SearchItems(int fd, uint64_t first, uint64_t last, uint64_t offset, size_t largestItem,
    std::vector<ExtentItem> &items, Answer &answer)
{
    thread_local std::unique_ptr<uint64_t[]> storage;
    if (!storage)
        storage = std::make_unique<uint64_t[]>(
            (sizeof(struct btrfs_ioctl_search_args_v2) + SearchBytes) / sizeof(uint64_t) + 1);
    auto *search = reinterpret_cast<struct btrfs_ioctl_search_args_v2 *>(storage.get());
    std::memset(&search->key, 0, sizeof search->key);
    search->key.tree_id = 0; // the subvolume of the descriptor
    search->key.min_objectid = first;
    search->key.max_objectid = last;
    search->key.min_type = search->key.max_type = BTRFS_EXTENT_DATA_KEY;
    search->key.min_offset = offset;
    search->key.max_offset = UINT64_MAX;
    search->key.max_transid = UINT64_MAX;
    search->key.nr_items = UINT32_MAX;
    search->buf_size = SearchBytes;
    if (::ioctl(fd, BTRFS_IOC_TREE_SEARCH_V2, search) != 0)
        return false;
    answer = TakeItems(search->buf, search->key.nr_items, largestItem, items);
    return true;
}

} // namespace

bool ExtentMeter::MayReadItems(int64_t size, int64_t blocks) const
{
    return m_items && Needs(size, blocks) && !m_searchRefused.load(std::memory_order_relaxed);
}

bool ExtentMeter::WantsRun(uint64_t device, uint64_t inode, int64_t size, int64_t blocks) const
{
    if (!MayReadItems(size, blocks))
        return false;
    const ItemWindow &window = t_window;
    return window.Meter != this || window.Device != device || inode < window.First
        || inode >= window.End;
}

bool ExtentMeter::FillWindow(
    int fd, uint64_t inode, uint64_t runEnd, std::vector<ExtentItem> &items, uint64_t &end)
{
    size_t largestItem = m_largestItem.load(std::memory_order_relaxed);
    if (largestItem == 0) {
        largestItem = LargestItem(fd);
        m_largestItem.store(largestItem, std::memory_order_relaxed);
    }
    Answer answer;
    const uint64_t last =
        runEnd > inode ? std::min(runEnd, inode + MostRunInodes) - 1 : inode + WindowInodes - 1;
    if (!SearchItems(fd, inode, last, 0, largestItem, items, answer)) {
        if (errno == EPERM)
            m_searchRefused.store(true, std::memory_order_relaxed);
        return false;
    }
    if (answer.Whole || !answer.LastInode) {
        end = last + 1;
        return true;
    }
    // Every inode below the last one answered has all of its items.
    if (*answer.LastInode > inode) {
        end = *answer.LastInode;
        return true;
    }
    // The file's own items filled the answer: the rest of them, alone.
    while (!answer.Whole && answer.LastInode && answer.LastOffset != UINT64_MAX) {
        if (!SearchItems(fd, inode, inode, answer.LastOffset + 1, largestItem, items, answer))
            return false;
    }
    end = inode + 1;
    return true;
}

bool ExtentMeter::ExtentsFromItems(int dirFd, uint64_t device, uint64_t inode, uint64_t runEnd,
    std::vector<FileExtent> &extents, int64_t &compressedDisk, int64_t &compressedShared)
{
    ItemWindow &window = t_window;
    if (window.Meter != this || window.Device != device || inode < window.First
        || inode >= window.End) {
        window.Meter = this;
        window.Device = device;
        window.First = window.End = inode;
        window.Items.clear();
        window.Next = 0;
        if (!FillWindow(dirFd, inode, runEnd, window.Items, window.End))
            return false;
    }
    // The walk mostly meets a folder's files in the order of their numbers: the file's items
    // are then those after the last file's.
    auto begin = window.Items.begin() + static_cast<ptrdiff_t>(window.Next);
    if (begin == window.Items.end() || begin->Inode != inode) {
        begin = std::lower_bound(window.Items.begin(), window.Items.end(), inode,
            [](const ExtentItem &item, uint64_t wanted) { return item.Inode < wanted; });
    }
    extents.clear();
    compressedDisk = compressedShared = 0;
    auto item = begin;
    for (; item != window.Items.end() && item->Inode == inode; ++item) {
        FileExtent extent;
        extent.Logical = static_cast<int64_t>(item->Offset);
        if (item->Type == BTRFS_FILE_EXTENT_INLINE) {
            extent.Length = static_cast<int64_t>(item->RamBytes);
            extent.Flags = FIEMAP_EXTENT_DATA_INLINE;
        } else if (item->DiskStart == 0) {
            continue; // a hole
        } else if (item->Compression != 0) {
            extent.Length = static_cast<int64_t>(item->Bytes);
            extent.Flags = FIEMAP_EXTENT_ENCODED;
            const auto start = static_cast<int64_t>(item->DiskStart);
            (FirstSight(start) ? compressedDisk : compressedShared) +=
                static_cast<int64_t>(item->DiskBytes);
        } else {
            extent.Physical = static_cast<int64_t>(item->DiskStart + item->ExtentOffset);
            extent.Length = static_cast<int64_t>(item->Bytes);
            // Whether another file refers to it is told by the extent's start alone.
            extent.Flags = FIEMAP_EXTENT_SHARED
                | (item->Type == BTRFS_FILE_EXTENT_PREALLOC ? FIEMAP_EXTENT_UNWRITTEN : 0);
        }
        extents.push_back(extent);
    }
    window.Next = static_cast<size_t>(item - window.Items.begin());
    return true;
}

bool ExtentMeter::CompressedSize(int fd, uint64_t inode, int64_t &disk, int64_t &shared)
{
    // Only btrfs compresses here, and its extent items say what each compressed extent takes.
    // The search needs root; once refused, it is not asked again.
    if (m_searchRefused.load(std::memory_order_relaxed))
        return false;
    struct btrfs_ioctl_search_args search;
    std::memset(&search.key, 0, sizeof search.key);
    search.key.tree_id = 0; // the subvolume of the file
    search.key.min_objectid = search.key.max_objectid = inode;
    search.key.min_type = search.key.max_type = BTRFS_EXTENT_DATA_KEY;
    search.key.max_offset = UINT64_MAX;
    search.key.max_transid = UINT64_MAX;
    disk = shared = 0;
    for (;;) {
        search.key.nr_items = 4096;
        if (::ioctl(fd, BTRFS_IOC_TREE_SEARCH, &search) != 0) {
            if (errno == EPERM)
                m_searchRefused.store(true, std::memory_order_relaxed);
            return false;
        }
        if (search.key.nr_items == 0)
            return true;
        size_t at = 0;
        uint64_t lastOffset = 0;
        for (uint32_t item = 0; item < search.key.nr_items; ++item) {
            struct btrfs_ioctl_search_header header;
            std::memcpy(&header, search.buf + at, sizeof header);
            at += sizeof header;
            lastOffset = header.offset;
            // An inline extent is in the metadata; the map counted it already.
            if (header.type == BTRFS_EXTENT_DATA_KEY
                && header.len >= sizeof(struct btrfs_file_extent_item)) {
                struct btrfs_file_extent_item extent;
                std::memcpy(&extent, search.buf + at, sizeof extent);
                const uint64_t start = le64toh(extent.disk_bytenr);
                if (extent.compression != 0 && extent.type != BTRFS_FILE_EXTENT_INLINE
                    && start != 0) {
                    const auto bytes = static_cast<int64_t>(le64toh(extent.disk_num_bytes));
                    if (FirstSight(static_cast<int64_t>(start)))
                        disk += bytes;
                    else
                        shared += bytes;
                }
            }
            at += header.len;
        }
        if (lastOffset == UINT64_MAX)
            return true;
        search.key.min_offset = lastOffset + 1;
    }
}

void ExtentCounter::Wake(std::atomic<uint32_t> &count)
{
    ::syscall(SYS_futex, reinterpret_cast<uint32_t *>(&count), FUTEX_WAKE_PRIVATE, 1, nullptr,
        nullptr, 0);
}

ExtentCounter::ExtentCounter(ExtentMeter &meter, DiskUse &use)
    : m_meter(meter)
    , m_use(use)
    , m_files(std::make_unique<File[]>(Capacity))
{ }

bool ExtentCounter::Start()
{
    // Its stack holds a search's frames and a map's batch of extents: far less than the usual
    // eight megabytes.
    constexpr size_t Stack = size_t(256) << 10;
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0)
        return false;
    ::pthread_attr_setstacksize(&attributes, Stack);
    const auto enter = [](void *counter) -> void * {
        static_cast<ExtentCounter *>(counter)->Run();
        return nullptr;
    };
    m_started = ::pthread_create(&m_thread, &attributes, enter, this) == 0;
    ::pthread_attr_destroy(&attributes);
    return m_started;
}

ExtentCounter::~ExtentCounter()
{
    if (!m_started)
        return;
    SettleQuietly();
    // One more file, never counted: the thread sees the stop when it comes to it.
    m_stop.store(true, std::memory_order_seq_cst);
    m_queued.fetch_add(1, std::memory_order_seq_cst);
    Wake(m_queued);
    ::pthread_join(m_thread, nullptr);
}

void ExtentCounter::WaitChange(
    const std::atomic<uint32_t> &count, uint32_t seen, std::atomic<bool> &waiting)
{
    // The walker gives a file every few microseconds within a folder and a few more between
    // folders: a spin of some tens of microseconds rides over those, a sleep over longer ones.
    for (int spin = 0; spin < 4000; ++spin) {
        if (count.load(std::memory_order_acquire) != seen)
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }
    waiting.store(true, std::memory_order_seq_cst);
    // The side that moves the count tells a sleeper without a barrier of its own, so that a
    // sleep may begin just after the move and miss it: it lasts a millisecond at most.
    while (count.load(std::memory_order_seq_cst) == seen) {
        timespec most {0, 1'000'000};
        ::syscall(SYS_futex, reinterpret_cast<const uint32_t *>(&count), FUTEX_WAIT_PRIVATE, seen,
            &most, nullptr, 0);
    }
    waiting.store(false, std::memory_order_relaxed);
}

ExtentCounter::File &ExtentCounter::Place(uint32_t queued)
{
    while (queued - m_countedSeen >= Capacity) {
        const uint32_t counted = m_counted.load(std::memory_order_acquire);
        if (queued - counted >= Capacity)
            WaitChange(m_counted, counted, m_walkerWaits);
        m_countedSeen = m_counted.load(std::memory_order_acquire);
    }
    return m_files[queued % Capacity];
}

void ExtentCounter::Publish(uint32_t queued)
{
    m_queued.store(queued + 1, std::memory_order_release);
    if (m_counterWaits.load(std::memory_order_relaxed))
        Wake(m_queued);
}

void ExtentCounter::Count(int dirFd, const char *name, uint64_t inode, int64_t size, int64_t blocks,
    uint64_t device, uint64_t runEnd)
{
    if (m_failed.load(std::memory_order_acquire))
        Settle();
    const uint32_t queued = m_queued.load(std::memory_order_relaxed);
    File &file = Place(queued);
    file.DirFd = dirFd;
    file.Inode = inode;
    file.Size = size;
    file.Blocks = blocks;
    file.Device = device;
    file.RunEnd = runEnd;
    file.Close = false;
    const size_t length = std::min(std::strlen(name), sizeof file.Name - 1);
    std::memcpy(file.Name, name, length);
    file.Name[length] = '\0';
    Publish(queued);
}

void ExtentCounter::Close(int dirFd)
{
    // A descriptor counts against the walker's budget until it is closed: only a few wait.
    for (;;) {
        const uint32_t counted = m_counted.load(std::memory_order_acquire);
        if (m_closing.load(std::memory_order_acquire) < MostClosing)
            break;
        WaitChange(m_counted, counted, m_walkerWaits);
    }
    const uint32_t queued = m_queued.load(std::memory_order_relaxed);
    File &file = Place(queued);
    file.DirFd = dirFd;
    file.Close = true;
    m_closing.fetch_add(1, std::memory_order_relaxed);
    Publish(queued);
}

void ExtentCounter::Settle()
{
    const uint32_t queued = m_queued.load(std::memory_order_relaxed);
    for (uint32_t counted; (counted = m_counted.load(std::memory_order_acquire)) != queued;)
        WaitChange(m_counted, counted, m_walkerWaits);
    if (m_failed.load(std::memory_order_acquire)) {
        m_failed.store(false, std::memory_order_relaxed);
        std::rethrow_exception(std::exchange(m_error, nullptr));
    }
}

void ExtentCounter::SettleQuietly() noexcept
{
    const uint32_t queued = m_queued.load(std::memory_order_relaxed);
    for (uint32_t counted; (counted = m_counted.load(std::memory_order_acquire)) != queued;)
        WaitChange(m_counted, counted, m_walkerWaits);
}

void ExtentCounter::Run()
{
    uint32_t counted = 0;
    for (;;) {
        const uint32_t queued = m_queued.load(std::memory_order_acquire);
        if (queued == counted) {
            WaitChange(m_queued, counted, m_counterWaits);
            continue;
        }
        for (; counted != queued; ++counted) {
            if (m_stop.load(std::memory_order_acquire))
                return;
            const File &file = m_files[counted % Capacity];
            if (file.Close) {
                ::close(file.DirFd);
                m_closing.fetch_sub(1, std::memory_order_release);
            }
            // After a failure the rest is only taken off the queue: the walk is to end.
            else if (!m_failed.load(std::memory_order_relaxed)) {
                try {
                    m_meter.Count(file.DirFd, file.Name, file.Inode, file.Size, file.Blocks, m_use,
                        file.Device, file.RunEnd);
                } catch (...) {
                    m_error = std::current_exception();
                    m_failed.store(true, std::memory_order_release);
                }
            }
            m_counted.store(counted + 1, std::memory_order_release);
            if (m_walkerWaits.load(std::memory_order_relaxed))
                Wake(m_counted);
        }
    }
}

} // namespace movra
