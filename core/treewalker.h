#pragma once

#include "walk.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace movra {

// The result of stat(); the alias keeps the struct apart from the function of the same name.
using FileStatus = struct stat;

struct InodeKey
{
    uint64_t Device;
    uint64_t Inode;
    bool operator==(const InodeKey &) const = default;
};
struct InodeKeyHash
{
    size_t operator()(const InodeKey &key) const noexcept
    {
        return std::hash<uint64_t> {}(key.Inode * 0x9E3779B97F4A7C15ULL ^ key.Device);
    }
};

// The files with several links that the walkers of one scan have met, so that each counts
// once, on the walker that meets it first, with its hooks there.
class SharedLinks
{
public:
    // True the first time an identity is offered, from any thread.
    bool FirstSight(InodeKey key);

private:
    // Stripes by hash keep walkers that meet links at the same time from waiting on each other.
    struct alignas(64) Stripe
    {
        std::mutex Mutex;
        std::unordered_set<InodeKey, InodeKeyHash> Seen;
    };
    static constexpr size_t StripeCount = 16;
    std::array<Stripe, StripeCount> m_stripes;
};

// The engine under WalkTree and the parallel walk: an iterative depth-first walk over directory
// descriptors. Each level keeps its descriptor and a getdents64 buffer; past a descriptor budget
// the levels nearest the top are closed and later reopened through ".." of their child, checked
// by device and inode, so the depth is unbounded.
class TreeWalker
{
public:
    // Where a walk may hand a subdirectory to another worker instead of entering it itself.
    class Spill
    {
    public:
        virtual ~Spill() = default;
        virtual bool Wanted() const = 0;
        // Takes the open descriptor of the subdirectory and its path.
        virtual void Push(int fd, std::string path) = 0;
    };

    TreeWalker(ScanTotals &totals, WalkObserver &observer, const std::atomic<bool> &cancel,
        WalkReport &report, int descriptorBudget);
    ~TreeWalker();
    TreeWalker(const TreeWalker &) = delete;
    TreeWalker &operator=(const TreeWalker &) = delete;

    // Hands subdirectories to spill while it wants them.
    void SetSpill(Spill *spill) { spill_ = spill; }
    // Counts a file with several links only where any walker sharing links meets it first.
    void SetSharedLinks(SharedLinks *links) { sharedLinks_ = links; }

    // Walks the directory open as fd, which the walk takes over and closes; path names it in
    // failure reports.
    void Walk(int fd, std::string_view path);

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
        bool AtEnd = false;
        bool Failed = false;
        // The component below the parent; the starting level holds the whole path.
        std::string Name;
        // Kept while the descriptor is closed, to reopen and check it.
        uint64_t Device = 0;
        uint64_t Inode = 0;
        off_t Resume = 0;
    };

    void PushLevel(int fd, std::string_view name);
    void PopLevel();
    bool Fill(Level &level);
    void Descend(const char *name);
    bool HandOffShallower(size_t parent);
    void HandOff(int fd, size_t parent, const char *name);
    void Examine(const char *name);
    void Count(const FileStatus &info, const char *name);
    int OpenChild(int parentFd, const char *name);
    void CloseLowest();
    bool Reopen(size_t index, int childFd);
    // Closes every level; LeaveAll runs the directory hooks of their leaving first, so that the
    // hooks nest, and CloseAll alone serves the destructor.
    void LeaveAll();
    void CloseAll();
    std::string PathOf(size_t index, const char *child = nullptr) const;
    void Report(std::string_view path, int error);
    void ReportOpenFailure(size_t parent, const char *name, int error);
    void ReportLevelOnce(size_t index, int error);

    ScanTotals &totals_;
    WalkObserver &observer_;
    const std::atomic<bool> &cancel_;
    WalkReport &report_;
    const int budget_;
    Spill *spill_ = nullptr;
    SharedLinks *sharedLinks_ = nullptr;

    std::vector<Level> levels_;
    size_t depth_ = 0;
    size_t lowestOpen_ = 0;
    int openCount_ = 0;
    // Device of the starting directory, for kernels without openat2's mount check.
    uint64_t rootDevice_ = 0;
    bool rootDeviceKnown_ = false;

    std::unordered_set<InodeKey, InodeKeyHash> seenLinks_;
};

} // namespace movra
