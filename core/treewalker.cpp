#include "treewalker.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

std::atomic<bool> openat2Missing {false};

// Marks a directory entry given to another worker; no filesystem reports this type.
constexpr unsigned char HandedOff = DT_WHT;

bool IsDotOrDotDot(const char *name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

bool SharedLinks::FirstSight(InodeKey key)
{
    Stripe &stripe = m_stripes[InodeKeyHash {}(key) % StripeCount];
    const std::lock_guard lock(stripe.Mutex);
    return stripe.Seen.insert(key).second;
}

TreeWalker::TreeWalker(ScanTotals &totals, WalkObserver &observer, const std::atomic<bool> &cancel,
    WalkReport &report, int descriptorBudget)
    : totals_(totals)
    , observer_(observer)
    , cancel_(cancel)
    , report_(report)
    , budget_(std::max(descriptorBudget, 2))
{ }

TreeWalker::~TreeWalker()
{
    CloseAll();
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

void TreeWalker::Walk(int fd, std::string_view path)
{
    rootDeviceKnown_ = false;
    depth_ = 0;
    lowestOpen_ = 0;
    openCount_ = 0;
    PushLevel(fd, path);
    while (depth_ > 0) {
        Level &level = levels_[depth_ - 1];
        if (level.Position == level.Length && (level.AtEnd || !Fill(level))) {
            PopLevel();
            continue;
        }
        const auto *entry = reinterpret_cast<const dirent64 *>(level.Buffer.get() + level.Position);
        level.Position += entry->d_reclen;
        observer_.BeforeEntry();
        if (cancel_.load(std::memory_order_relaxed)) {
            report_.Cancelled = true;
            LeaveAll();
            return;
        }
        const char *name = entry->d_name;
        if (IsDotOrDotDot(name))
            continue;
        // d_type is trusted: only regular files and entries of unknown type need a stat.
        switch (entry->d_type) {
        case DT_DIR:
            Descend(name);
            break;
        case DT_REG:
        case DT_UNKNOWN:
            Examine(name);
            break;
        default:
            break;
        }
    }
}

void TreeWalker::PushLevel(int fd, std::string_view name)
{
    if (depth_ == levels_.size()) {
        Level fresh;
        fresh.Capacity = levels_.size() < WideLevels ? WideBuffer : DeepBuffer;
        fresh.Buffer = std::make_unique<char[]>(fresh.Capacity);
        levels_.push_back(std::move(fresh));
    }
    Level &level = levels_[depth_++];
    level.Fd = fd;
    level.Position = 0;
    level.Scanned = 0;
    level.Length = 0;
    level.AtEnd = false;
    level.Failed = false;
    level.Name.assign(name);
    ++openCount_;
    observer_.DirectoryOpened(name);
}

void TreeWalker::PopLevel()
{
    Level &top = levels_[depth_ - 1];
    if (depth_ >= 2 && levels_[depth_ - 2].Fd < 0 && !Reopen(depth_ - 2, top.Fd)) {
        // Every level below is closed, and the way back to them is gone.
        LeaveAll();
        return;
    }
    observer_.DirectoryLeft();
    ::close(top.Fd);
    top.Fd = -1;
    --openCount_;
    --depth_;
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
        ReportLevelOnce(depth_ - 1, errno);
    return false;
}

void TreeWalker::Descend(const char *name)
{
    const size_t parent = depth_ - 1;
    // A directory near the top of this walk is likely the larger piece of work to give away.
    if (spill_ && spill_->Wanted() && !HandOffShallower(parent)) {
        const int fd = OpenChild(levels_[parent].Fd, name);
        if (fd >= 0)
            HandOff(fd, parent, name);
        else
            ReportOpenFailure(parent, name, errno);
        return;
    }
    if (openCount_ >= budget_)
        CloseLowest();
    const int fd = OpenChild(levels_[parent].Fd, name);
    if (fd < 0) {
        ReportOpenFailure(parent, name, errno);
        return;
    }
    PushLevel(fd, name);
}

bool TreeWalker::HandOffShallower(size_t parent)
{
    for (size_t index = 0; index < parent; ++index) {
        Level &level = levels_[index];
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
            const int fd = OpenChild(level.Fd, entry->d_name);
            if (fd >= 0)
                HandOff(fd, index, entry->d_name);
            else
                ReportOpenFailure(index, entry->d_name, errno);
            // The walk of this level will pass the entry by.
            entry->d_type = HandedOff;
            return true;
        }
    }
    return false;
}

void TreeWalker::HandOff(int fd, size_t parent, const char *name)
{
    std::string path = PathOf(parent, name);
    observer_.DirectoryHandedOff(parent, path);
    spill_->Push(fd, std::move(path));
}

void TreeWalker::Examine(const char *name)
{
    FileStatus info {};
    if (::fstatat(levels_[depth_ - 1].Fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // A file removed since its directory was read is simply no longer there.
        if (errno != ENOENT)
            ReportLevelOnce(depth_ - 1, errno);
        return;
    }
    if (S_ISREG(info.st_mode))
        Count(info, name);
    else if (S_ISDIR(info.st_mode))
        Descend(name);
}

void TreeWalker::Count(const FileStatus &info, const char *name)
{
    if (info.st_nlink > 1) {
        // Keyed by device too: btrfs subvolumes share a mount but not inode numbers.
        const InodeKey key {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
        if (sharedLinks_ ? !sharedLinks_->FirstSight(key) : !seenLinks_.insert(key).second)
            return;
    }
    const int64_t allocated = static_cast<int64_t>(info.st_blocks) * 512;
    totals_.AddFile(info.st_size);
    report_.AllocatedMeasured += allocated;
    observer_.FileFound(name, info.st_size, allocated);
}

int TreeWalker::OpenChild(int parentFd, const char *name)
{
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (!openat2Missing.load(std::memory_order_relaxed)) {
        // One call opens the directory and refuses to cross into another mount.
        open_how how {};
        how.flags = flags;
        how.resolve = RESOLVE_NO_XDEV;
        const int fd = static_cast<int>(::syscall(SYS_openat2, parentFd, name, &how, sizeof how));
        // Old kernels lack openat2 and some sandboxes refuse it: EPERM is no answer of a
        // directory open otherwise.
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return fd;
        openat2Missing.store(true, std::memory_order_relaxed);
    }
    if (!rootDeviceKnown_) {
        // The parent lies on the starting directory's filesystem: the walk never leaves it.
        FileStatus parent {};
        if (::fstat(parentFd, &parent) != 0)
            return -1;
        rootDevice_ = parent.st_dev;
        rootDeviceKnown_ = true;
    }
    const int fd = ::openat(parentFd, name, flags);
    if (fd < 0)
        return -1;
    FileStatus child {};
    const int error = ::fstat(fd, &child) != 0 ? errno : child.st_dev != rootDevice_ ? EXDEV : 0;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

void TreeWalker::CloseLowest()
{
    Level &low = levels_[lowestOpen_];
    FileStatus info {};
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
    --openCount_;
    ++lowestOpen_;
}

bool TreeWalker::Reopen(size_t index, int childFd)
{
    Level &level = levels_[index];
    const int fd = ::openat(childFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FileStatus info {};
    const bool same = fd >= 0 && ::fstat(fd, &info) == 0
        && static_cast<uint64_t>(info.st_dev) == level.Device
        && static_cast<uint64_t>(info.st_ino) == level.Inode && level.Inode != 0;
    // The directory offset of getdents64 stays valid across descriptors of the same directory.
    if (!same || (!level.AtEnd && ::lseek(fd, level.Resume, SEEK_SET) != level.Resume)) {
        const int error = fd < 0 ? errno : ENOENT;
        if (fd >= 0)
            ::close(fd);
        Report(PathOf(index), error);
        return false;
    }
    level.Fd = fd;
    ++openCount_;
    lowestOpen_ = index;
    return true;
}

void TreeWalker::LeaveAll()
{
    for (size_t i = depth_; i-- > 0;)
        observer_.DirectoryLeft();
    CloseAll();
}

void TreeWalker::CloseAll()
{
    for (size_t i = 0; i < depth_; ++i) {
        if (levels_[i].Fd >= 0) {
            ::close(levels_[i].Fd);
            levels_[i].Fd = -1;
        }
    }
    depth_ = 0;
    lowestOpen_ = 0;
    openCount_ = 0;
}

std::string TreeWalker::PathOf(size_t index, const char *child) const
{
    std::string path = levels_[0].Name;
    const auto append = [&path](std::string_view component) {
        if (path.empty() || path.back() != '/')
            path.push_back('/');
        path.append(component);
    };
    for (size_t i = 1; i <= index; ++i)
        append(levels_[i].Name);
    if (child)
        append(child);
    return path;
}

void TreeWalker::Report(std::string_view path, int error)
{
    const DirFailure cause = FailureCause(error);
    report_.AddFailure(cause);
    observer_.DirectoryFailed(path, cause, error);
}

void TreeWalker::ReportOpenFailure(size_t parent, const char *name, int error)
{
    // EXDEV is a mount point: another volume, left out on purpose.
    if (error != EXDEV)
        Report(PathOf(parent, name), error);
}

void TreeWalker::ReportLevelOnce(size_t index, int error)
{
    if (levels_[index].Failed)
        return;
    levels_[index].Failed = true;
    Report(PathOf(index), error);
}

} // namespace movra
