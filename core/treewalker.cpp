#include "core/treewalker.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace movra {

namespace {

// Large reads keep getdents64 calls near two per directory; levels deeper than the common ones
// get smaller buffers so that a very deep tree stays small in memory.
constexpr size_t WideBuffer = 32 * 1024;
constexpr size_t DeepBuffer = 4 * 1024;
constexpr size_t WideLevels = 64;

// A walker looks at how it spent its time every so many entries: a wait in that span while the
// thread had blocks read from the disk means that the disk sets its pace. Waits on a lock or on
// memory, with everything in the cache, do not count.
constexpr int WaitCheckEvery = 64;
constexpr long WaitsThatCount = 1;

constexpr int DirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr unsigned StatxWanted =
    STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_BLOCKS | STATX_MNT_ID;

std::atomic<bool> openat2Missing {false};
std::atomic<bool> statxMissing {false};

// Marks a directory entry given to another worker; no filesystem reports this type.
constexpr unsigned char HandedOff = DT_WHT;

SpecialKind SpecialOfType(unsigned char type)
{
    return type == DT_LNK ? SpecialKind::SymbolicLink
        : type == DT_FIFO ? SpecialKind::Fifo
        : type == DT_SOCK ? SpecialKind::Socket
                          : SpecialKind::Device;
}

SpecialKind SpecialOfMode(uint32_t mode)
{
    return S_ISLNK(mode) ? SpecialKind::SymbolicLink
        : S_ISFIFO(mode) ? SpecialKind::Fifo
        : S_ISSOCK(mode) ? SpecialKind::Socket
                         : SpecialKind::Device;
}

bool IsDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

bool FromStat(int dirfd, const char *name, int flags, EntryStatus &status)
{
    struct stat info = {};
    if (::fstatat(
            dirfd, name, &info, flags & (AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_EMPTY_PATH))
        != 0)
        return false;
    status = {};
    status.Mode = info.st_mode;
    status.Links = info.st_nlink;
    status.Size = info.st_size;
    status.Blocks = info.st_blocks;
    status.Device = info.st_dev;
    status.Inode = info.st_ino;
    return true;
}

bool StatAt(int dirfd, const char *name, int flags, EntryStatus &status)
{
    flags |= AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
    if (!statxMissing.load(std::memory_order_relaxed)) {
        // Left unset: the kernel fills what the mask asks for.
        struct statx info;
        // The system call itself: the C library's wrapper imitates statx without the kernel's,
        // with fewer flags and no mount id.
        if (::syscall(SYS_statx, dirfd, name, flags, StatxWanted, &info) == 0) {
            status.Mode = info.stx_mode;
            status.Links = info.stx_nlink;
            status.Size = static_cast<int64_t>(info.stx_size);
            status.Blocks = static_cast<int64_t>(info.stx_blocks);
            status.Device = makedev(info.stx_dev_major, info.stx_dev_minor);
            status.Inode = info.stx_ino;
            status.HasMountId = (info.stx_mask & STATX_MNT_ID) != 0;
            status.MountId = status.HasMountId ? info.stx_mnt_id : 0;
            status.MountRootKnown = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
            status.MountRoot = (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
            return true;
        }
        // Kernels before 4.11 lack statx and some sandboxes refuse it; EPERM is no answer of
        // a stat otherwise.
        if (errno != ENOSYS && errno != EPERM)
            return false;
        statxMissing.store(true, std::memory_order_relaxed);
    }
    return FromStat(dirfd, name, flags, status);
}

} // namespace

bool StatEntry(int dirfd, const char *name, EntryStatus &status, int flags)
{
    return StatAt(dirfd, name, flags, status);
}

bool VolumeIdentity::Identify(int fd)
{
    EntryStatus status;
    if (!StatAt(fd, "", AT_EMPTY_PATH, status))
        return false;
    Device = status.Device;
    MountId = status.MountId;
    HasMountId = status.HasMountId;
    return true;
}

bool VolumeIdentity::Holds(const EntryStatus &entry) const
{
    if (HasMountId && entry.HasMountId)
        return entry.MountId == MountId;
    // A mount of the same filesystem keeps the device number but is a mount root.
    if (entry.MountRootKnown && entry.MountRoot)
        return false;
    // The device number tells only directories apart: overlayfs gives a file the device of the
    // layer that holds it.
    return !S_ISDIR(entry.Mode) || entry.Device == Device;
}

LinkedInodes::LinkedInodes(int stripes)
    : m_stripes(std::make_unique<Stripe[]>(static_cast<size_t>(std::max(stripes, 1))))
    , m_count(static_cast<size_t>(std::max(stripes, 1)))
{ }

bool LinkedInodes::FirstSight(uint64_t device, uint64_t inode)
{
    const Key key {device, inode};
    const size_t hash = KeyHash {}(key);
    // The high bits pick the stripe, the set uses the low ones.
    Stripe &stripe = m_stripes[(hash >> 48) % m_count];
    const std::lock_guard lock(stripe.Lock);
    return stripe.Keys.insert(key).second;
}

TreeWalker::TreeWalker(ScanTotals &totals, WalkObserver &observer, const std::atomic<bool> &cancel,
    WalkReport &report, int descriptorBudget, LinkedInodes &links)
    : m_totals(totals)
    , m_observer(observer)
    , m_cancel(cancel)
    , m_report(report)
    // The starting level, the parent and the child being opened are always open.
    , m_budget(std::max(descriptorBudget, 3))
    , m_links(links)
{ }

TreeWalker::~TreeWalker()
{
    CloseAll();
}

void TreeWalker::SetVolume(const VolumeIdentity &volume)
{
    m_volume = volume;
    m_volumeFixed = true;
}

int TreeWalker::DescriptorBudget(int walkers)
{
    rlimit limit {};
    rlim_t soft = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        soft = limit.rlim_cur;
    // A quarter of the limit leaves the rest to the program around the walk.
    const rlim_t share = soft / 4 / static_cast<rlim_t>(std::max(walkers, 1));
    return static_cast<int>(std::clamp<rlim_t>(share, 8, 1024));
}

bool TreeWalker::Stopped() const
{
    return m_cancel.load(std::memory_order_relaxed)
        || (m_stop && m_stop->load(std::memory_order_relaxed));
}

void TreeWalker::Walk(int fd, std::string_view path)
{
    if (!m_volumeFixed && !m_volume.Identify(fd)) {
        const int error = errno;
        ::close(fd);
        Report(path, error);
        return;
    }
    m_depth = 0;
    m_firstOpen = 1;
    m_openCount = 0;
    if (m_spill) {
        m_entriesSinceCheck = 0;
        TakeWaitSample();
    }
    PushLevel(fd, path);
    while (m_depth > 0) {
        Level &level = m_levels[m_depth - 1];
        if (level.Position == level.Length && (level.AtEnd || !Fill(level))) {
            PopLevel();
            continue;
        }
        const auto *entry = reinterpret_cast<const dirent64 *>(level.Buffer.get() + level.Position);
        level.Position += entry->d_reclen;
        m_observer.BeforeEntry();
        if (Stopped()) {
            if (m_cancel.load(std::memory_order_relaxed))
                m_report.Cancelled = true;
            // The open levels are left, so that the directory hooks nest.
            for (size_t i = m_depth; i-- > 0;)
                m_observer.DirectoryLeft();
            CloseAll();
            return;
        }
        const char *name = entry->d_name;
        if (IsDotOrDotDot(name))
            continue;
        // d_type is trusted: only regular files and entries of unknown type need a stat.
        switch (entry->d_type) {
        case DT_DIR:
            Descend(name, nullptr);
            break;
        case DT_REG:
        case DT_UNKNOWN:
            Examine(name);
            break;
        case HandedOff:
            break;
        default:
            m_observer.SpecialFound(name, SpecialOfType(entry->d_type));
            break;
        }
        if (m_spill)
            WatchForWaits();
    }
}

bool TreeWalker::TakeWaitSample()
{
    rusage usage {};
    if (::getrusage(RUSAGE_THREAD, &usage) != 0)
        return false;
    const WaitSample previous = m_sample;
    // Voluntary switches: the thread slept, on a read or a lock; preemption does not count.
    // Input blocks: reads this thread caused at the storage layer, not served by the cache.
    m_sample.Waits = usage.ru_nvcsw;
    m_sample.Reads = usage.ru_inblock;
    return m_sample.Waits - previous.Waits >= WaitsThatCount && m_sample.Reads > previous.Reads;
}

void TreeWalker::WatchForWaits()
{
    if (++m_entriesSinceCheck < WaitCheckEvery)
        return;
    m_entriesSinceCheck = 0;
    if (TakeWaitSample())
        m_spill->Waiting();
}

void TreeWalker::PushLevel(int fd, std::string_view name)
{
    if (m_depth == m_levels.size()) {
        Level fresh;
        fresh.Capacity = m_levels.size() < WideLevels ? WideBuffer : DeepBuffer;
        fresh.Buffer = std::make_unique<char[]>(fresh.Capacity);
        try {
            m_levels.push_back(std::move(fresh));
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    Level &level = m_levels[m_depth++];
    level.Fd = fd;
    level.Position = 0;
    level.Scanned = 0;
    level.Length = 0;
    level.AtEnd = false;
    level.Failed = false;
    ++m_openCount;
    level.Name.assign(name);
    m_observer.DirectoryOpened(name);
}

void TreeWalker::PopLevel()
{
    Level &top = m_levels[m_depth - 1];
    const int childFd = top.Fd;
    top.Fd = -1;
    --m_openCount;
    --m_depth;
    m_observer.DirectoryLeft();
    if (m_depth > 0 && m_levels[m_depth - 1].Fd < 0)
        Resurface(childFd);
    ::close(childFd);
}

bool TreeWalker::Matches(int fd, const Level &level) const
{
    struct stat info = {};
    return ::fstat(fd, &info) == 0 && level.Inode != 0
        && static_cast<uint64_t>(info.st_dev) == level.Device
        && static_cast<uint64_t>(info.st_ino) == level.Inode;
}

bool TreeWalker::Seek(int fd, const Level &level) const
{
    // The directory offset of getdents64 stays valid across descriptors of the same directory.
    return level.AtEnd || ::lseek(fd, level.Resume, SEEK_SET) == level.Resume;
}

void TreeWalker::Adopt(size_t index, int fd)
{
    m_levels[index].Fd = fd;
    ++m_openCount;
    m_firstOpen = index;
}

void TreeWalker::Resurface(int childFd)
{
    const size_t parent = m_depth - 1;
    const int up = ::openat(childFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (up >= 0 && Matches(up, m_levels[parent]) && Seek(up, m_levels[parent])) {
        Adopt(parent, up);
        return;
    }
    if (up >= 0)
        ::close(up);
    // The child was moved or removed. Every level between the start and the top is closed:
    // go down again from the start by name, each level checked, and give up only the first
    // level that is no longer where it was, with everything below it.
    while (m_depth > 1 && m_levels[m_depth - 1].Fd < 0) {
        const size_t target = m_depth - 1;
        int at = m_levels[0].Fd;
        size_t index = 1;
        for (; index <= target; ++index) {
            const Level &level = m_levels[index];
            const int next = ::openat(at, level.Name.c_str(), DirectoryFlags);
            const int error = next < 0 ? errno : ENOENT;
            const bool found =
                next >= 0 && Matches(next, level) && (index < target || Seek(next, level));
            if (index > 1)
                ::close(at);
            if (!found) {
                if (next >= 0)
                    ::close(next);
                Report(PathOf(index), error);
                for (size_t lost = index; lost < m_depth; ++lost)
                    m_observer.DirectoryLeft();
                m_depth = index;
                break;
            }
            at = next;
        }
        if (index > target) {
            Adopt(target, at);
            return;
        }
    }
    m_firstOpen = std::min(m_firstOpen, std::max<size_t>(m_depth, 1));
}

bool TreeWalker::Fill(Level &level)
{
    const ssize_t read = ::getdents64(level.Fd, level.Buffer.get(), level.Capacity);
    if (read > 0) {
        level.Position = 0;
        level.Scanned = 0;
        level.Length = static_cast<size_t>(read);
        return true;
    }
    level.AtEnd = true;
    if (read < 0)
        ReportLevelOnce(m_depth - 1, errno);
    return false;
}

void TreeWalker::Descend(const char *name, const EntryStatus *known)
{
    const size_t parent = m_depth - 1;
    // A directory near the top of this walk is likely the larger piece of work to give away.
    if (m_spill && m_spill->Wanted() && !HandOffShallower(parent)) {
        // The path first: nothing may throw between the open and the push.
        std::string path = PathOf(parent, name);
        const int fd = OpenChild(m_levels[parent].Fd, name, known);
        if (fd >= 0)
            HandOff(fd, parent, std::move(path));
        else
            ReportOpenFailure(parent, name, errno);
        return;
    }
    if (m_openCount >= m_budget && m_firstOpen < parent)
        CloseLowest();
    const int fd = OpenChild(m_levels[parent].Fd, name, known);
    if (fd < 0) {
        ReportOpenFailure(parent, name, errno);
        return;
    }
    PushLevel(fd, name);
}

bool TreeWalker::HandOffShallower(size_t parent)
{
    for (size_t index = 0; index < parent; ++index) {
        Level &level = m_levels[index];
        if (level.Fd < 0)
            continue;
        // Entries before the cursor have been looked at already, so every entry is looked at
        // once however often the spill asks.
        for (level.Scanned = std::max(level.Scanned, level.Position);
             level.Scanned < level.Length;) {
            auto *entry = reinterpret_cast<dirent64 *>(level.Buffer.get() + level.Scanned);
            level.Scanned += entry->d_reclen;
            if (entry->d_type != DT_DIR || IsDotOrDotDot(entry->d_name))
                continue;
            std::string path = PathOf(index, entry->d_name);
            const int fd = OpenChild(level.Fd, entry->d_name, nullptr);
            if (fd >= 0)
                HandOff(fd, index, std::move(path));
            else
                ReportOpenFailure(index, entry->d_name, errno);
            // The walk of this level will pass the entry by.
            entry->d_type = HandedOff;
            return true;
        }
    }
    return false;
}

void TreeWalker::HandOff(int fd, size_t parent, std::string path)
{
    try {
        m_observer.DirectoryHandedOff(parent, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    m_spill->Push(fd, std::move(path));
}

void TreeWalker::Examine(const char *name)
{
    EntryStatus info;
    if (!StatAt(m_levels[m_depth - 1].Fd, name, 0, info)) {
        // A file removed since its directory was read is simply no longer there.
        if (errno != ENOENT)
            ReportLevelOnce(m_depth - 1, errno);
        return;
    }
    // Whatever another mount shows here, a directory or a single file bound over this one,
    // belongs to another volume.
    if (!m_volume.Holds(info))
        return;
    if (S_ISREG(info.Mode))
        Count(info, name);
    else if (S_ISDIR(info.Mode))
        Descend(name, &info);
    else
        m_observer.SpecialFound(name, SpecialOfMode(info.Mode));
}

void TreeWalker::Count(const EntryStatus &info, const char *name)
{
    const int64_t allocated = info.Blocks * 512;
    // Keyed by device too: btrfs subvolumes share a mount but not inode numbers.
    if (info.Links > 1 && !m_links.FirstSight(info.Device, info.Inode)) {
        m_observer.LinkedNameFound(name, info.Size);
        return;
    }
    m_totals.AddFile(info.Size);
    m_report.AllocatedMeasured += allocated;
    m_observer.FileFound(name, info.Size, allocated);
}

int TreeWalker::OpenChild(int parentFd, const char *name, const EntryStatus *known)
{
    if (!openat2Missing.load(std::memory_order_relaxed)) {
        // One call opens the directory and refuses to cross into another mount.
        open_how how {};
        how.flags = DirectoryFlags;
        how.resolve = RESOLVE_NO_XDEV;
        const int fd = static_cast<int>(::syscall(SYS_openat2, parentFd, name, &how, sizeof how));
        // Old kernels lack openat2 and some sandboxes refuse it: EPERM is no answer of a
        // directory open otherwise.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return fd;
        openat2Missing.store(true, std::memory_order_relaxed);
    }
    // The same decision by mount without openat2, taken before the open: the root of another
    // mount (a hung network server, say) is never opened. Cached attributes are enough here.
    EntryStatus before;
    if (!known) {
        if (!StatAt(parentFd, name, AT_STATX_DONT_SYNC, before))
            return -1;
        known = &before;
    }
    if (!S_ISDIR(known->Mode)) {
        errno = ENOTDIR;
        return -1;
    }
    if (!m_volume.Holds(*known)) {
        errno = EXDEV;
        return -1;
    }
    const int fd = ::openat(parentFd, name, DirectoryFlags);
    if (fd < 0)
        return -1;
    // Something may have been mounted there between the two calls.
    EntryStatus opened;
    const int error = !StatAt(fd, "", AT_EMPTY_PATH, opened) ? errno
        : !m_volume.Holds(opened)                            ? EXDEV
                                                             : 0;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void TreeWalker::CloseLowest()
{
    Level &low = m_levels[m_firstOpen];
    struct stat info = {};
    if (::fstat(low.Fd, &info) == 0) {
        low.Device = info.st_dev;
        low.Inode = info.st_ino;
    } else {
        // An identity no directory has: the reopen will report the level lost.
        low.Device = 0;
        low.Inode = 0;
    }
    low.Resume = low.AtEnd ? 0 : ::lseek(low.Fd, 0, SEEK_CUR);
    ::close(low.Fd);
    low.Fd = -1;
    --m_openCount;
    ++m_firstOpen;
}

void TreeWalker::CloseAll()
{
    for (size_t i = 0; i < m_depth; ++i) {
        if (m_levels[i].Fd >= 0) {
            ::close(m_levels[i].Fd);
            m_levels[i].Fd = -1;
        }
    }
    m_depth = 0;
    m_firstOpen = 1;
    m_openCount = 0;
}

std::string TreeWalker::PathOf(size_t index, const char *child) const
{
    std::string path = m_levels[0].Name;
    const auto append = [&path](std::string_view component) {
        if (path.empty() || path.back() != '/')
            path.push_back('/');
        path.append(component);
    };
    for (size_t i = 1; i <= index; ++i)
        append(m_levels[i].Name);
    if (child)
        append(child);
    return path;
}

void TreeWalker::Report(std::string_view path, int error)
{
    const DirFailure cause = FailureCause(error);
    m_report.AddFailure(cause);
    m_observer.DirectoryFailed(path, cause, error);
}

void TreeWalker::ReportOpenFailure(size_t parent, const char *name, int error)
{
    // EXDEV is a mount point: another volume, left out on purpose.
    if (error == EXDEV)
        return;
    // Without search permission on the parent its subdirectories cannot be reached either;
    // the parent is the one failure, reported once with its files.
    EntryStatus probe;
    if (error == EACCES && !StatAt(m_levels[parent].Fd, name, 0, probe) && errno == EACCES) {
        ReportLevelOnce(parent, error);
        return;
    }
    Report(PathOf(parent, name), error);
}

void TreeWalker::ReportLevelOnce(size_t index, int error)
{
    if (m_levels[index].Failed)
        return;
    m_levels[index].Failed = true;
    Report(PathOf(index), error);
}

} // namespace movra
