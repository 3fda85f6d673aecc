/*
 * Opens the starting directory and hands its descriptor to a TreeWalker, which works with the
 * caller's totals, observer and cancel flag. If the open fails, the observer is told and the
 * report returned holds that single failure. Errors are sorted into three causes with a counter
 * each, and reports can be added together.
 */
#include "core/walk.h"

#include "core/treewalker.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <cerrno>

namespace movra {

DirFailure FailureCause(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return DirFailure::AccessDenied;
    // Gone, or replaced by something that is not a directory (ELOOP: now a symbolic link).
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return DirFailure::Vanished;
    default:
        return DirFailure::Other;
    }
}

int64_t WalkReport::UnreadableDirs() const
{
    return AccessDenied + Vanished + OtherFailures;
}

void WalkReport::AddFailure(DirFailure cause)
{
    switch (cause) {
    case DirFailure::AccessDenied:
        ++AccessDenied;
        break;
    case DirFailure::Vanished:
        ++Vanished;
        break;
    case DirFailure::Other:
        ++OtherFailures;
        break;
    }
}

void WalkReport::Merge(const WalkReport &other)
{
    AccessDenied += other.AccessDenied;
    Vanished += other.Vanished;
    OtherFailures += other.OtherFailures;
    AllocatedMeasured += other.AllocatedMeasured;
    Disk.Merge(other.Disk);
    // One report with the flag set is enough to mark the sum, so the order of merging does not
    // matter.
    DiskRead = DiskRead || other.DiskRead;
    Cancelled = Cancelled || other.Cancelled;
}

bool RaiseDescriptorLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return false;
    // An unprivileged process may raise its soft limit as far as the hard one, no further.
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

WalkReport WalkTree(const std::string &root, ScanTotals &totals, WalkObserver &observer,
    const std::atomic<bool> &cancel)
{
    WalkReport report;
    // Without O_NOFOLLOW a root that is itself a symbolic link to a directory is opened.
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since later calls may overwrite errno before the observer gets it.
        const int error = errno;
        report.AddFailure(FailureCause(error));
        observer.DirectoryFailed(root, FailureCause(error), error);
        return report;
    }
    LinkedInodes links;
    TreeWalker walker(totals, observer, cancel, report, TreeWalker::DescriptorBudget(1), links);
    walker.CountAside();
    walker.Walk(fd, root);
    return report;
}

} // namespace movra
