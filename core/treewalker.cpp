#include "core/treewalker.h"

#include "core/jobs.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <limits>

namespace movra {

namespace {

// Large reads keep getdents64 calls near two per directory; levels deeper than the common ones
// get smaller buffers so that a very deep tree stays small in memory.
constexpr size_t WideBuffer = 32 * 1024;
constexpr size_t DeepBuffer = 4 * 1024;
constexpr size_t WideLevels = 64;
// A folder whose buffer holds this many files or more has them examined by several walkers,
// and is read in buffers of the huge size; so has one whose buffer filled up with no fewer than
// half as many (long names fill one with fewer).
constexpr size_t BatchEntries = 512;
constexpr size_t HugeBuffer = 256 * 1024;
// The most subdirectories handed to another walker at a time.
constexpr size_t HandOffBatch = 256;
// The room a directory entry with a name of NAME_MAX bytes takes in a getdents64 buffer.
constexpr size_t LongestEntry = (offsetof(dirent64, d_name) + NAME_MAX + 1 + 7) / 8 * 8;

// A walker looks at how it spent its time every so many entries. The disk sets the pace once
// several of the last few spans were spent waiting on it: a single one is as likely a block
// evicted from a warm cache, or a lock held while reads happened to be counted. Not every span
// of a cold walk reads, as the filesystem reads inodes and directory blocks ahead.
constexpr int WaitCheckEvery = 64;
constexpr unsigned RecentSpans = 0xff;
constexpr int DiskWaitsAmongRecent = 3;
constexpr int64_t ShortestWaitMicros = 100;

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

// The entries the walk gives a stat: regular files, and those whose type the filesystem does
// not tell ("." and ".." among them on some).
bool Examinable(const dirent64 &entry)
{
    return entry.d_type == DT_REG || (entry.d_type == DT_UNKNOWN && !IsDotOrDotDot(entry.d_name));
}

struct EntryCounts
{
    size_t Directories = 0;
    size_t Examinable = 0;
    size_t Unknown = 0;
    // No entry may lead the walk out of the level.
    bool Pure() const { return Directories == 0 && Unknown == 0; }
};

EntryCounts CountEntries(const char *buffer, size_t length)
{
    EntryCounts counts;
    for (size_t at = 0; at < length;) {
        const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
        at += entry->d_reclen;
        if (IsDotOrDotDot(entry->d_name))
            continue;
        if (entry->d_type == DT_DIR)
            ++counts.Directories;
        else if (entry->d_type == DT_REG)
            ++counts.Examinable;
        else if (entry->d_type == DT_UNKNOWN)
            ++counts.Examinable, ++counts.Unknown;
    }
    return counts;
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

void EntryBatch::Reset(int fd, std::span<const char *const> names, std::span<Result> results)
{
    m_fd = fd;
    m_names = names;
    m_results = results;
    m_next.store(0, std::memory_order_relaxed);
}

bool EntryBatch::RunChunk()
{
    const size_t from = m_next.fetch_add(Chunk, std::memory_order_relaxed);
    if (from >= m_names.size())
        return false;
    const size_t to = std::min(from + Chunk, m_names.size());
    for (size_t i = from; i < to; ++i) {
        Result &result = m_results[i];
        result.Error = StatAt(m_fd, m_names[i], 0, result.Status) ? 0 : errno;
    }
    return true;
}

DirectoryNames::Directory::~Directory()
{
    if (Fd >= 0)
        ::close(Fd);
}

void DirectoryNames::Add(std::string_view path, size_t nameAt)
{
    Entries.push_back({static_cast<uint32_t>(Text.size()), static_cast<uint32_t>(path.size()),
        static_cast<uint32_t>(nameAt)});
    Text.append(path);
    Text.push_back('\0');
}

DirectoryNames DirectoryNames::SplitRest()
{
    DirectoryNames rest;
    rest.Parent = Parent;
    const size_t from = Next + (Left() + 1) / 2;
    rest.Entries.reserve(Entries.size() - from);
    for (size_t i = from; i < Entries.size(); ++i)
        rest.Add(PathAt(i), Entries[i].Name);
    Entries.resize(from);
    return rest;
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
    , m_meter(observer.Meter())
{
    if (m_meter)
        m_report.DiskRead = true;
}

TreeWalker::~TreeWalker()
{
    CloseAll();
}

void TreeWalker::CountAside()
{
    // Under a limit of address space a walk of one thread takes no more room than one thread
    // needs; where the system refuses the thread (a process limit), the walker counts alone.
    rlimit limit {};
    if (!m_meter || !m_meter->ReadsItems() || DefaultJobs() < 2
        || (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY))
        return;
    auto counter = std::make_unique<ExtentCounter>(*m_meter, m_report.Disk);
    if (counter->Start())
        m_counter = std::move(counter);
}

void TreeWalker::SettleDisk()
{
    if (m_counter)
        m_counter->Settle();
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
    return static_cast<int>(std::clamp<rlim_t>(share, 8, std::numeric_limits<int>::max()));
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
    NewTask();
    Run(fd, path);
}

void TreeWalker::NewTask()
{
    if (m_spill) {
        m_entriesSinceCheck = 0;
        TakeWaitSample();
    }
}

void TreeWalker::Run(int fd, std::string_view path)
{
    m_depth = 0;
    m_firstOpen = 1;
    m_openCount = 0;
    m_unscanned = 0;
    PushLevel(fd, path);
    while (m_depth > 0) {
        Level &level = m_levels[m_depth - 1];
        if (level.Position == level.Length && (level.AtEnd || !Fill(m_depth - 1))) {
            PopLevel();
            continue;
        }
        const auto *entry = reinterpret_cast<const dirent64 *>(level.Buffer.get() + level.Position);
        level.Position += entry->d_reclen;
        const char *name = entry->d_name;
        m_observer.BeforeEntry();
        if (Stopped()) {
            if (m_cancel.load(std::memory_order_relaxed))
                m_report.Cancelled = true;
            // The open levels are left, so that the directory hooks nest.
            for (size_t i = m_depth; i-- > 0;)
                m_observer.DirectoryLeft();
            SettleDisk();
            CloseAll();
            return;
        }
        if (IsDotOrDotDot(name))
            continue;
        // d_type is trusted: only regular files and entries of unknown type need a stat.
        switch (entry->d_type) {
        case DT_DIR:
            --level.Directories;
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
    SettleDisk();
}

void TreeWalker::WalkNamed(int parentFd, const char *name, std::string_view path)
{
    const int fd = OpenChild(parentFd, name, nullptr);
    if (fd < 0) {
        // EXDEV is a mount point: another volume, left out on purpose.
        if (errno != EXDEV)
            Report(path, errno);
        return;
    }
    Run(fd, path);
}

bool WaitedOnDisk(const ThreadUsage &before, const ThreadUsage &after)
{
    if (after.Switches <= before.Switches || after.BlocksRead <= before.BlocksRead)
        return false;
    const int64_t wall = after.WallMicros - before.WallMicros;
    const int64_t off = wall - (after.CpuMicros - before.CpuMicros);
    return off >= ShortestWaitMicros && 2 * off >= wall;
}

bool TreeWalker::TakeWaitSample()
{
    // The thread's processor clock, unlike the times in its usage, is not counted in ticks.
    rusage usage {};
    timespec cpu {};
    timespec wall {};
    if (::getrusage(RUSAGE_THREAD, &usage) != 0
        || ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu) != 0
        || ::clock_gettime(CLOCK_MONOTONIC, &wall) != 0)
        return false;
    const auto micros = [](const timespec &time) {
        return int64_t(time.tv_sec) * 1'000'000 + time.tv_nsec / 1000;
    };
    const ThreadUsage previous = m_sample;
    m_sample.Switches = usage.ru_nvcsw;
    m_sample.BlocksRead = usage.ru_inblock;
    m_sample.CpuMicros = micros(cpu);
    m_sample.WallMicros = micros(wall);
    return WaitedOnDisk(previous, m_sample);
}

void TreeWalker::WatchForWaits()
{
    if (++m_entriesSinceCheck < WaitCheckEvery)
        return;
    m_entriesSinceCheck = 0;
    m_diskWaits = (m_diskWaits << 1 | (TakeWaitSample() ? 1u : 0u)) & RecentSpans;
    if (std::popcount(m_diskWaits) >= DiskWaitsAmongRecent)
        m_spill->Waiting();
}

void TreeWalker::PushLevel(int fd, std::string_view name)
{
    if (m_depth == m_levels.size()) {
        try {
            m_levels.emplace_back();
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    Level &level = m_levels[m_depth];
    const bool wide = m_depth < WideLevels;
    // A level finished last time kept only the rest of its buffer.
    if (!level.Buffer || level.Capacity < (wide ? WideBuffer : DeepBuffer)) {
        auto &spare = wide ? m_spareWide : m_spareDeep;
        if (!spare.empty()) {
            level.Buffer = std::move(spare.back());
            spare.pop_back();
        } else {
            try {
                level.Buffer = std::make_unique<char[]>(wide ? WideBuffer : DeepBuffer);
            } catch (...) {
                ::close(fd);
                throw;
            }
        }
        level.Capacity = wide ? WideBuffer : DeepBuffer;
    }
    ++m_depth;
    level.Fd = fd;
    level.Position = 0;
    level.Scanned = 0;
    level.Length = 0;
    level.Directories = 0;
    level.AtEnd = false;
    level.Failed = false;
    level.Finished = false;
    level.Batched = false;
    level.Grow = false;
    level.RunsKnown = false;
    ++m_openCount;
    level.Name.assign(name);
    m_observer.DirectoryOpened(name);
}

void TreeWalker::PopLevel()
{
    Level &top = m_levels[m_depth - 1];
    const int childFd = top.Fd;
    const bool wasOpen = childFd >= 0;
    top.Fd = -1;
    if (wasOpen)
        --m_openCount;
    --m_depth;
    m_unscanned = std::min(m_unscanned, m_depth);
    m_observer.DirectoryLeft();
    if (m_depth > 0 && m_levels[m_depth - 1].Fd < 0) {
        Level &parent = m_levels[m_depth - 1];
        if (!parent.Finished) {
            Resurface(childFd);
        } else if (wasOpen && m_firstOpen > 1) {
            // A finished level needs no descriptor, but a level closed above it is found again
            // through "..": the finished one carries it up.
            const int up = ::openat(childFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (up >= 0) {
                parent.Fd = up;
                ++m_openCount;
            }
        }
    }
    if (wasOpen) {
        // The counter beside the walker closes it once it has counted the files it was given:
        // the walker goes on meanwhile.
        // What the counter met counting is thrown at the next file, or at the end of the walk.
        if (m_counter && m_meter->ReadsItems()) {
            m_counter->Close(childFd);
        } else {
            if (m_counter)
                m_counter->SettleQuietly();
            ::close(childFd);
        }
    }
}

void TreeWalker::FinishLevel(size_t index)
{
    Level &level = m_levels[index];
    // The files left, looked at while the descriptor is there; what else is left (links,
    // devices, subdirectories given away) needs none.
    const size_t rest = level.Length - level.Position;
    std::unique_ptr<char[]> kept;
    if (rest > 0) {
        if (level.Batched) {
            level.Results.erase(level.Results.begin(),
                level.Results.begin() + static_cast<ptrdiff_t>(level.Examined));
        } else {
            level.Results.clear();
            for (size_t at = level.Position; at < level.Length;) {
                const auto *entry = reinterpret_cast<const dirent64 *>(level.Buffer.get() + at);
                if (Examinable(*entry)) {
                    EntryBatch::Result &result = level.Results.emplace_back();
                    result.Error = StatAt(level.Fd, entry->d_name, 0, result.Status) ? 0 : errno;
                }
                at += entry->d_reclen;
            }
        }
        level.Batched = true;
        level.Examined = 0;
        kept = std::make_unique_for_overwrite<char[]>(rest);
        std::memcpy(kept.get(), level.Buffer.get() + level.Position, rest);
    }
    SettleDisk();
    ::close(level.Fd);
    level.Fd = -1;
    --m_openCount;
    level.Finished = true;
    // Its buffer serves the levels below; what is left of it is kept alone.
    if (level.Capacity == (index < WideLevels ? WideBuffer : DeepBuffer))
        (index < WideLevels ? m_spareWide : m_spareDeep).push_back(std::move(level.Buffer));
    level.Buffer = std::move(kept);
    level.Capacity = rest;
    level.Position = 0;
    level.Length = rest;
    level.Scanned = rest;
}

bool TreeWalker::Matches(int fd, const Level &level) const
{
    // A finished level kept no identity; going down by name, the level the walk returns to is
    // checked.
    if (level.Finished)
        return true;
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

bool TreeWalker::Fill(size_t index)
{
    Level &level = m_levels[index];
    if (level.HasAhead)
        return ReadOn(index);
    if (level.Grow) {
        level.Grow = false;
        level.Buffer = std::make_unique<char[]>(HugeBuffer);
        level.Capacity = HugeBuffer;
    }
    ssize_t read = ::getdents64(level.Fd, level.Buffer.get(), level.Capacity);
    if (read > 0) {
        level.Position = 0;
        level.Scanned = 0;
        level.Length = static_cast<size_t>(read);
        level.RunsKnown = false;
        m_unscanned = std::min(m_unscanned, index);
        // A read that left room for an entry of the longest name has most likely reached the
        // end: the read that would say so comes now, into the rest of the buffer, so that the
        // directory is known to be read through before its entries are walked.
        if (level.Length + LongestEntry <= level.Capacity) {
            read = ::getdents64(
                level.Fd, level.Buffer.get() + level.Length, level.Capacity - level.Length);
            if (read > 0)
                level.Length += static_cast<size_t>(read);
            else
                EndLevel(index, read);
        }
        const EntryCounts counts = CountEntries(level.Buffer.get(), level.Length);
        level.Directories = counts.Directories;
        level.Batched = false;
        const bool full = level.Length + LongestEntry > level.Capacity;
        const bool many = counts.Examinable >= BatchEntries
            || (full && !level.AtEnd && counts.Examinable >= BatchEntries / 2);
        if (m_spill && many && m_spill->Helpers()) {
            if (level.Capacity == HugeBuffer && !level.AtEnd && counts.Pure())
                return ReadAhead(index);
            ExamineTogether(level);
        }
        // A folder of many subfolders is read in larger pieces too, so that more of them are
        // in sight to be handed out in full batches.
        else if (m_spill && level.Directories >= BatchEntries && level.Capacity < HugeBuffer
            && level.Length + LongestEntry > level.Capacity)
            level.Grow = true;
        return true;
    }
    EndLevel(index, read);
    return false;
}

void TreeWalker::ExamineTogether(Level &level)
{
    m_batchNames.clear();
    for (size_t at = 0; at < level.Length;) {
        const auto *entry = reinterpret_cast<const dirent64 *>(level.Buffer.get() + at);
        if (Examinable(*entry))
            m_batchNames.push_back(entry->d_name);
        at += entry->d_reclen;
    }
    level.Results.resize(m_batchNames.size());
    m_batch.Reset(level.Fd, m_batchNames, level.Results);
    m_spill->Share(m_batch);
    while (m_batch.RunChunk()) { }
    m_spill->Withdraw(m_batch);
    level.Batched = true;
    level.Examined = 0;
    // A folder this large is read in larger pieces from now on, so that the other walkers
    // are called on less often.
    if (level.Capacity < HugeBuffer && level.Length + LongestEntry > level.Capacity)
        level.Grow = true;
}

bool TreeWalker::ReadAhead(size_t index)
{
    Level &level = m_levels[index];
    if (!level.Ahead)
        level.Ahead = std::make_unique_for_overwrite<char[]>(HugeBuffer);
    std::swap(level.Buffer, level.Ahead);
    level.AheadLength = level.Length;
    level.AheadDirectories = 0;
    level.AheadEnd = false;
    level.AheadError = 0;
    level.AheadPure = true;
    level.Length = 0;
    level.Position = 0;
    ShareAhead(level);
    return ReadOn(index);
}

void TreeWalker::ShareAhead(Level &level)
{
    m_batchNames.clear();
    for (size_t at = 0; at < level.AheadLength;) {
        const auto *entry = reinterpret_cast<const dirent64 *>(level.Ahead.get() + at);
        if (Examinable(*entry))
            m_batchNames.push_back(entry->d_name);
        at += entry->d_reclen;
    }
    level.AheadResults.resize(m_batchNames.size());
    m_batch.Reset(level.Fd, m_batchNames, level.AheadResults);
    m_spill->Share(m_batch);
    level.HasAhead = true;
}

bool TreeWalker::ReadOn(size_t index)
{
    Level &level = m_levels[index];
    // The walk does not leave a level of files only, so the buffer ahead is the next one it
    // walks and the reading may go on; past a subdirectory the level reads as usual again.
    const bool more = level.AheadPure && !level.AheadEnd && level.AheadError == 0;
    size_t length = 0;
    bool atEnd = false;
    int error = 0;
    if (more) {
        const ssize_t read = ::getdents64(level.Fd, level.Buffer.get(), level.Capacity);
        if (read > 0) {
            length = static_cast<size_t>(read);
            if (length + LongestEntry <= level.Capacity) {
                const ssize_t rest =
                    ::getdents64(level.Fd, level.Buffer.get() + length, level.Capacity - length);
                if (rest > 0)
                    length += static_cast<size_t>(rest);
                else
                    atEnd = true;
                if (rest < 0)
                    error = errno;
            }
        } else {
            atEnd = true;
            if (read < 0)
                error = errno;
        }
    }
    // The chunks of the buffer ahead no other walker took yet.
    while (m_batch.RunChunk()) { }
    m_spill->Withdraw(m_batch);
    level.HasAhead = false;
    std::swap(level.Buffer, level.Ahead);
    std::swap(level.Results, level.AheadResults);
    level.Length = level.AheadLength;
    level.RunsKnown = false;
    level.Position = 0;
    level.Scanned = 0;
    level.Directories = level.AheadDirectories;
    level.Batched = true;
    level.Examined = 0;
    m_unscanned = std::min(m_unscanned, index);
    if (level.AheadError != 0)
        ReportLevelOnce(index, level.AheadError);
    level.AtEnd = level.AheadEnd || level.AheadError != 0;
    if (more) {
        level.AtEnd = length == 0;
        if (length > 0) {
            const EntryCounts counts = CountEntries(level.Ahead.get(), length);
            level.AheadLength = length;
            level.AheadDirectories = counts.Directories;
            level.AheadEnd = atEnd;
            level.AheadError = error;
            level.AheadPure = counts.Pure();
            ShareAhead(level);
        } else if (error != 0) {
            ReportLevelOnce(index, error);
        }
    }
    return true;
}

void TreeWalker::EndLevel(size_t index, ssize_t read)
{
    m_levels[index].AtEnd = true;
    if (read < 0)
        ReportLevelOnce(index, errno);
}

void TreeWalker::Descend(const char *name, const EntryStatus *known)
{
    const size_t parent = m_depth - 1;
    // Another directory near the top of this walk is likely the larger piece of work to give
    // away; the walk goes on into this one itself. Only when none is in sight and this level
    // may still hold more does this one go, so that a lone subdirectory stays on this thread.
    if (m_spill && m_spill->Wanted() && !HandOffOther(parent) && MayHoldMore(parent)) {
        // The path first: nothing may throw between the open and the push.
        std::string path = PathOf(parent, name);
        const int fd = OpenChild(m_levels[parent].Fd, name, known);
        if (fd >= 0)
            HandOff(fd, parent, std::move(path));
        else
            ReportOpenFailure(parent, name, errno);
        return;
    }
    if (m_openCount >= m_budget)
        CloseLowest(parent);
    const int fd = OpenChild(m_levels[parent].Fd, name, known);
    if (fd < 0) {
        ReportOpenFailure(parent, name, errno);
        return;
    }
    // A level read through whose last subdirectory this is needs its descriptor no longer:
    // the files after it are examined now and counted, in their order, on the way back. The
    // starting level stays open, to go down from again. Its buffer, which holds name, is given
    // up only once the level below has been entered.
    const Level &above = m_levels[parent];
    const bool finished =
        parent > 0 && above.AtEnd && above.Directories == 0 && !UnknownAhead(above);
    PushLevel(fd, name);
    if (finished)
        FinishLevel(parent);
}

bool TreeWalker::HandOffOther(size_t parent)
{
    for (size_t index = m_unscanned; index <= parent; ++index) {
        Level &level = m_levels[index];
        if (level.Fd < 0 && level.Scanned < level.Length)
            continue;
        // Entries before the cursor have been looked at already, so every entry is looked at
        // once however often the spill asks.
        for (level.Scanned = std::max(level.Scanned, level.Position);
             level.Scanned < level.Length;) {
            auto *entry = reinterpret_cast<dirent64 *>(level.Buffer.get() + level.Scanned);
            level.Scanned += entry->d_reclen;
            if (entry->d_type != DT_DIR || IsDotOrDotDot(entry->d_name))
                continue;
            // Several subdirectories in sight go as names, for the walkers that take them to
            // open: as many for each walker wanted as there are, up to a batch.
            // (More may be queued than walkers wait: then as if one did.)
            const int wanting = std::max(m_spill->Wanting(), 1);
            const size_t share = level.Directories / static_cast<size_t>(wanting + 1);
            if (share > 1 && HandOffNames(index, *entry, std::min(share, HandOffBatch)))
                return true;
            std::string path = PathOf(index, entry->d_name);
            const int fd = OpenChild(level.Fd, entry->d_name, nullptr);
            if (fd >= 0)
                HandOff(fd, index, std::move(path));
            else
                ReportOpenFailure(index, entry->d_name, errno);
            // The walk of this level will pass the entry by.
            entry->d_type = HandedOff;
            --level.Directories;
            return true;
        }
        if (index == m_unscanned)
            ++m_unscanned;
    }
    return false;
}

bool TreeWalker::HandOffNames(size_t index, dirent64 &first, size_t count)
{
    Level &level = m_levels[index];
    // A directory that may not be searched has its subdirectories fail to open with it: they
    // stay here, so that the failure is the parent's, reported once.
    EntryStatus probe;
    if (!StatAt(level.Fd, first.d_name, AT_STATX_DONT_SYNC, probe) && errno == EACCES)
        return false;
    const int fd = ::fcntl(level.Fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return false;
    DirectoryNames names;
    try {
        names.Parent = std::make_shared<const DirectoryNames::Directory>(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    names.Entries.reserve(count);
    dirent64 *entry = &first;
    for (;;) {
        std::string path = PathOf(index, entry->d_name);
        const size_t nameAt = path.size() - std::strlen(entry->d_name);
        m_observer.DirectoryHandedOff(index, path);
        names.Add(path, nameAt);
        entry->d_type = HandedOff;
        --level.Directories;
        if (names.Entries.size() == count)
            break;
        // The next subdirectory in the buffer, if any.
        entry = nullptr;
        while (level.Scanned < level.Length) {
            auto *next = reinterpret_cast<dirent64 *>(level.Buffer.get() + level.Scanned);
            level.Scanned += next->d_reclen;
            if (next->d_type == DT_DIR && !IsDotOrDotDot(next->d_name)) {
                entry = next;
                break;
            }
        }
        if (!entry)
            break;
    }
    m_spill->Push(std::move(names));
    return true;
}

bool TreeWalker::MayHoldMore(size_t index) const
{
    const Level &level = m_levels[index];
    return !level.AtEnd || level.Directories > 0 || UnknownAhead(level);
}

bool TreeWalker::UnknownAhead(const Level &level) const
{
    // Entries of unknown type may be directories.
    for (size_t at = level.Position; at < level.Length;) {
        const auto *entry = reinterpret_cast<const dirent64 *>(level.Buffer.get() + at);
        if (entry->d_type == DT_UNKNOWN && !IsDotOrDotDot(entry->d_name))
            return true;
        at += entry->d_reclen;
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
    Level &level = m_levels[m_depth - 1];
    EntryStatus info;
    int error = 0;
    if (level.Batched) {
        const EntryBatch::Result &result = level.Results[level.Examined++];
        info = result.Status;
        error = result.Error;
    } else if (!StatAt(level.Fd, name, 0, info)) {
        error = errno;
    }
    if (error != 0) {
        // A file removed since its directory was read is simply no longer there.
        if (error != ENOENT)
            ReportLevelOnce(m_depth - 1, error);
        return;
    }
    Take(info, name);
}

void TreeWalker::Take(const EntryStatus &info, const char *name)
{
    // Whatever another mount shows here, a directory or a single file bound over this one,
    // belongs to another volume.
    if (!m_volume.Holds(info))
        return;
    if (S_ISREG(info.Mode))
        Count(info, name);
    // A finished level held no subdirectory when it was read; one made since is not walked.
    else if (S_ISDIR(info.Mode) && m_levels[m_depth - 1].Fd >= 0)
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
    m_totals.AddFile(info.Size, allocated);
    m_report.AllocatedMeasured += allocated;
    if (m_meter) {
        // A level read through may be closed already: its files are then opened by path.
        const int fd = m_levels[m_depth - 1].Fd;
        if (m_counter && fd >= 0 && m_meter->ReadsItems()) {
            const uint64_t runEnd =
                m_meter->MayReadItems(info.Size, info.Blocks) ? RunEnd(info.Inode) : 0;
            m_counter->Count(fd, name, info.Inode, info.Size, info.Blocks, info.Device, runEnd);
            m_observer.FileFound(name, info.Size, allocated);
            return;
        }
        SettleDisk();
        if (fd >= 0 || !m_meter->Needs(info.Size, info.Blocks)) {
            const uint64_t runEnd =
                fd >= 0 && m_meter->WantsRun(info.Device, info.Inode, info.Size, info.Blocks)
                ? RunEnd(info.Inode)
                : 0;
            m_meter->Count(
                fd, name, info.Inode, info.Size, info.Blocks, m_report.Disk, info.Device, runEnd);
        } else
            m_meter->Count(AT_FDCWD, PathOf(m_depth - 1, name).c_str(), info.Inode, info.Size,
                info.Blocks, m_report.Disk);
    }
    m_observer.FileFound(name, info.Size, allocated);
}

uint64_t TreeWalker::RunEnd(uint64_t inode)
{
    // Numbers this far apart hold only a few inodes of other folders, whose items the search
    // takes in too; a subdirectory's items (one or two for each of its entries) are never
    // asked for.
    constexpr uint64_t LargestGap = 4;
    Level &level = m_levels[m_depth - 1];
    if (!level.RunsKnown) {
        level.RunFiles.clear();
        level.RunDirectories.clear();
        for (size_t at = 0; at < level.Length;) {
            const auto *entry = reinterpret_cast<const dirent64 *>(level.Buffer.get() + at);
            if (entry->d_type == DT_REG)
                level.RunFiles.push_back(entry->d_ino);
            else if (entry->d_type == DT_DIR || entry->d_type == HandedOff)
                level.RunDirectories.push_back(entry->d_ino);
            at += entry->d_reclen;
        }
        std::sort(level.RunFiles.begin(), level.RunFiles.end());
        std::sort(level.RunDirectories.begin(), level.RunDirectories.end());
        level.RunFrom = level.RunTo = 0;
        level.RunsKnown = true;
    }
    const auto &files = level.RunFiles;
    // A run read on from any of its files ends where it ends from its first: the files of the
    // counter on the side ask for theirs one by one.
    if (inode >= level.RunFrom && inode < level.RunTo
        && std::binary_search(files.begin(), files.end(), inode))
        return level.RunTo;
    auto next = std::upper_bound(files.begin(), files.end(), inode);
    const auto directory =
        std::upper_bound(level.RunDirectories.begin(), level.RunDirectories.end(), inode);
    const uint64_t wall = directory == level.RunDirectories.end() ? UINT64_MAX : *directory;
    uint64_t last = inode;
    for (; next != files.end() && *next - last <= LargestGap && *next < wall; ++next)
        last = *next;
    if (std::binary_search(files.begin(), files.end(), inode)) {
        level.RunFrom = inode;
        level.RunTo = last + 1;
    }
    return last + 1;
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

void TreeWalker::CloseLowest(size_t parent)
{
    while (m_firstOpen < parent && m_levels[m_firstOpen].Fd < 0)
        ++m_firstOpen;
    if (m_firstOpen >= parent)
        return;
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
    SettleDisk();
    ::close(low.Fd);
    low.Fd = -1;
    --m_openCount;
    ++m_firstOpen;
}

void TreeWalker::CloseAll()
{
    if (m_counter)
        m_counter->SettleQuietly();
    for (size_t i = 0; i < m_depth; ++i) {
        // No other walker may be left examining a buffer ahead when its folder closes.
        if (m_levels[i].HasAhead) {
            m_spill->Withdraw(m_batch);
            m_levels[i].HasAhead = false;
        }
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
