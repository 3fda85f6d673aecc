/*
 * Runs the directory walker over temporary trees, one thread with WalkTree and several with
 * WalkTreeParallel, and compares sizes, totals, directory counts and failures with what was put
 * there. A Recorder, passed as the observer, keeps what the hooks report and can act in the middle
 * of a walk: remove a directory, set the cancel flag or throw. WalkInParallel gives each worker a
 * Recorder of its own and merges them afterwards into sorted lists, so that results do not depend
 * on who met which file. Dropped privileges and system call filters cannot be undone in a process,
 * so InChild sets them up in a forked child that sends its findings back as text. Where the system
 * refuses such a setup, the test skips.
 */
#include "core/parallelwalk.h"
#include "core/treewalker.h"
#include "core/walk.h"
#include "tests/support/syscallfilter.h"
#include "tests/support/temptree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace movra {
namespace {

using testing::RemoveTree;
using testing::TempTree;

struct Failure
{
    std::string Path;
    DirFailure Cause;
    // Orders by path alone, so that the failures of walks that met the directories in different
    // orders can be sorted and compared.
    bool operator<(const Failure &other) const { return Path < other.Path; }
};

// Records every hook; a test may act from the entry and directory hooks.
class Recorder : public WalkObserver
{
public:
    // Runs before the walk looks at an entry. The entries "." and ".." and links count too, so
    // Entries is larger than the number of files.
    void BeforeEntry() override
    {
        // Counted before the hook is called, so a hook that tests Entries == 1 acts on the first
        // entry, before the walk has done anything with it.
        ++Entries;
        if (OnEntry)
            OnEntry(*this);
    }
    void FileFound(std::string_view, int64_t size, int64_t allocatedBytes) override
    {
        // Threads is filled here and in DirectoryOpened. More than one id in it means that two
        // workers shared this recorder.
        Threads.insert(std::this_thread::get_id());
        // Sizes.size() + 1 is the number of the file now reported. With ThrowAtFile at 3 the first
        // two files are recorded and the third throws before anything of it is kept.
        if (ThrowAtFile > 0 && static_cast<int>(Sizes.size()) + 1 == ThrowAtFile)
            throw std::bad_alloc();
        Sizes.push_back(size);
        Allocated += allocatedBytes;
        // Keeps how many entries had been announced when this file was found, at the same index as
        // its size. The cancel test uses it to show that no file was counted from the cancelled
        // entry on.
        EntriesAtFiles.push_back(Entries);
    }
    void DirectoryOpened(std::string_view) override
    {
        Threads.insert(std::this_thread::get_id());
        // The root counts as the first directory, so a hook that sees 2 is in the first directory
        // below it, opened but not yet read.
        ++Directories;
        if (OnDirectory)
            OnDirectory(*this);
    }
    void DirectoryFailed(std::string_view path, DirFailure cause, int) override
    {
        Failures.push_back({std::string(path), cause});
    }

    // A sorted copy, because a directory gives its entries in the filesystem's order, which a test
    // cannot predict. Sizes itself keeps the order of the walk.
    std::vector<int64_t> SortedSizes() const
    {
        std::vector<int64_t> sorted = Sizes;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }

    int64_t Entries = 0;
    int64_t Directories = 0;
    int64_t Allocated = 0;
    std::vector<int64_t> Sizes;
    std::vector<int64_t> EntriesAtFiles;
    std::vector<Failure> Failures;
    // Both hooks may be left empty. They run on the walking thread, in the middle of the walk, so
    // what they change in the tree or in a cancel flag is met by the rest of that walk.
    std::function<void(Recorder &)> OnEntry;
    std::function<void(Recorder &)> OnDirectory;
    // Threads the hooks ran on.
    std::set<std::thread::id> Threads;
    // Throws std::bad_alloc, as a full heap would, instead of recording this file (1 for the
    // first); 0 for never.
    int ThrowAtFile = 0;
};

// Builds the expected totals from plain sizes, so that a test can compare the whole ScanTotals and
// not just the file count and the bytes.
ScanTotals TotalsOf(const std::vector<int64_t> &sizes)
{
    ScanTotals totals;
    for (const int64_t size : sizes)
        totals.AddFile(size);
    return totals;
}

// Bytes the filesystem has allocated for one path. It uses lstat, so a symbolic link would be
// measured itself and not its target. A failed call fails the test and gives 0, as info starts
// zeroed.
int64_t BlocksOf(const std::string &path)
{
    struct stat info = {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    // st_blocks counts units of 512 bytes on Linux, whatever the block size of the filesystem: 8
    // blocks are 4096 bytes.
    return static_cast<int64_t>(info.st_blocks) * 512;
}

// What a parallel walk with the given number of workers gives, its observers merged.
struct ParallelOutcome
{
    ScanTotals Totals;
    WalkReport Report;
    std::vector<int64_t> Sizes;
    int64_t Directories = 0;
    std::vector<Failure> Failures;
    // Recorders whose hooks ran on more than one thread.
    int SharedRecorders = 0;
};

// Walks with one recorder for each job and merges them. The observers are plain pointers into
// recorders, which owns the objects and must outlive the walk. The unique_ptr keeps their
// addresses fixed while the vector grows.
ParallelOutcome WalkInParallel(const std::string &root, int jobs, const std::atomic<bool> &cancel)
{
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<WalkObserver *> observers;
    for (int i = 0; i < jobs; ++i) {
        recorders.push_back(std::make_unique<Recorder>());
        observers.push_back(recorders.back().get());
    }
    ParallelOutcome outcome;
    outcome.Report = WalkTreeParallel(root, outcome.Totals, observers, cancel);
    // The recorders have no lock, so they are read after the walk has returned and not while
    // workers may still write to them.
    for (const auto &recorder : recorders) {
        outcome.Sizes.insert(outcome.Sizes.end(), recorder->Sizes.begin(), recorder->Sizes.end());
        outcome.Directories += recorder->Directories;
        outcome.Failures.insert(
            outcome.Failures.end(), recorder->Failures.begin(), recorder->Failures.end());
        // Adds one for a recorder whose hooks saw a second thread. A recorder that was never used
        // has no threads and adds nothing.
        outcome.SharedRecorders += recorder->Threads.size() > 1 ? 1 : 0;
    }
    // Which worker met which file changes from run to run. Sorting makes the merged lists
    // comparable with a fixed expectation.
    std::sort(outcome.Sizes.begin(), outcome.Sizes.end());
    std::sort(outcome.Failures.begin(), outcome.Failures.end());
    return outcome;
}

// Compares what must not depend on the number of workers. Walkers and WalkerRefused are left out,
// since they tell how the work was spread and may rightly differ.
void ExpectSameWalk(const WalkReport &a, const WalkReport &b)
{
    EXPECT_EQ(a.AccessDenied, b.AccessDenied);
    EXPECT_EQ(a.Vanished, b.Vanished);
    EXPECT_EQ(a.OtherFailures, b.OtherFailures);
    EXPECT_EQ(a.AllocatedMeasured, b.AllocatedMeasured);
    EXPECT_EQ(a.Cancelled, b.Cancelled);
}

// Shared by the walks that are to run to their end. It is const, so no test can set it and stop
// the walks of another.
const std::atomic<bool> NeverCancel {false};

// Names made of parts and numbers, as in Join("d", 3, "/f", 7) for "d3/f7".
template<typename... Parts>
std::string Join(const Parts &...parts)
{
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}

// Runs body in a child process once prepare has succeeded there, and returns what body
// returned; nothing when prepare failed. A child that dies in body returns how it died.
std::optional<std::string> InChild(
    const std::function<bool()> &prepare, const std::function<std::string()> &body)
{
    // The pipe carries one mark first, "+" when prepare succeeded and "-" when it did not, and
    // then the text of body.
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    // Whatever prepare changes, such as the user, the limits or the filters, ends with the child.
    // The child leaves through _exit, so that destructors and exit handlers belonging to the
    // parent do not run a second time there.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const bool ready = prepare();
        // Written before body runs: if body then dies, the parent still reads "+" and can tell a
        // crash from a setup that failed.
        [[maybe_unused]] ssize_t wrote = ::write(channel[1], ready ? "+" : "-", 1);
        if (ready) {
            const std::string out = body();
            wrote = ::write(channel[1], out.data(), out.size());
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string out;
    char buffer[4096];
    // Reads up to the end of the stream, which comes when every write end is closed. The parent
    // therefore closes its own copy first, or this loop would wait for ever. Reading also comes
    // before waitpid, since a child with more text than the pipe holds would block while the
    // parent waited for it.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Nothing at all means that the child died inside prepare. The text "+raised" gives "raised",
    // a lone "-" gives nullopt, and callers turn nullopt into a skip.
    if (out.empty() || out[0] != '+')
        return std::nullopt;
    // A crash is returned as text and not as nullopt, so the caller's comparison fails instead of
    // skipping. A child killed by signal 11 gives "child died with signal 11".
    if (!WIFEXITED(status))
        return "child died with signal " + std::to_string(WTERMSIG(status));
    return out.substr(1);
}

// Root becomes nobody; anyone else stays who they are, for whom a mode of 0 is enough.
bool DropToNobody()
{
    if (::getuid() != 0)
        return true;
    const passwd *nobody = ::getpwnam("nobody");
    // The order matters: the groups go first and the user last, because a process that has given
    // up root may no longer change its groups. Setting the real, effective and saved ids leaves no
    // way back to root.
    return nobody && ::setgroups(0, nullptr) == 0
        && ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) == 0
        && ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) == 0;
}

// Files, bytes and unreadable directories of a sequential and a parallel walk, one line each.
std::string Summary(const std::string &root)
{
    // Runs in the child of InChild, where gtest expectations would be lost to the parent. The
    // result is therefore text: when both walks agree, its two lines are the same.
    std::ostringstream text;
    Recorder recorder;
    ScanTotals totals;
    const WalkReport report = WalkTree(root, totals, recorder, NeverCancel);
    const ParallelOutcome parallel = WalkInParallel(root, 3, NeverCancel);
    text << "files=" << totals.FileCount << " bytes=" << totals.TotalBytes
         << " unreadable=" << report.UnreadableDirs() << "\nfiles=" << parallel.Totals.FileCount
         << " bytes=" << parallel.Totals.TotalBytes
         << " unreadable=" << parallel.Report.UnreadableDirs() << "\n";
    return text.str();
}

// Hidden, empty and unreadable files, links of every kind and the special files.
class MixedTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tree.File("a.txt", 70000);
        tree.File(".hidden", 1);
        tree.File("empty", 0);
        tree.File("sub/b.bin", 512);
        tree.File("sub/.deep/c", 513);
        tree.File("sub/private", 100);
        // A file of mode 0 still counts with its 100 bytes: the size comes from its metadata, and
        // the file need not be opened.
        tree.Chmod("sub/private", 0);
        tree.Symlink("a.txt", "link-to-file");
        tree.Symlink("sub", "link-to-dir");
        // Following this link, or the loops below, would lead the walk round in circles. The
        // expected counts hold only if links are seen as entries and not followed.
        tree.Symlink(tree.Root(), "link-to-root");
        tree.Symlink("loop", "loop");
        tree.Symlink("loop3", "loop2");
        tree.Symlink("loop2", "loop3");
        tree.Symlink("nowhere", "dangling");
        tree.File("h1/x", 4096);
        // Together with h1/x these are three names of one inode. They are three entries but one
        // file, so 4096 appears once in countedSizes.
        tree.HardLink("h1/x", "h2/x-link");
        tree.HardLink("h1/x", "h2/x-second");
        tree.Fifo("fifo");
        tree.Socket("sock");
        // A line break here, and bytes that are not valid UTF-8 in the next name: the walk must
        // take names as plain bytes.
        tree.File(std::string("new\nline"), 11);
        tree.File(std::string("bad\xff\xfe") + "name", 22);
    }

    // Root: 2 dots and 17 names; sub: 2 + 3; sub/.deep: 2 + 1; h1: 2 + 1; h2: 2 + 2.
    static constexpr int64_t EntryCount = 19 + 5 + 3 + 3 + 4;
    // The root, sub, sub/.deep, h1 and h2. The links to directories do not count.
    static constexpr int64_t DirectoryCount = 5;
    // Kept in ascending order, because it is compared with SortedSizes and with the sorted sizes
    // of a parallel walk.
    const std::vector<int64_t> countedSizes {0, 1, 11, 22, 100, 512, 513, 4096, 70000};

    // Adds up the blocks of the nine counted files, measured apart from the walk. The inode with
    // three names is measured once, under h1/x.
    int64_t MeasuredAllocation() const
    {
        int64_t sum = 0;
        for (const char *name : {"a.txt", ".hidden", "empty", "sub/b.bin", "sub/.deep/c",
                 "sub/private", "h1/x", "new\nline", "bad\xff\xfename"})
            sum += BlocksOf(tree.Path(name));
        return sum;
    }

    TempTree tree;
};

TEST_F(MixedTree, CountsEachRegularFileOnceAndNothingElse)
{
    Recorder recorder;
    ScanTotals totals;
    const WalkReport report = WalkTree(tree.Root(), totals, recorder, NeverCancel);

    EXPECT_EQ(recorder.SortedSizes(), countedSizes);
    EXPECT_EQ(totals, TotalsOf(countedSizes));
    EXPECT_EQ(recorder.Entries, EntryCount);
    EXPECT_EQ(recorder.Directories, DirectoryCount);
    EXPECT_TRUE(recorder.Failures.empty());
    EXPECT_EQ(report.UnreadableDirs(), 0);
    EXPECT_FALSE(report.Cancelled);
    EXPECT_EQ(report.AllocatedMeasured, MeasuredAllocation());
    // The bytes handed to the hook file by file must add up to the sum in the report.
    EXPECT_EQ(recorder.Allocated, report.AllocatedMeasured);
}

TEST_F(MixedTree, ParallelWalksGiveTheSequentialTotals)
{
    Recorder recorder;
    ScanTotals sequential;
    const WalkReport report = WalkTree(tree.Root(), sequential, recorder, NeverCancel);
    // One job runs the parallel code with a single worker; eight are more than the five
    // directories of the tree, so some may find nothing to do.
    for (const int jobs : {1, 2, 3, 8}) {
        SCOPED_TRACE(jobs);
        const ParallelOutcome outcome = WalkInParallel(tree.Root(), jobs, NeverCancel);
        EXPECT_EQ(outcome.Totals, sequential);
        EXPECT_EQ(outcome.Sizes, countedSizes);
        EXPECT_EQ(outcome.Directories, DirectoryCount);
        ExpectSameWalk(outcome.Report, report);
    }
}

TEST_F(MixedTree, AddsToTotalsThatAlreadyHoldCounts)
{
    Recorder recorder;
    ScanTotals totals;
    // The walk must add to totals and not reset them: the expectation is the nine files of the
    // tree and this one of 65536 bytes.
    totals.AddFile(65536);
    WalkTree(tree.Root(), totals, recorder, NeverCancel);
    std::vector<int64_t> all = countedSizes;
    all.push_back(65536);
    EXPECT_EQ(totals, TotalsOf(all));
}

TEST(WalkTest, LargeSparseFileCountsItsFullSize)
{
    TempTree tree;
    // 3 times 2^30 is 3221225472 bytes, more than 32 bits signed can hold, so a size cut to an int
    // on the way would show.
    const int64_t size = int64_t(3) << 30;
    tree.Sparse("sparse", size);
    // In this loop 0 stands for the sequential walk and any other number for a parallel one with
    // that many workers.
    for (const int jobs : {0, 4}) {
        SCOPED_TRACE(jobs);
        ScanTotals totals;
        WalkReport report;
        if (jobs == 0) {
            Recorder recorder;
            report = WalkTree(tree.Root(), totals, recorder, NeverCancel);
        } else {
            const ParallelOutcome outcome = WalkInParallel(tree.Root(), jobs, NeverCancel);
            totals = outcome.Totals;
            report = outcome.Report;
        }
        EXPECT_EQ(totals.TotalBytes, size);
        // 3221225472 / 512 gives 6291456 clusters, computed from the full size although the file
        // has next to no blocks on the disk.
        EXPECT_EQ(totals.ClusterTable[0].Clusters, size / 512);
        // The size is a multiple of every power of two up to 2^30, so its last cluster is full and
        // there is no slack.
        EXPECT_EQ(totals.ClusterTable[6].Slack, 0);
        // The filesystem allocates (next to) nothing for it; the model does.
        EXPECT_LT(report.AllocatedMeasured, 1 << 20);
        // Its holes hold nothing on the disk, and the bar of the disk's use counts that.
        EXPECT_EQ(totals.HeldBytes, report.AllocatedMeasured);
        // Less than 1 MiB held out of 3 GiB is well under one percent. Counting the full size
        // instead would give 100.
        EXPECT_EQ(totals.UsedPercent(size), 0);
    }
}

TEST(WalkTest, DepthBeyondPathAndDescriptorLimits)
{
    constexpr int depth = 3000;
    TempTree tree;
    // At two characters or more for a level, 3000 levels make a path of over 6000 bytes, beyond
    // the 4096 that Linux accepts in one call. The walk cannot reach the bottom by full paths.
    tree.Chain("top", "d", depth, 500, 777);
    tree.File("top/first", 5);
    // One file of 777 bytes for every 500 of the 3000 levels makes six, and top/first adds the 5.
    const std::vector<int64_t> expected {5, 777, 777, 777, 777, 777, 777};

    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The inherited limit, then one so small that most levels must be closed and reopened.
    for (const rlim_t limit : {saved.rlim_cur, rlim_t(64)}) {
        SCOPED_TRACE(limit);
        rlimit lowered = saved;
        // Only the soft limit is lowered. The hard one stays, so the old value can be set again
        // without privileges.
        lowered.rlim_cur = limit;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        Recorder recorder;
        ScanTotals totals;
        const WalkReport report = WalkTree(tree.Path("top"), totals, recorder, NeverCancel);
        const ParallelOutcome parallel = WalkInParallel(tree.Path("top"), 4, NeverCancel);
        // The limit holds for the whole process, so it is put back before the results are checked
        // and before a failed assertion could leave the test.
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

        EXPECT_EQ(recorder.SortedSizes(), expected);
        EXPECT_EQ(recorder.Directories, depth + 1);
        EXPECT_TRUE(recorder.Failures.empty());
        EXPECT_EQ(report.UnreadableDirs(), 0);
        EXPECT_EQ(parallel.Sizes, expected);
        EXPECT_EQ(parallel.Totals, totals);
        EXPECT_EQ(parallel.Directories, depth + 1);
        EXPECT_EQ(parallel.Report.UnreadableDirs(), 0);
    }
}

TEST(WalkTest, DirectoryMovedOrRemovedBelowClosedLevelsLosesOnlyItsSubtree)
{
    // With a tiny descriptor limit the levels near the top are closed while the walk is deep.
    // A level moved away meanwhile must neither lead the walk into the wrong directory nor cost
    // the unread rest of the levels above it; a level removed costs only what was below it.
    // Every level has five empty subdirectories beside the next level, all named after the
    // level so that they come in another order in each: most levels still have work left when
    // the walk goes down, and are closed rather than done with.
    const auto levelPath = [](int depth) {
        // Gives "top" for 0 and "top/d1/d2" for 2.
        std::string path = "top";
        for (int level = 1; level <= depth; ++level)
            path += Join("/d", level);
        return path;
    };
    const std::string moved = levelPath(10);
    struct Case
    {
        const char *Name;
        bool Remove;
    };
    for (const Case c : {Case {"moved", false}, Case {"removed", true}}) {
        SCOPED_TRACE(c.Name);
        TempTree tree;
        for (int depth = 0; depth < 40; ++depth) {
            // Sizes serve as tags: 1 marks the file of a level, 40 in all, and 1000 marks the ten
            // files directly in top. The checks below count each kind by its size.
            tree.File(levelPath(depth) + "/f", 1);
            for (const char *empty : {"/v", "/w", "/x", "/y", "/z"})
                tree.Dir(Join(levelPath(depth), empty, depth));
        }
        for (int i = 0; i < 10; ++i)
            tree.File(Join("top/t", i), 1000);
        // Beside top and not inside it, so the walk, which starts at top, cannot meet the moved
        // levels a second time.
        tree.Dir("elsewhere");
        rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
        rlimit lowered = saved;
        // Forty descriptors must also cover the standard streams, so the 40 nested levels cannot
        // all stay open at once.
        lowered.rlim_cur = 40;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

        Recorder recorder;
        bool done = false;
        // Once the files of 30 levels are counted, the walk is 30 levels deep.
        recorder.OnDirectory = [&](Recorder &self) {
            // The hook runs for every directory opened. The flag lets it act once, at the first
            // directory after 30 level files have been counted.
            if (done || std::count(self.Sizes.begin(), self.Sizes.end(), 1) < 30)
                return;
            done = true;
            if (c.Remove)
                RemoveTree(tree.Path(moved));
            else
                ASSERT_EQ(
                    ::rename(tree.Path(moved).c_str(), tree.Path("elsewhere/d10").c_str()), 0);
        };
        ScanTotals totals;
        const WalkReport report = WalkTree(tree.Path("top"), totals, recorder, NeverCancel);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

        const auto chainFiles = std::count(recorder.Sizes.begin(), recorder.Sizes.end(), 1);
        // The files of top must all be found, whether they were read before the change or after
        // top was closed and reopened.
        EXPECT_EQ(std::count(recorder.Sizes.begin(), recorder.Sizes.end(), 1000), 10);
        if (c.Remove) {
            // What the walk could no longer open of the removed levels is reported; nothing
            // outside the removed subtree is.
            EXPECT_EQ(report.Vanished, static_cast<int64_t>(recorder.Failures.size()));
            EXPECT_EQ(report.UnreadableDirs(), report.Vanished);
            EXPECT_GT(report.Vanished, 0);
            // rfind with position 0 looks only at the start of the string, so 0 means that the
            // failed path begins with the removed directory.
            for (const Failure &failure : recorder.Failures)
                EXPECT_EQ(failure.Path.rfind(tree.Path(moved), 0), 0u) << failure.Path;
            // The nine levels above the removed one are read to their end.
            EXPECT_GE(chainFiles, 9);
            EXPECT_LT(chainFiles, 40);
        } else {
            // The moved levels were open or reachable through "..": nothing is lost.
            EXPECT_EQ(report.UnreadableDirs(), 0);
            EXPECT_TRUE(recorder.Failures.empty());
            EXPECT_EQ(chainFiles, 40);
        }
        // Whatever was lost, the totals hold exactly the files that were reported to the observer.
        EXPECT_EQ(totals.FileCount, static_cast<int64_t>(recorder.Sizes.size()));
    }
}

TEST(WalkTest, RaiseDescriptorLimitLiftsTheSoftLimitToTheHardOne)
{
    // The limit belongs to the process, so it is changed in a child and the other tests keep
    // theirs.
    const auto out = InChild(
        [] {
            // Leaves the soft limit at 32 and insists on a hard limit of at least 64, so that
            // there is a real gap to close.
            rlimit limit {};
            if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < 64)
                return false;
            limit.rlim_cur = 32;
            return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
        },
        [] {
            const bool raised = RaiseDescriptorLimit();
            rlimit limit {};
            ::getrlimit(RLIMIT_NOFILE, &limit);
            // The first call must report success and leave both limits equal. The second has
            // nothing left to lift and must report false, or " again" is appended and the
            // comparison fails.
            return std::string(raised && limit.rlim_cur == limit.rlim_max ? "raised" : "kept")
                + (RaiseDescriptorLimit() ? " again" : "");
        });
    if (!out)
        GTEST_SKIP() << "the descriptor limit cannot be lowered here";
    EXPECT_EQ(*out, "raised");
}

TEST(WalkTest, DirectoryRemovedDuringTheWalkIsCountedAsVanished)
{
    struct Case
    {
        const char *Name;
        bool WhileInside; // removed after the walk opened it, before it read it
    };
    for (const Case c : {Case {"before it is opened", false}, Case {"while it is open", true}}) {
        SCOPED_TRACE(c.Name);
        TempTree tree;
        tree.File("keep", 5);
        tree.File("victim/f1", 10);
        tree.File("victim/sub/f2", 20);
        Recorder recorder;
        // The directory is removed at most once; the check keeps a later call from removing what
        // is already gone.
        const auto remove = [&](Recorder &) {
            if (std::filesystem::exists(tree.Path("victim")))
                RemoveTree(tree.Path("victim"));
        };
        if (c.WhileInside) {
            recorder.OnDirectory = [&](Recorder &self) {
                // The root is directory 1 and victim is the only other directory in it, so 2 means
                // that victim has just been opened.
                if (self.Directories == 2)
                    remove(self);
            };
        } else {
            recorder.OnEntry = [&](Recorder &self) {
                // At the first entry nothing has been examined yet, so victim is gone before the
                // walk can open it, even if its name was already read from the root.
                if (self.Entries == 1)
                    remove(self);
            };
        }
        ScanTotals totals;
        const WalkReport report = WalkTree(tree.Root(), totals, recorder, NeverCancel);
        EXPECT_EQ(recorder.SortedSizes(), std::vector<int64_t> {5});
        // One loss in both cases: victim itself is reported. Its subdirectory is not reported
        // separately, since the walk never got its name.
        EXPECT_EQ(report.Vanished, 1);
        EXPECT_EQ(report.UnreadableDirs(), 1);
        ASSERT_EQ(recorder.Failures.size(), 1u);
        EXPECT_EQ(recorder.Failures[0].Path, tree.Path("victim"));
        EXPECT_EQ(recorder.Failures[0].Cause, DirFailure::Vanished);
    }
}

TEST(WalkTest, CancelFromTheHookStopsEveryLevelAtOnce)
{
    TempTree tree;
    for (int i = 0; i < 10; ++i)
        tree.File(Join("top", i), 100 + i);
    // Twenty nested levels below the root, so that the later stops fall while several levels are
    // still unfinished.
    tree.Chain("", "n", 20, 2, 3);
    for (const int stopAt : {1, 7, 25, 40}) {
        SCOPED_TRACE(stopAt);
        Recorder recorder;
        // A new flag for each round, since one left set would stop the next walk at its first
        // entry.
        std::atomic<bool> cancel {false};
        recorder.OnEntry = [&](Recorder &self) {
            if (self.Entries == stopAt)
                cancel = true;
        };
        ScanTotals totals;
        const WalkReport report = WalkTree(tree.Root(), totals, recorder, cancel);
        EXPECT_TRUE(report.Cancelled);
        // The walk makes no further call after the entry that set the flag, neither on the current
        // level nor on those above it.
        EXPECT_EQ(recorder.Entries, stopAt);
        // The entry that sets the flag is not counted itself. With stopAt at 7 files may be found
        // at entries 1 to 6, and with 1 there can be none.
        EXPECT_TRUE(std::all_of(recorder.EntriesAtFiles.begin(), recorder.EntriesAtFiles.end(),
            [&](int64_t at) { return at < stopAt; }));
        EXPECT_EQ(totals.FileCount, static_cast<int64_t>(recorder.Sizes.size()));
    }
}

TEST(WalkTest, CancelledBeforeTheStartCountsNothing)
{
    TempTree tree;
    tree.File("a", 1);
    tree.File("b/c", 2);
    const std::atomic<bool> cancel {true};
    Recorder recorder;
    ScanTotals totals;
    const WalkReport report = WalkTree(tree.Root(), totals, recorder, cancel);
    EXPECT_TRUE(report.Cancelled);
    // The flag takes effect after BeforeEntry, so even a walk that was cancelled beforehand
    // announces one entry and then stops.
    EXPECT_EQ(recorder.Entries, 1);
    EXPECT_EQ(totals, ScanTotals {});
    const ParallelOutcome parallel = WalkInParallel(tree.Root(), 3, cancel);
    EXPECT_TRUE(parallel.Report.Cancelled);
    EXPECT_EQ(parallel.Totals, ScanTotals {});
}

TEST(WalkTest, ParallelCancelStopsTheWorkers)
{
    TempTree tree;
    for (int d = 0; d < 30; ++d) {
        for (int f = 0; f < 30; ++f)
            tree.File(Join("d", d, "/f", f), 1);
    }
    std::atomic<bool> cancel {false};
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<WalkObserver *> observers;
    for (int i = 0; i < 4; ++i) {
        recorders.push_back(std::make_unique<Recorder>());
        // Each recorder counts its own entries, and the first to reach five sets the flag for all.
        // The flag is the one thing the hooks share, hence the atomic.
        recorders.back()->OnEntry = [&](Recorder &self) {
            if (self.Entries == 5)
                cancel = true;
        };
        observers.push_back(recorders.back().get());
    }
    ScanTotals totals;
    const WalkReport report = WalkTreeParallel(tree.Root(), totals, observers, cancel);
    EXPECT_TRUE(report.Cancelled);
    // Four workers with at most 5 entries each see no more than 20 entries, far from the 900 files
    // of the tree.
    EXPECT_LT(totals.FileCount, 900);
    // The worker that sets the flag must stop at its fifth entry, and another one that gets as far
    // finds the flag set by then or sets it itself.
    for (const auto &recorder : recorders)
        EXPECT_LE(recorder->Entries, 5);
}

TEST(WalkTest, MissingRootIsOneVanishedDirectory)
{
    TempTree tree;
    Recorder recorder;
    ScanTotals totals;
    const WalkReport report = WalkTree(tree.Path("missing"), totals, recorder, NeverCancel);
    // A root that does not exist is reported like a directory that disappeared: no exception, one
    // failure with the path as given, and totals left empty.
    EXPECT_EQ(report.Vanished, 1);
    ASSERT_EQ(recorder.Failures.size(), 1u);
    EXPECT_EQ(recorder.Failures[0].Path, tree.Path("missing"));
    EXPECT_EQ(totals, ScanTotals {});
    EXPECT_EQ(WalkInParallel(tree.Path("missing"), 2, NeverCancel).Report.Vanished, 1);
}

TEST(WalkTest, UnreadableDirectoriesAreCountedAndTheWalkGoesOn)
{
    TempTree tree;
    // Opens the root of the tree to everyone, because the walk below may run as nobody, who must
    // be able to list and enter it.
    tree.Chmod("", 0755);
    tree.File("open/f", 10);
    tree.File("locked/secret", 20);
    tree.File("locked/inner/more", 30);
    tree.File("unsearchable/hidden", 40);
    // Below a directory that can be listed but not searched: one failure, not two.
    tree.File("unsearchable/inner/more", 60);
    tree.File("z", 50);
    tree.Chmod("locked", 0);
    // Read without search permission: the names can be listed, but nothing below can be examined
    // or opened.
    tree.Chmod("unsearchable", 0444);

    const auto out = InChild(DropToNobody, [&]() -> std::string {
        // The tree must be within reach: a temporary directory that the user nobody cannot
        // search leaves nothing to test.
        if (::access(tree.Path("open").c_str(), R_OK | X_OK) != 0)
            return "UNREACHABLE";
        // The case holds only where these really cannot be read (no capability overrides it).
        struct stat info = {};
        // Checks both conditions as the user who will walk: opening locked must fail for lack of
        // permission, and a file under unsearchable must be out of reach. Root inside some
        // containers, or a capability, would pass them and make the expected text wrong.
        if (::open(tree.Path("locked").c_str(), O_RDONLY | O_DIRECTORY) >= 0 || errno != EACCES
            || ::stat(tree.Path("unsearchable/hidden").c_str(), &info) == 0)
            return "SKIP";
        std::ostringstream text;
        for (const int jobs : {0, 3}) {
            ScanTotals totals;
            WalkReport report;
            std::vector<Failure> failures;
            std::vector<int64_t> sizes;
            if (jobs == 0) {
                Recorder recorder;
                report = WalkTree(tree.Root(), totals, recorder, NeverCancel);
                failures = recorder.Failures;
                sizes = recorder.SortedSizes();
            } else {
                const ParallelOutcome outcome = WalkInParallel(tree.Root(), jobs, NeverCancel);
                totals = outcome.Totals;
                report = outcome.Report;
                failures = outcome.Failures;
                sizes = outcome.Sizes;
            }
            // Puts the failures of the sequential walk into path order. Those of the parallel one
            // arrive sorted, and sorting them again changes nothing.
            std::sort(failures.begin(), failures.end());
            text << "jobs=" << jobs << " files=" << totals.FileCount
                 << " bytes=" << totals.TotalBytes << " denied=" << report.AccessDenied
                 << " unreadable=" << report.UnreadableDirs();
            for (const Failure &failure : failures)
                text << " [" << failure.Path
                     << (failure.Cause == DirFailure::AccessDenied ? " denied]" : " other]");
            text << "\n";
        }
        return text.str();
    });
    // The modes are given back before any skip or failed check can leave the test, since a user
    // other than root could not empty these directories otherwise.
    tree.Chmod("locked", 0755);
    tree.Chmod("unsearchable", 0755);
    if (out && *out == "UNREACHABLE")
        GTEST_SKIP() << "the user nobody cannot reach " << tree.Root();
    if (!out || *out == "SKIP")
        GTEST_SKIP() << "no user for whom the directories are unreadable";
    // Sorted by path, locked comes before unsearchable. The directories named inner do not appear,
    // because the walk cannot get to them.
    const std::string failures =
        " [" + tree.Path("locked") + " denied] [" + tree.Path("unsearchable") + " denied]\n";
    // Two files remain, open/f with 10 bytes and z with 50, which makes the 60 for both kinds of
    // walk.
    EXPECT_EQ(*out,
        "jobs=0 files=2 bytes=60 denied=2 unreadable=2" + failures
            + "jobs=3 files=2 bytes=60 denied=2 unreadable=2" + failures);
}

// Mounts something on a directory of the tree for the life of the object, if this process may.
class ScopedMount
{
public:
    ScopedMount(const std::string &source, const std::string &target, const char *type,
        unsigned long flags, const char *data)
        : m_target(target)
    {
        // A refused mount is not an error here: the object remembers it, the caller asks Mounted
        // and skips the test.
        m_mounted = ::mount(source.c_str(), target.c_str(), type, flags, data) == 0;
    }
    ~ScopedMount()
    {
        // MNT_DETACH takes the mount out of the tree at once, even where something still uses it.
        // A plain unmount would fail as busy in that case.
        if (m_mounted)
            ::umount2(m_target.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same target a second time, and might take away another mount that
    // lies there by then.
    ScopedMount(const ScopedMount &) = delete;
    ScopedMount &operator=(const ScopedMount &) = delete;
    bool Mounted() const { return m_mounted; }

private:
    std::string m_target;
    bool m_mounted = false;
};

// A refusal of system calls that old kernels lack or sandboxes forbid, each walk's fallback.
struct Refusal
{
    const char *Name;
    // Pairs of a system call number and the error it is to fail with: ENOSYS as on a kernel
    // without the call, EPERM as in a sandbox.
    std::vector<std::pair<long, int>> Calls;
    // Without statx only the device number of directories is left: a bind mount of the same
    // filesystem shares it, and a file's may differ from its directory's on overlayfs.
    bool MountIds = true;
};

const std::vector<Refusal> Refusals {
    {"all calls there", {}},
    {"no openat2", {{SYS_openat2, ENOSYS}}},
    {"openat2 forbidden", {{SYS_openat2, EPERM}}},
    {"neither openat2 nor statx", {{SYS_openat2, ENOSYS}, {SYS_statx, ENOSYS}}, false},
};

// Installs the refusals in this process and checks that they hold.
bool Refuse(const Refusal &refusal)
{
    // Each call gets a filter of its own, and the filters add up. They cannot be removed again, so
    // this must run in a child process. The mask keeps the error inside the data bits of the
    // action, next to SECCOMP_RET_ERRNO.
    for (const auto &[call, error] : refusal.Calls) {
        if (movra::testing::FilterSystemCall(
                call, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA))
            != 0)
            return false;
    }
    for (const auto &[call, error] : refusal.Calls) {
        // A filter answers before the kernel looks at the arguments, so the null pointers do not
        // matter. Without it the call would fail over its arguments with another error, and the
        // refusal would be reported as not in force.
        if (::syscall(call, AT_FDCWD, nullptr, nullptr, 0, nullptr) >= 0 || errno != error)
            return false;
    }
    return true;
}

TEST(WalkTest, OtherMountsInsideTheTreeAreLeftOutWithOrWithoutOpenat2)
{
    // Directories and single files of other mounts, of other filesystems and of the same one
    // (whose device number is the tree's own), seen by each way the walk can decide.
    enum class Kind { Tmpfs, BindDirectory, BindFile, BindFileOfTmpfs, TmpfsNobodyMayOpen };
    struct Case
    {
        const char *Name;
        Kind What;
    };
    const Case cases[] = {
        {"tmpfs on a directory", Kind::Tmpfs},
        {"bind mount of a directory", Kind::BindDirectory},
        {"bind mount of a file", Kind::BindFile},
        {"bind mount of a file on tmpfs", Kind::BindFileOfTmpfs},
        {"tmpfs root that may not be opened", Kind::TmpfsNobodyMayOpen},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TempTree tree;
        TempTree outside;
        tree.Chmod("", 0755);
        tree.File("here", 7);
        tree.File("sub/deeper/x", 3);
        // A second name for the file here. The tree's own content is therefore two files, 7 and 3
        // bytes, in every case.
        tree.HardLink("here", "sub/link");
        // Its 1000 bytes come into view through the mounts. A walk that entered one would show
        // 1010 bytes instead of 10.
        outside.File("there", 1000);
        outside.Dir("mnt");
        // Declared after both trees and so destroyed before them: the mounts are gone by the time
        // the trees are.
        std::vector<std::unique_ptr<ScopedMount>> mounts;
        const auto mount = [&](const std::string &source, const std::string &target,
                               const char *type, unsigned long flags, const char *data) {
            mounts.push_back(std::make_unique<ScopedMount>(source, target, type, flags, data));
            return mounts.back()->Mounted();
        };
        bool mounted = false;
        bool asNobody = false;
        switch (c.What) {
        case Kind::Tmpfs:
            tree.Dir("mnt");
            mounted = mount("tmpfs", tree.Path("mnt"), "tmpfs", 0, "size=1m");
            break;
        case Kind::BindDirectory:
            tree.Dir("mnt");
            mounted = mount(outside.Root(), tree.Path("mnt"), nullptr, MS_BIND, nullptr);
            break;
        case Kind::BindFile:
            // A file can only be mounted over a file, so an empty one is created as the target.
            tree.File("bound", 0);
            mounted = mount(outside.Path("there"), tree.Path("bound"), nullptr, MS_BIND, nullptr);
            break;
        case Kind::BindFileOfTmpfs:
            tree.File("bound", 0);
            // Two mounts: a tmpfs in the outside tree, then one file of it bound into the walked
            // tree. That file lies on another filesystem than the directory that lists it.
            mounted = mount("tmpfs", outside.Path("mnt"), "tmpfs", 0, "size=1m");
            if (mounted) {
                std::filesystem::copy_file(outside.Path("there"), outside.Path("mnt/there"));
                mounted =
                    mount(outside.Path("mnt/there"), tree.Path("bound"), nullptr, MS_BIND, nullptr);
            }
            break;
        case Kind::TmpfsNobodyMayOpen:
            // Opening it before deciding would be reported as an unreadable directory.
            tree.Dir("mnt");
            // Mode 0700 on the root of the mount lets root alone open it, which is why the walk of
            // this case runs as nobody.
            mounted = mount("tmpfs", tree.Path("mnt"), "tmpfs", 0, "size=1m,mode=0700");
            asNobody = ::getuid() == 0;
            break;
        }
        if (!mounted)
            GTEST_SKIP() << "mounting is not allowed here";
        // Copied after mounting, so that the file lies in the mounted filesystem and not hidden
        // beneath it.
        if (c.What == Kind::Tmpfs || c.What == Kind::TmpfsNobodyMayOpen)
            std::filesystem::copy_file(outside.Path("there"), tree.Path("mnt/there"));

        // The cases that only a mount id settles. Where statx is refused as well, the walk has
        // just device numbers to go by, so these are passed over for that refusal.
        const bool needsMountIds = c.What == Kind::BindDirectory || c.What == Kind::BindFile
            || c.What == Kind::BindFileOfTmpfs;
        for (const Refusal &refusal : Refusals) {
            SCOPED_TRACE(refusal.Name);
            if (needsMountIds && !refusal.MountIds)
                continue;
            // A new child for each refusal, so the filters of one do not carry over to the next.
            // The filters come first and the change of user second, and the walk then runs under
            // both.
            const auto out =
                InChild([&] { return Refuse(refusal) && (!asNobody || DropToNobody()); },
                    [&]() -> std::string {
                        if (::access(tree.Path("sub/deeper").c_str(), R_OK | X_OK) != 0)
                            return "SKIP";
                        return Summary(tree.Root());
                    });
            if (!out)
                GTEST_SKIP() << "cannot install a system call filter here";
            if (*out == "SKIP")
                GTEST_SKIP() << "the user nobody cannot reach " << tree.Root();
            // 7 + 3 bytes in two files, from the sequential and the parallel walk alike. Nothing
            // unreadable means that the mounts were left out without trying to open them.
            EXPECT_EQ(*out,
                "files=2 bytes=10 unreadable=0\n"
                "files=2 bytes=10 unreadable=0\n");
        }
    }
}

TEST(WalkTest, ManyDirectoriesWithSharedInodesAgreeAcrossWorkers)
{
    TempTree tree;
    // Holds one size for each inode, not distinct values: two files of equal size both appear.
    std::vector<int64_t> unique;
    for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 8; ++b) {
            const std::string dir = Join("a", a, "/b", b);
            for (int f = 0; f < 6; ++f) {
                // Spreads the sizes between 0 and 19999 without random numbers. For a = 1, b = 2,
                // f = 3 it is 977 + 262 + 12297 = 13536.
                const int64_t size = (a * 977 + b * 131 + f * 4099) % 20000;
                tree.File(Join(dir, "/f", f), size);
                unique.push_back(size);
            }
            // Links into other directories, some inodes with three names.
            tree.HardLink(dir + "/f0", Join("a", (a + 1) % 12, "/link", b));
            if (b % 2 == 0)
                tree.HardLink(dir + "/f1", Join("links/", a, "-", b));
            tree.Symlink("f2", dir + "/sym");
        }
    }
    std::sort(unique.begin(), unique.end());

    Recorder recorder;
    ScanTotals sequential;
    const WalkReport report = WalkTree(tree.Root(), sequential, recorder, NeverCancel);
    EXPECT_EQ(recorder.SortedSizes(), unique);
    EXPECT_EQ(sequential, TotalsOf(unique));
    for (const int jobs : {2, 5, 16}) {
        SCOPED_TRACE(jobs);
        // Repeated because chance decides which worker first meets an inode with several names.
        // The totals must be the same whoever wins.
        for (int run = 0; run < 3; ++run) {
            const ParallelOutcome outcome = WalkInParallel(tree.Root(), jobs, NeverCancel);
            EXPECT_EQ(outcome.Totals, sequential);
            EXPECT_EQ(outcome.Sizes, unique);
            // Each linked file is counted by the walker that met it, on that walker's thread.
            EXPECT_EQ(outcome.SharedRecorders, 0);
            EXPECT_EQ(outcome.Directories, recorder.Directories);
            ExpectSameWalk(outcome.Report, report);
        }
    }
}

// Descriptors this process holds open.
int OpenDescriptors()
{
    // Listing the directory takes a descriptor that is counted too. The number is therefore good
    // for comparing two calls, not as an exact count.
    int count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST(WalkTest, ParallelWalkStartsOnlyTheThreadsItHasWorkFor)
{
    struct Case
    {
        const char *Name;
        std::vector<std::string> Files;
        bool SeveralThreads;
    };
    // Enough files in a single folder that it pays to share them out, although there is no
    // subdirectory to hand to another walker.
    std::vector<std::string> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back(Join("file", i));
    const Case cases[] = {
        {"empty folder", {}, false},
        {"files only", {"a", "b", "c"}, false},
        {"subdirectories", {"a", "d1/b", "d2/c", "d3/d4/e"}, true},
        // Each level's only subdirectory stays with the walker that found it.
        {"a chain", {"d1/a", "d1/d2/b", "d1/d2/d3/c", "d1/d2/d3/d4/d5/e"}, false},
        // The files of a large folder are examined by several walkers.
        {"one large folder", many, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TempTree tree;
        for (const std::string &name : c.Files)
            tree.File(name, 10);
        // Eight workers are allowed in each case, so a count of one walker is the choice of the
        // walk and not a limit set here.
        const ParallelOutcome outcome = WalkInParallel(tree.Root(), 8, NeverCancel);
        EXPECT_EQ(outcome.Totals.FileCount, static_cast<int64_t>(c.Files.size()));
        // Walkers tells how many took part. This flag rules out that the number is low because a
        // thread could not be started.
        EXPECT_FALSE(outcome.Report.WalkerRefused);
        if (c.SeveralThreads)
            EXPECT_GT(outcome.Report.Walkers, 1);
        else
            EXPECT_EQ(outcome.Report.Walkers, 1);
        EXPECT_LE(outcome.Report.Walkers, 8);
    }
}

TEST(WalkTest, LargeFoldersExaminedTogetherCountEveryFileOnce)
{
    // Folders large enough that their files are examined by several walkers, with hard links
    // inside one folder and between two, and subdirectories among the files. The folder "huge"
    // takes several full reads, so that it is read on while the walkers examine the read before,
    // with a subdirectory that stops and restarts that.
    TempTree tree;
    for (int i = 0; i < 4000; ++i) {
        const std::string folder = i % 2 ? "big1/" : "big2/";
        tree.File(Join(folder, "f", i), i * 37 % 9000);
        // Multiples of 50 are even, so these files lie in big2. Each gets a second name there and
        // a third in big1, which makes two folders compete for one inode.
        if (i % 50 == 0) {
            tree.HardLink(Join(folder, "f", i), Join(folder, "link", i));
            tree.HardLink(Join(folder, "f", i), Join("big1/other", i));
        }
        if (i % 400 == 0)
            tree.File(Join(folder, "sub", i, "/g"), i);
    }
    // Names long enough that a first read holds fewer than 512 of them.
    const std::string longName = "a-file-name-long-enough-that-fewer-fill-a-buffer-";
    for (int i = 0; i < 16000; ++i) {
        tree.File(Join("huge/", longName, i), i % 700);
        if (i % 500 == 0)
            tree.HardLink(Join("huge/", longName, i), Join("huge/link", i));
        // A single subdirectory about halfway through the files of huge, the one that interrupts
        // the shared examination.
        if (i == 8000)
            tree.File(Join("huge/sub", i, "/g"), i);
    }
    tree.Symlink("huge", "huge/loop");
    ScanTotals sequential;
    Recorder recorder;
    WalkTree(tree.Root(), sequential, recorder, NeverCancel);
    // 4000 files in the two big folders, 10 in their subdirectories, 16000 in huge and 1 below it:
    // 20011. The hard links and the symbolic link add nothing.
    EXPECT_EQ(sequential.FileCount, 4000 + 10 + 16000 + 1);
    for (const int jobs : {2, 8}) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(jobs);
            const ParallelOutcome outcome = WalkInParallel(tree.Root(), jobs, NeverCancel);
            EXPECT_EQ(outcome.Totals, sequential);
            EXPECT_EQ(outcome.Sizes, recorder.SortedSizes());
            EXPECT_EQ(outcome.Directories, recorder.Directories);
            EXPECT_TRUE(outcome.Failures.empty());
            EXPECT_EQ(outcome.Report.UnreadableDirs(), 0);
        }
    }

    // Stopped by a cancel or by a hook's exception while the other walkers examine a read
    // ahead, the walk lets go of them and of every descriptor.
    const int before = OpenDescriptors();
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws);
        std::atomic<bool> cancel {false};
        std::vector<std::unique_ptr<Recorder>> recorders;
        std::vector<WalkObserver *> observers;
        for (int i = 0; i < 6; ++i) {
            recorders.push_back(std::make_unique<Recorder>());
            if (throws) {
                // With six recorders the throw is certain: if none got to its 3000th file, they
                // would have at most 6 * 2999 = 17994 files together, fewer than the 20011 there
                // are.
                recorders.back()->ThrowAtFile = 3000;
            } else {
                recorders.back()->OnEntry = [&](Recorder &self) {
                    // The count belongs to one recorder, so the cancel falls well into the walk,
                    // and for the same reason as above some recorder must get there.
                    if (self.Entries == 3000)
                        cancel = true;
                };
            }
            observers.push_back(recorders.back().get());
        }
        ScanTotals totals;
        if (throws) {
            EXPECT_THROW(WalkTreeParallel(tree.Root(), totals, observers, cancel), std::bad_alloc);
        } else {
            EXPECT_TRUE(WalkTreeParallel(tree.Root(), totals, observers, cancel).Cancelled);
            EXPECT_LT(totals.FileCount, sequential.FileCount);
        }
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(WalkTest, OnlyTimeOffTheProcessorWithReadsFromTheDiskIsAWaitOnIt)
{
    struct Case
    {
        const char *Name;
        ThreadUsage After;
        bool Waited;
    };
    // As the cases show, the values are sleeps, reads, processor time and clock time, each a
    // running count, so the differences to this one matter.
    const ThreadUsage before {10, 5, 1000, 0};
    // The first case has 2 sleeps, 4 reads and 300 of 2000 on the processor: a wait. Exactly half,
    // 100 of 200, still counts. 1200 of 2000 does not, nor does a span of 90 with 80 of it off the
    // processor.
    const Case cases[] = {
        {"slept on reads for most of the span", {12, 9, 1300, 2000}, true},
        {"off the processor for exactly half of the span", {11, 6, 1100, 200}, true},
        {"on the processor for most of the span", {12, 9, 2200, 2000}, false},
        {"slept without reading, as on a lock", {14, 5, 1100, 2000}, false},
        {"read without sleeping", {10, 9, 1100, 2000}, false},
        {"too short a wait to count", {11, 6, 1010, 90}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(WaitedOnDisk(before, c.After), c.Waited);
    }
}

// Drops the whole machine's page cache, which slows every other program on it for a while: it
// runs only when asked for, by bench/cold.sh or by MOVRA_TEST_DROP_CACHES=1.
TEST(WalkTest, MoreWalkersStartOnAColdCacheOnly)
{
    const char *asked = std::getenv("MOVRA_TEST_DROP_CACHES");
    if (!asked || std::string(asked) != "1")
        GTEST_SKIP() << "drops the whole machine's page cache: runs with MOVRA_TEST_DROP_CACHES=1";
    if (::geteuid() != 0 || ::access("/proc/sys/vm/drop_caches", W_OK) != 0)
        GTEST_SKIP()
            << "dropping the page cache needs root and a writable /proc/sys/vm/drop_caches";
    TempTree tree;
    int64_t files = 0;
    // Many small folders: each costs a read of its own, which the disk answers in its time.
    for (int d = 0; d < 40; ++d) {
        for (int e = 0; e < 50; ++e) {
            // The files are counted as they are made, 40 * 50 * 4 = 8000 in 2000 folders, and each
            // walk below must find that number.
            for (int f = 0; f < 4; ++f, ++files)
                tree.Sparse(Join("d", d, "/e", e, "/f", f), 4096);
        }
    }
    // Walks with up to eight workers and returns how many took part. The last argument is 1, and
    // with it a warm walk is expected to stay with one walker although eight observers are
    // offered.
    const auto walk = [&] {
        std::vector<std::unique_ptr<Recorder>> recorders;
        std::vector<WalkObserver *> observers;
        for (int i = 0; i < 8; ++i) {
            recorders.push_back(std::make_unique<Recorder>());
            observers.push_back(recorders.back().get());
        }
        ScanTotals totals;
        const WalkReport report = WalkTreeParallel(tree.Root(), totals, observers, NeverCancel, 1);
        EXPECT_EQ(totals.FileCount, files);
        return report.Walkers;
    };
    ::sync();
    {
        // Only clean pages can be dropped, hence the sync before. Writing 3 frees the page cache
        // and the cached directory entries and inodes, so that the next walk has to read them from
        // the disk.
        const int drop = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
        const bool dropped = drop >= 0 && ::write(drop, "3", 1) == 1;
        if (drop >= 0)
            ::close(drop);
        if (!dropped)
            GTEST_SKIP() << "the page cache could not be dropped here";
    }
    // Turns seconds and microseconds into microseconds: 2 s and 500000 us give 2500000. The 64-bit
    // type keeps the product from overflowing.
    const auto micros = [](const timeval &time) {
        return int64_t(time.tv_sec) * 1'000'000 + time.tv_usec;
    };
    rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    const int cold = walk();
    const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start)
                          .count();
    // Taken before the warm walks, so that the differences belong to the cold walk alone.
    rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    // Warm: every entry is in the cache and the one busy walker does it all.
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(walk(), 1);
    // ru_inblock counts reads that went to a device. So few for 2000 folders means that the data
    // came from memory, as on a tmpfs, and the cold walk proves nothing.
    if (after.ru_inblock - before.ru_inblock < 16)
        GTEST_SKIP() << "the walk after dropping the cache read next to nothing from a disk";
    // One walker that stayed alone used about the process's processor time: unless it was off
    // the processor for three quarters of the walk, the disk did not clearly set its pace.
    const int64_t cpu = micros(after.ru_utime) + micros(after.ru_stime) - micros(before.ru_utime)
        - micros(before.ru_stime);
    // Skips when a lone walker was off the processor for less than three quarters of the time.
    // With wall = 1000 and cpu = 300, 4 * 700 = 2800 is below 3000 and the test skips; with cpu =
    // 200 it is 3200, and one walker is a failure.
    if (cold == 1 && 4 * (wall - cpu) < 3 * wall)
        GTEST_SKIP() << "the disk did not set the pace here: " << cpu << " of " << wall
                     << " us on the processor";
    EXPECT_GT(cold, 1);
}

TEST(WalkTest, ThreadsThatCannotBeStartedAreDoneWithout)
{
    TempTree tree;
    std::vector<int64_t> sizes;
    for (int d = 0; d < 6; ++d) {
        for (int f = 0; f < 5; ++f) {
            // The sizes d * 100 + f are all different, 0 to 4 for d0 and 500 to 504 for d5, so a
            // file that is lost or counted twice shows in the sorted list.
            tree.File(Join("d", d, "/e", f % 2, "/f", f), d * 100 + f);
            sizes.push_back(d * 100 + f);
        }
    }
    tree.HardLink("d0/e0/f0", "d5/link");
    std::sort(sizes.begin(), sizes.end());
    // As under a process limit: every new thread is refused with EAGAIN.
    const auto refuseThreads = [] {
        // The C library may start threads through either call, so both are refused. The child
        // itself was forked before, and the filters do not touch it.
        for (const long call : {long(SYS_clone3), long(SYS_clone)}) {
            if (movra::testing::FilterSystemCall(call, SECCOMP_RET_ERRNO | EAGAIN) != 0)
                return false;
        }
        // Proves that the refusal works: starting a thread must throw. If one starts after all,
        // prepare fails and the test skips.
        try {
            std::thread([] {}).join();
            return false;
        } catch (const std::system_error &) {
            return true;
        }
    };
    const auto out = InChild(refuseThreads, [&] {
        // The one walker left, the calling thread, must finish the whole tree by itself.
        const ParallelOutcome outcome = WalkInParallel(tree.Root(), 4, NeverCancel);
        std::ostringstream text;
        text << "walkers=" << outcome.Report.Walkers << " refused=" << outcome.Report.WalkerRefused
             << " same=" << (outcome.Sizes == sizes && outcome.Totals == TotalsOf(sizes))
             << " unreadable=" << outcome.Report.UnreadableDirs();
        return text.str();
    });
    if (!out)
        GTEST_SKIP() << "cannot install a system call filter here";
    // The flag prints as 1. It must be set, so that a caller can tell a walk short of threads from
    // one that needed no more.
    EXPECT_EQ(*out, "walkers=1 refused=1 same=1 unreadable=0");
}

TEST(WalkTest, ExceptionOfAHookEndsTheWalkAndReachesTheCaller)
{
    TempTree tree;
    for (int d = 0; d < 20; ++d) {
        for (int f = 0; f < 20; ++f)
            tree.File(Join("d", d, "/s", f % 3, "/f", f), f);
    }
    // The number of open descriptors before the walks. An exception passes through every open
    // level, and each must still close its directory.
    const int before = OpenDescriptors();
    {
        Recorder recorder;
        // The tree has 400 files, so the 50th is reached for certain.
        recorder.ThrowAtFile = 50;
        ScanTotals totals;
        EXPECT_THROW(WalkTree(tree.Root(), totals, recorder, NeverCancel), std::bad_alloc);
    }
    for (const int jobs : {2, 6}) {
        SCOPED_TRACE(jobs);
        std::vector<std::unique_ptr<Recorder>> recorders;
        std::vector<WalkObserver *> observers;
        for (int i = 0; i < jobs; ++i) {
            recorders.push_back(std::make_unique<Recorder>());
            // Six recorders short of their 30th file would hold at most 6 * 29 = 174 of the 400
            // files, so at least one must throw. The exception may arise on a worker's thread and
            // has to arrive at the caller all the same.
            recorders.back()->ThrowAtFile = 30;
            observers.push_back(recorders.back().get());
        }
        ScanTotals totals;
        EXPECT_THROW(WalkTreeParallel(tree.Root(), totals, observers, NeverCancel), std::bad_alloc);
    }
    // Compared after the sequential and both parallel walks, so a directory left open by any of
    // them shows here.
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
} // namespace movra
