#pragma once

#include "core/allocunit.h"
#include "core/scantotals.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace movra {

// Bytes of one cause of the gap between a file's size and its use, and the files with any.
struct DiskCause
{
    Int128 Bytes = 0;
    int64_t Files = 0;

    void Add(Int128 bytes)
    {
        if (bytes > 0) {
            Bytes += bytes;
            ++Files;
        }
    }
    void Merge(const DiskCause &other)
    {
        Bytes += other.Bytes;
        Files += other.Files;
    }
    bool operator==(const DiskCause &) const = default;
};

// What the files of a walk take on the disk they are on, as their extents show it where they
// were read and as whole allocation units where nothing can differ.
struct DiskUse
{
    // Bytes in allocation units: shared extents once, compressed ones at their size on disk
    // where that is known (see CompressedUnknown), inline data none.
    Int128 Allocated = 0;
    // Between the end of each file and the end of the unit that holds its last byte, where that
    // unit is an ordinary one.
    Int128 Slack = 0;
    // The files' bytes that the disk holds: their sizes less their holes.
    Int128 Held = 0;
    // Ranges inside the files that no extent holds (they read as zeros).
    DiskCause Holes;
    // Ranges inside the files allocated but never written (preallocated).
    DiskCause Unwritten;
    // Space allocated past the unit that holds the end of the file.
    DiskCause PastEnd;
    // Data kept in the filesystem's metadata rather than in units of its own.
    DiskCause Inline;
    // Extents met again, already counted under another file (reflinks, snapshots).
    DiskCause Shared;
    // File bytes in compressed extents; CompressedDisk is what those of known size take.
    DiskCause Compressed;
    Int128 CompressedDisk = 0;
    // Files with compressed extents whose size on disk could not be read (it needs root): their
    // compressed extents are not in Allocated.
    int64_t CompressedUnknown = 0;
    // Files whose extents were read, and files that needed it but could not be read (the
    // filesystem has no extent map, as tmpfs, or the file is not readable): those count by their
    // block counts, their holes unknown.
    int64_t Measured = 0;
    int64_t Unmeasured = 0;

    void Merge(const DiskUse &other);
    bool operator==(const DiskUse &) const = default;
};

// One extent as the kernel's extent map gives it.
struct FileExtent
{
    int64_t Logical = 0;
    int64_t Physical = 0;
    int64_t Length = 0;
    uint32_t Flags = 0;
};

struct ExtentItem;

// Counts the files of one volume into DiskUse, shared by every walker of a walk.
class ExtentMeter
{
public:
    explicit ExtentMeter(const AllocationUnit &unit);

    // Whether a file's extents have to be read: where the filesystem can share or compress data,
    // any file with data or blocks; elsewhere only a file whose block count is not what whole
    // units of its size give (inline data, holes, preallocation, units of another size).
    bool Needs(int64_t size, int64_t blocks) const;
    // Counts one regular file, the entry name of the directory open as dirFd: from its extents
    // where Needs says so, from whole units otherwise. A file that cannot be opened or mapped
    // counts as whole units and in Unmeasured.
    // runEnd, where not 0, is where the run of the folder's files from this inode on ends (the
    // first inode number past it), as the walker gives it when WantsRun asks.
    void Count(int dirFd, const char *name, uint64_t inode, int64_t size, int64_t blocks,
        DiskUse &use, uint64_t device = 0, uint64_t runEnd = 0);
    // Whether counting this file would read the extent items of a new run of inode numbers:
    // the walker then tells Count where the run of its folder's files ends, so that the search
    // takes in the folder's own files and little else.
    bool WantsRun(uint64_t device, uint64_t inode, int64_t size, int64_t blocks) const;
    // Whether counting this file may read extent items: a counter on another thread, whose
    // windows the walker cannot see, is given the end of the run of every such file.
    bool MayReadItems(int64_t size, int64_t blocks) const;
    // Whether the volume's extents come from extent items, which a second thread can read
    // while the walker looks at the files (ExtentCounter): until a search is refused (it needs
    // root), when every file is mapped instead, the walker's own work then.
    bool ReadsItems() const { return m_items && !m_searchRefused.load(std::memory_order_relaxed); }
    // The figures of one file of the given size from its extents, in the order the kernel
    // gives them. An extent that shares its start with one met before counts as shared, not
    // allocated; compressed extents are left out of Allocated (their size on disk is not in
    // the map) and only counted in Compressed.
    struct FileUse
    {
        Int128 Allocated = 0, Slack = 0, Held = 0, Holes = 0, Unwritten = 0, PastEnd = 0,
               Inline = 0, Shared = 0, Compressed = 0;
    };
    FileUse Classify(int64_t size, const FileExtent *extents, size_t count);
    // Adds one file's figures to use; compressedDisk is the size on disk of its compressed
    // extents, or negative where it is unknown.
    static void Add(const FileUse &file, Int128 compressedDisk, DiskUse &use);

    int64_t Unit() const { return m_unit; }

private:
    // True for the first caller with this extent start.
    bool FirstSight(int64_t physical);
    // The file's extents from the extent items (btrfs, root), read for a run of inode numbers at
    // a time from the directory's descriptor and kept per thread; false where they cannot be
    // read. compressedDisk and compressedShared as CompressedSize gives them.
    bool ExtentsFromItems(int dirFd, uint64_t device, uint64_t inode, uint64_t runEnd,
        std::vector<FileExtent> &extents, int64_t &compressedDisk, int64_t &compressedShared);
    // Reads the items of the inodes from inode up to runEnd (0: a fixed number of them) into
    // items; end is the first inode whose items are not all there.
    bool FillWindow(
        int fd, uint64_t inode, uint64_t runEnd, std::vector<ExtentItem> &items, uint64_t &end);
    // The size on disk of the file's compressed extents (each counted once for the volume), or
    // nothing where the filesystem will not tell.
    bool CompressedSize(int fd, uint64_t inode, int64_t &disk, int64_t &shared);
    // Whether the extent items account for every block the file has: false while some of its
    // data is still to be written out.
    bool ItemsHoldBlocks(const std::vector<FileExtent> &items, int64_t blocks) const;
    void CountWhole(int64_t size, DiskUse &use) const;
    void CountByBlocks(int64_t size, int64_t blocks, DiskUse &use) const;

    const int64_t m_unit;
    const bool m_always;
    const bool m_items;
    // A file with no blocks and larger than this holds no data.
    const int64_t m_inlineLimit;
    std::atomic<bool> m_searchRefused {false};
    std::atomic<bool> m_noAtimeRefused {false};
    // The most bytes an item of the volume takes in a search's answer; 0 until first asked.
    std::atomic<size_t> m_largestItem {0};
    // Extent starts seen. Starts on a 4 KiB boundary (those of every filesystem here with
    // blocks of 4 KiB or more) are bits of a sparse bitmap: one leaf of 32,768 bits for each
    // 128 MiB of the volume's addresses that holds any, found through a directory that is read
    // without a lock and grows under one. Setting a bit is one atomic or, and the files of a
    // folder, written together, mostly meet the same few cache lines. Any other start goes to
    // an open-addressed set striped over several locks (0, which no slot can hold, kept apart).
    struct SeenLeaf
    {
        static constexpr int Shift = 27;
        static constexpr size_t Words = (size_t(1) << (Shift - 12)) / 64;
        std::atomic<uint64_t> Bits[Words] {};
    };
    struct SeenSlot
    {
        // The leaf's address range plus one, 0 where the slot is free; the leaf is stored
        // before its key is.
        std::atomic<uint64_t> Key {0};
        std::atomic<SeenLeaf *> Leaf {nullptr};
    };
    struct SeenDirectory
    {
        size_t Mask = 0;
        size_t Count = 0;
        std::unique_ptr<SeenSlot[]> Slots;
    };
    SeenLeaf *FindLeaf(uint64_t key);
    SeenLeaf *AddLeaf(uint64_t key);
    std::atomic<SeenDirectory *> m_directory {nullptr};
    std::mutex m_directoryLock;
    // Every directory made (a walker may still read an old one) and every leaf.
    std::vector<std::unique_ptr<SeenDirectory>> m_directories;
    std::vector<std::unique_ptr<SeenLeaf>> m_leaves;
    struct alignas(64) SeenStripe
    {
        std::mutex Lock;
        std::vector<int64_t> Slots;
        size_t Count = 0;
        bool Zero = false;

        bool Insert(int64_t start, uint64_t hash);
    };
    static constexpr size_t SeenStripes = 64;
    std::unique_ptr<SeenStripe[]> m_seen;
};

// Counts the files of one walker on a thread of its own, in the order the walker gives them, so
// that the searches of extent items run beside the walker's own calls and every extent is met
// first under the file it would be met under by the walker itself. Only for a walker that has a
// processor to spare: it waits for this thread wherever it closes a directory it gave files of.
class ExtentCounter
{
public:
    ExtentCounter(ExtentMeter &meter, DiskUse &use);
    ~ExtentCounter();
    // Starts the thread; false where the system refuses it.
    bool Start();
    ExtentCounter(const ExtentCounter &) = delete;
    ExtentCounter &operator=(const ExtentCounter &) = delete;

    // Queues one file as ExtentMeter::Count takes it (the name is copied); dirFd stays open
    // and the walker leaves use alone until Settle.
    void Count(int dirFd, const char *name, uint64_t inode, int64_t size, int64_t blocks,
        uint64_t device, uint64_t runEnd);
    // Closes a directory whose files were queued once they are counted; the walker waits
    // for that only while a few such closes are left.
    void Close(int dirFd);
    // Waits until every file queued is counted, and throws what counting one threw.
    void Settle();
    // Settle for a walk that is ending anyway: nothing thrown.
    void SettleQuietly() noexcept;

private:
    struct File
    {
        int DirFd = -1;
        uint64_t Inode = 0;
        int64_t Size = 0;
        int64_t Blocks = 0;
        uint64_t Device = 0;
        uint64_t RunEnd = 0;
        // Not a file: the directory DirFd to close.
        bool Close = false;
        char Name[256] = {};
    };
    static constexpr uint32_t Capacity = 256;
    static constexpr int MostClosing = 4;
    // The next free place in the queue, once there is one.
    File &Place(uint32_t queued);
    void Publish(uint32_t queued);
    void Run();
    // Waits for count to differ from seen: a spin while the other side is likely to move soon,
    // then the kernel, with waiting set so that the other side knows to wake it.
    static void WaitChange(
        const std::atomic<uint32_t> &count, uint32_t seen, std::atomic<bool> &waiting);
    static void Wake(std::atomic<uint32_t> &count);

    ExtentMeter &m_meter;
    DiskUse &m_use;
    std::unique_ptr<File[]> m_files;
    // Files queued and files counted, each written by one side only.
    alignas(64) std::atomic<uint32_t> m_queued {0};
    std::atomic<bool> m_counterWaits {false};
    alignas(64) std::atomic<uint32_t> m_counted {0};
    std::atomic<bool> m_walkerWaits {false};
    // The files counted when the walker last looked, which it reads again only when the queue
    // seems full: the counter's line stays with the counter meanwhile.
    uint32_t m_countedSeen = 0;
    // Closes queued and not yet made.
    std::atomic<int> m_closing {0};
    alignas(64) std::atomic<bool> m_stop {false};
    std::exception_ptr m_error;
    std::atomic<bool> m_failed {false};
    pthread_t m_thread {};
    bool m_started = false;
};

} // namespace movra
