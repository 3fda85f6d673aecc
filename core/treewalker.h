#pragma once

#include "core/walk.h"

#include <dirent.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace movra {

// What the walk needs to know of a directory entry, from statx where the kernel has it and from
// fstatat where it does not.
struct EntryStatus
{
    uint32_t Mode = 0;
    uint64_t Links = 0;
    int64_t Size = 0;
    int64_t Blocks = 0;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    uint64_t MountId = 0;
    // MountId holds the kernel's mount id.
    bool HasMountId = false;
    // The entry is the root of a mount; only meaningful where MountRootKnown.
    bool MountRoot = false;
    bool MountRootKnown = false;
};

// What the kernel counts of a thread at one moment: voluntary switches (it slept, on a read or
// a lock; preemption does not count), blocks it read at the storage layer (not served by the
// cache), the processor time it used and the wall time.
struct ThreadUsage
{
    long Switches = 0;
    long BlocksRead = 0;
    int64_t CpuMicros = 0;
    int64_t WallMicros = 0;
};

// Whether the thread spent the span from before to after waiting on the disk: it read blocks
// from the storage, slept, and was off the processor for at least half of the span and for no
// less than a tenth of a millisecond. A wait on a lock, or a block read now and then while
// everything else is in the cache, does not make a span's time.
bool WaitedOnDisk(const ThreadUsage &before, const ThreadUsage &after);

// The mount a walk stays on: decided by mount id where the kernel reports one, else by the
// mount-root attribute, else, for directories, by device number alone.
struct VolumeIdentity
{
    uint64_t Device = 0;
    uint64_t MountId = 0;
    bool HasMountId = false;

    // From the open directory where the walk starts; false if it cannot be queried.
    bool Identify(int fd);
    // Whether an entry below the starting directory lies on the same mount.
    bool Holds(const EntryStatus &entry) const;
};

// The (device, inode) pairs of the files with several links met so far, shared by every worker
// of a walk and striped over several locks. Its size follows the number of distinct inodes,
// not of names.
class LinkedInodes
{
public:
    explicit LinkedInodes(int stripes = 1);
    // True for the first caller with this pair: that caller counts the file.
    bool FirstSight(uint64_t device, uint64_t inode);

private:
    struct Key
    {
        uint64_t Device;
        uint64_t Inode;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash
    {
        size_t operator()(const Key &key) const noexcept
        {
            return static_cast<size_t>(
                (key.Inode ^ (key.Device << 32 | key.Device >> 32)) * 0x9E3779B97F4A7C15ULL);
        }
    };
    struct alignas(64) Stripe
    {
        std::mutex Lock;
        std::unordered_set<Key, KeyHash> Keys;
    };

    std::unique_ptr<Stripe[]> m_stripes;
    size_t m_count;
};

// The entries of one directory buffer whose stat several workers share: each claims chunks of
// them until none is left. The names and the results belong to the worker that reads the
// directory, which waits until every chunk it gave out is done.
class EntryBatch
{
public:
    struct Result
    {
        EntryStatus Status;
        // 0, or the errno of the failed stat.
        int Error = 0;
    };

    // Entries claimed at a time: enough that the claims cost nothing beside the stats.
    static constexpr size_t Chunk = 32;

    // For the entries of names in the directory open as fd; results is as long as names.
    void Reset(int fd, std::span<const char *const> names, std::span<Result> results);
    // Examines one chunk not yet claimed; false when none is left.
    bool RunChunk();
    bool Open() const { return m_next.load(std::memory_order_relaxed) < m_names.size(); }

    // Workers inside RunChunk or about to be; the reader waits for none before it reads the
    // results or reuses the batch.
    std::atomic<int> Users {0};

private:
    int m_fd = -1;
    std::span<const char *const> m_names;
    std::span<Result> m_results;
    std::atomic<size_t> m_next {0};
};

// Subdirectories of one directory handed to another walker by name: the walker that takes them
// opens each itself, relative to the directory's descriptor, which the batches of its names
// share. Each entry's path is kept whole (for the hooks), ended by a NUL; its name is the path's
// last component.
struct DirectoryNames
{
    struct Directory
    {
        int Fd = -1;
        explicit Directory(int fd)
            : Fd(fd)
        { }
        ~Directory();
        Directory(const Directory &) = delete;
        Directory &operator=(const Directory &) = delete;
    };
    struct Entry
    {
        uint32_t Path;
        uint32_t Length;
        uint32_t Name;
    };

    std::shared_ptr<const Directory> Parent;
    std::string Text;
    std::vector<Entry> Entries;
    // The next entry to walk.
    size_t Next = 0;

    void Add(std::string_view path, size_t nameAt);
    std::string_view PathAt(size_t i) const
    {
        return std::string_view(Text).substr(Entries[i].Path, Entries[i].Length);
    }
    const char *NameAt(size_t i) const { return Text.data() + Entries[i].Path + Entries[i].Name; }
    size_t Left() const { return Entries.size() - Next; }
    // Moves the later half of the entries left into a batch of their own, sharing the parent.
    DirectoryNames SplitRest();
};

// The engine under WalkTree and the parallel walk: an iterative depth-first walk over directory
// descriptors. Each level keeps its descriptor and a getdents64 buffer until it is read through
// and the walk enters its last subdirectory (the files after that one are examined then), so that
// a chain holds two whatever its depth; past a descriptor budget the open levels nearest the top
// (but never the starting one) are closed too. A closed level is opened
// again through ".." of its child, checked by device and inode; where that fails (the child was
// moved or removed) the walk goes down again by name from the starting directory, checking every
// level, and loses only the subtree that is no longer where it was.
class TreeWalker
{
public:
    // Where a walk may hand a subdirectory to another worker instead of entering it itself.
    class Spill
    {
    public:
        virtual ~Spill() = default;
        // How many more walkers would take work: idle ones and those that may still start,
        // less the work queued for them.
        virtual int Wanting() const = 0;
        bool Wanted() const { return Wanting() > 0; }
        // Takes the open descriptor of the subdirectory and its path; closes the descriptor if
        // it throws.
        virtual void Push(int fd, std::string path) = 0;
        // Takes subdirectories by name, for a walker to open.
        virtual void Push(DirectoryNames names) = 0;
        // The walker has been waiting on the disk: more walkers would keep more reads in flight.
        virtual void Waiting() { }
        // Whether walkers are idle, or may be started, to take part in a batch.
        virtual bool Helpers() const { return false; }
        // Offers the batch's chunks to the other walkers until Withdraw, which returns once no
        // other walker is inside it.
        virtual void Share([[maybe_unused]] EntryBatch &batch) { }
        virtual void Withdraw([[maybe_unused]] EntryBatch &batch) { }
    };

    TreeWalker(ScanTotals &totals, WalkObserver &observer, const std::atomic<bool> &cancel,
        WalkReport &report, int descriptorBudget, LinkedInodes &links);
    ~TreeWalker();
    TreeWalker(const TreeWalker &) = delete;
    TreeWalker &operator=(const TreeWalker &) = delete;

    // Hands subdirectories to spill while it wants them.
    void SetSpill(Spill *spill) { m_spill = spill; }
    // A second flag that stops the walk as cancel does, without marking the report cancelled.
    void SetStop(const std::atomic<bool> *stop) { m_stop = stop; }
    // The mount to stay on; without it each Walk takes the mount of its starting directory.
    void SetVolume(const VolumeIdentity &volume);
    // Counts the files' extents on a second thread where they come from extent items and a
    // processor is left for it: for a walk of one walker.
    void CountAside();

    // Walks the directory open as fd, which the walk takes over and closes; path names it in
    // failure reports.
    void Walk(int fd, std::string_view path);
    // Opens the subdirectory name of the directory open as parentFd, on the walk's mount, and
    // walks it; path names it. The walks of one task's names follow NewTask.
    void WalkNamed(int parentFd, const char *name, std::string_view path);
    // Starts the span of a new task: the time since the last is no wait on the disk.
    void NewTask();

    // A budget for one walker from the process's descriptor limit, shared by the given number
    // of walkers.
    static int DescriptorBudget(int walkers);

private:
    struct Level
    {
        int Fd = -1;
        std::unique_ptr<char[]> Buffer;
        size_t Capacity = 0;
        size_t Position = 0;
        // How far the search for work to give away has looked.
        size_t Scanned = 0;
        size_t Length = 0;
        // Subdirectories in the buffer not yet walked nor given away.
        size_t Directories = 0;
        bool AtEnd = false;
        bool Failed = false;
        // Read through and walked but for the level below and the files after it, which were
        // examined already: closed, and only the rest of its buffer kept.
        bool Finished = false;
        // The buffer's files and entries of unknown type were examined by a batch; the results
        // of those not yet walked begin at Examined.
        bool Batched = false;
        // The buffer is to be the huge size from the next read on.
        bool Grow = false;
        size_t Examined = 0;
        std::vector<EntryBatch::Result> Results;
        // A folder of files only is read on while the other walkers examine the buffer read
        // before: that one waits here, its files shared, until the walk reaches it.
        std::unique_ptr<char[]> Ahead;
        std::vector<EntryBatch::Result> AheadResults;
        size_t AheadLength = 0;
        size_t AheadDirectories = 0;
        // The read of the buffer ahead reached the end of the folder, or failed with this.
        bool AheadEnd = false;
        int AheadError = 0;
        // The buffer ahead holds no subdirectory and no entry of unknown type.
        bool AheadPure = false;
        bool HasAhead = false;
        // The inode numbers of the buffer's files and subdirectories, sorted, once a run of
        // files was asked for (RunsKnown).
        bool RunsKnown = false;
        std::vector<uint64_t> RunFiles;
        std::vector<uint64_t> RunDirectories;
        // The last run found: from RunFrom, a file of the buffer, to RunTo.
        uint64_t RunFrom = 0;
        uint64_t RunTo = 0;
        // The component below the parent; the starting level holds the whole path.
        std::string Name;
        // Kept while the descriptor is closed, to reopen and check it.
        uint64_t Device = 0;
        uint64_t Inode = 0;
        off_t Resume = 0;
    };

    bool Stopped() const;
    void Run(int fd, std::string_view path);
    void PushLevel(int fd, std::string_view name);
    void PopLevel();
    void Resurface(int childFd);
    bool Matches(int fd, const Level &level) const;
    bool Seek(int fd, const Level &level) const;
    void Adopt(size_t index, int fd);
    bool Fill(size_t index);
    void EndLevel(size_t index, ssize_t read);
    void FinishLevel(size_t index);
    void Descend(const char *name, const EntryStatus *known);
    // Gives away a directory not yet walked of a level from the top to parent; false if none
    // is in sight.
    bool HandOffOther(size_t parent);
    // Hands up to count subdirectories of a level, from first on, to the spill as names; false
    // if they are better opened here.
    bool HandOffNames(size_t index, dirent64 &first, size_t count);
    // Whether the level may hold directories not yet in sight.
    bool MayHoldMore(size_t index) const;
    bool UnknownAhead(const Level &level) const;
    void Examine(const char *name);
    void Take(const EntryStatus &info, const char *name);
    // Has the files of a large buffer examined by several walkers at once.
    void ExamineTogether(Level &level);
    // Moves the buffer just read, of files only, ahead for the other walkers to examine, and
    // reads on.
    bool ReadAhead(size_t index);
    // Reads the next buffer while the other walkers examine the one ahead, then takes that one
    // up and shares the new one if the walk cannot leave the level before it.
    bool ReadOn(size_t index);
    void ShareAhead(Level &level);
    void Count(const EntryStatus &info, const char *name);
    // Where the run of the current level's files from inode on ends: the first inode number
    // past the last file of the level that follows within a few numbers of the one before,
    // with no subdirectory of the level between them.
    uint64_t RunEnd(uint64_t inode);
    // Waits until the files given to the counter on the side are counted: before a directory
    // they were in is closed, and before the walker counts one itself.
    void SettleDisk();
    // Gives the open subdirectory at path, a child of level parent, to the spill.
    void HandOff(int fd, size_t parent, std::string path);
    int OpenChild(int parentFd, const char *name, const EntryStatus *known);
    // Closes the open level nearest the top, but none from parent down.
    void CloseLowest(size_t parent);
    void CloseAll();
    void WatchForWaits();
    // Takes a new sample of the thread's usage; whether the span since the last one waited on
    // the disk.
    bool TakeWaitSample();
    std::string PathOf(size_t index, const char *child = nullptr) const;
    void Report(std::string_view path, int error);
    void ReportOpenFailure(size_t parent, const char *name, int error);
    void ReportLevelOnce(size_t index, int error);

    ScanTotals &m_totals;
    WalkObserver &m_observer;
    const std::atomic<bool> &m_cancel;
    WalkReport &m_report;
    const int m_budget;
    LinkedInodes &m_links;
    Spill *m_spill = nullptr;
    const std::atomic<bool> *m_stop = nullptr;
    ExtentMeter *const m_meter;
    std::unique_ptr<ExtentCounter> m_counter;

    // Levels are added as the walk first goes deeper and kept for the next directories at their
    // depth; a deque keeps them in place as it grows, without moving or copying the levels above.
    std::deque<Level> m_levels;
    // Shared while a level's buffer is examined together, inside Fill, with the names of the
    // entries it examines (in the level's buffer).
    EntryBatch m_batch;
    std::vector<const char *> m_batchNames;
    // Buffers given up by finished levels, for the levels below.
    std::vector<std::unique_ptr<char[]>> m_spareWide;
    std::vector<std::unique_ptr<char[]>> m_spareDeep;
    size_t m_depth = 0;
    // Levels 1 to m_firstOpen - 1 are closed; level 0 and the rest are open.
    size_t m_firstOpen = 1;
    int m_openCount = 0;
    // Levels above this one hold no entry that the search for work to give away has not seen.
    size_t m_unscanned = 0;
    VolumeIdentity m_volume;
    bool m_volumeFixed = false;

    // Entries since the last look at this thread's usage, what that look found, and which of
    // the recent spans were spent waiting on the disk, one bit each, the latest lowest.
    int m_entriesSinceCheck = 0;
    ThreadUsage m_sample;
    unsigned m_diskWaits = 0;
};

// Stat of the entry name in the directory dirfd, without following a symbolic link or
// triggering an automount; flags may add AT_STATX_DONT_SYNC. False with errno set on failure.
bool StatEntry(int dirfd, const char *name, EntryStatus &status, int flags = 0);

} // namespace movra
