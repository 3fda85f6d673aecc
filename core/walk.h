#pragma once

#include "core/extents.h"
#include "core/scantotals.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace movra {

enum class DirFailure { AccessDenied, Vanished, Other };

// The cause as the report and the saved scan name it: "access denied", "vanished" or "other".
constexpr std::string_view DirFailureName(DirFailure cause)
{
    switch (cause) {
    case DirFailure::AccessDenied:
        return "access denied";
    case DirFailure::Vanished:
        return "vanished";
    case DirFailure::Other:
        break;
    }
    return "other";
}

// An entry that is neither a regular file nor a directory.
enum class SpecialKind { SymbolicLink, Fifo, Socket, Device };

// What a failed system call on a directory means for the walk's report.
DirFailure FailureCause(int error);

// Hooks of the walk. They run on the walking thread; the walk owns no lock. A directory is a
// directory in every hook.
class WalkObserver
{
public:
    virtual ~WalkObserver() = default;
    // Runs before every directory entry, "." and ".." included; the cancel flag is tested right
    // after it returns.
    virtual void BeforeEntry() { }
    // A regular file, with its entry name in its directory, after it has been added to the
    // totals; allocatedBytes is what the filesystem reports as allocated to it (st_blocks * 512).
    virtual void FileFound([[maybe_unused]] std::string_view name, [[maybe_unused]] int64_t size,
        [[maybe_unused]] int64_t allocatedBytes)
    { }
    // Every directory opened, the starting one included, with its entry name; the first
    // directory of a walk (the root, or a directory handed over by another worker) comes with its
    // whole path. Every opened directory is left again, also when the walk is cancelled, so the
    // hooks nest.
    virtual void DirectoryOpened([[maybe_unused]] std::string_view name) { }
    virtual void DirectoryLeft() { }
    // A subdirectory given to another worker before it is queued: path is the path its walk
    // will open it by, level how far below the walk's first directory its parent is (0 for a
    // child of the first). Its hooks follow on whichever worker takes it.
    virtual void DirectoryHandedOff(
        [[maybe_unused]] size_t level, [[maybe_unused]] std::string_view path)
    { }
    // Every directory that could not be read, or could be read only in part; it contributes
    // what was read before the failure.
    virtual void DirectoryFailed([[maybe_unused]] std::string_view path,
        [[maybe_unused]] DirFailure cause, [[maybe_unused]] int error)
    { }
    // Another name of a file with several links, counted already under the name met first (by
    // this thread or another): a name of the current directory that the totals leave out.
    virtual void LinkedNameFound(
        [[maybe_unused]] std::string_view name, [[maybe_unused]] int64_t size)
    { }
    // An entry of the current directory that is neither a regular file nor a directory, on
    // the walk's mount; never counted.
    virtual void SpecialFound(
        [[maybe_unused]] std::string_view name, [[maybe_unused]] SpecialKind kind)
    { }

    // Where the walk counts what the files take on the disk, into its report's Disk; asked once
    // when a walker starts. Without one the walk reads no file's extents.
    virtual ExtentMeter *Meter() { return nullptr; }
};

struct WalkReport
{
    int64_t AccessDenied = 0;
    int64_t Vanished = 0;
    int64_t OtherFailures = 0;
    // Sum of st_blocks * 512 of the counted files.
    int64_t AllocatedMeasured = 0;
    // What the counted files take on the disk, when the observer gave a meter (DiskRead).
    DiskUse Disk;
    bool DiskRead = false;
    bool Cancelled = false;
    // Threads that walked, the calling one included: fewer than a parallel walk was given
    // observers for when the tree had no work for more or the system would not start them.
    int Walkers = 1;
    // The system refused a thread (a process or memory limit): Walkers is fewer than wanted.
    bool WalkerRefused = false;

    // Directories the totals leave out in whole or in part; a walk is complete only when this
    // is 0 and it was not cancelled.
    int64_t UnreadableDirs() const;
    void AddFailure(DirFailure cause);
    // Adds the other report's counts; Walkers and WalkerRefused are left as they are.
    void Merge(const WalkReport &other);
};

// Raises the soft limit on open descriptors to the hard limit, so that deep walks rarely have
// to close and reopen levels. For the start of a program; false if the limit stays as it was.
bool RaiseDescriptorLimit();

// Walks the tree below root depth first, in the order the filesystem returns the entries, and
// adds every regular file to totals: hidden ones and those of any permission too, a file with
// several hard links once. Symbolic links are not followed and, like devices, FIFOs and sockets,
// not counted; directories on another mount are not entered. Returns from every level at the
// first entry after cancel is set. Depth is limited neither by path length nor by the
// descriptor limit; a directory moved or removed during the walk loses only what lies below it.
// Files and directories of other mounts (bind mounts of the same filesystem and of single files
// too) are left out. Throws what the hooks throw, and std::bad_alloc.
WalkReport WalkTree(const std::string &root, ScanTotals &totals, WalkObserver &observer,
    const std::atomic<bool> &cancel);

} // namespace movra
