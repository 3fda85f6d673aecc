#include "cli/scanner.h"

#include "core/copytarget.h"
#include "core/parallelwalk.h"
#include "core/textescape.h"
#include "core/translate.h"
#include "scan/gatheredwalk.h"
#include "scan/livefigures.h"
#include "scan/rowtally.h"
#include "scan/tables.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>

namespace movra {

namespace {

// The program's own hooks of one walking thread, beside its tables and copy figures: its share
// of the extra rows, its failures, its live figures and its slot of the progress board.
class ScanObserver final : public WalkObserver
{
public:
    ScanObserver(
        const std::vector<int32_t> &tallySizes, ProgressBoard::Slot *slot, LiveFigures *live)
        : m_tally(tallySizes)
        , m_slot(slot)
        , m_liveFigures(live)
    { }

    void FileFound(std::string_view, int64_t size, int64_t allocatedBytes) override
    {
        if (!m_tally.Empty())
            m_tally.AddFile(size);
        if (m_live)
            m_live->FileCounted(size, allocatedBytes);
        if (m_slot)
            m_slot->FileCounted(size);
    }

    void DirectoryOpened(std::string_view) override
    {
        // The part is made by the thread's first directory: threads that never start cost none.
        if (!m_live && m_liveFigures)
            m_live = &m_liveFigures->AddPart();
        if (m_live)
            m_live->DirectoryEntered();
        if (m_slot)
            m_slot->DirectoryEntered();
    }

    void DirectoryFailed(std::string_view path, DirFailure cause, int error) override
    {
        m_failures.push_back({std::string(path), cause, error});
        if (!m_live && m_liveFigures)
            m_live = &m_liveFigures->AddPart();
        if (m_live)
            m_live->DirectoryFailed(cause);
    }

    ExtentMeter *Meter() override { return m_meter; }
    void SetMeter(ExtentMeter *meter) { m_meter = meter; }

    const RowTally &Tally() const { return m_tally; }
    std::vector<FailedDirectory> &Failures() { return m_failures; }

private:
    RowTally m_tally;
    ProgressBoard::Slot *m_slot;
    std::vector<FailedDirectory> m_failures;
    LiveFigures *m_liveFigures;
    LiveFigures::Part *m_live = nullptr;
    ExtentMeter *m_meter = nullptr;
};

// Address space a walker beyond the first may take: its stack of 1 MB, the read buffers of its
// upper levels (up to 2 MB) and what it allocates besides.
constexpr int64_t AddressSpacePerWalker = int64_t(4) << 20;

// How many walkers the limit of address space (ulimit -v) leaves room for, beside the program
// as it stands and a first walker; MaxJobs without a limit. Threads whose stacks fit but whose
// allocations then do not would end the scan with "out of memory" where one thread would have
// finished it.
int WalkersTheAddressSpaceHolds()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return MaxJobs;
    int64_t pages = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(statm, "%" SCNd64, &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const int64_t used = pages * ::sysconf(_SC_PAGESIZE);
    const int64_t room = static_cast<int64_t>(limit.rlim_cur) - used;
    return static_cast<int>(std::clamp<int64_t>(room / AddressSpacePerWalker, 1, MaxJobs));
}

// The directory that holds a canonical path ("/" for "/" and for its entries).
std::string ParentOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Counts the one regular file at the canonical path through the observer's hooks, as the walk
// of its directory would count it alone.
WalkReport CountOneFile(const std::string &path, ScanTotals &totals, WalkObserver &observer)
{
    WalkReport report;
    struct stat info = {};
    // It may have gone, or been replaced by something else, since it was looked at.
    const int error = ::stat(path.c_str(), &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : ENOENT;
    if (error != 0) {
        report.AddFailure(FailureCause(error));
        observer.DirectoryFailed(path, FailureCause(error), error);
        return report;
    }
    const int64_t allocated = static_cast<int64_t>(info.st_blocks) * 512;
    totals.AddFile(info.st_size, allocated);
    report.AllocatedMeasured = allocated;
    if (ExtentMeter *meter = observer.Meter()) {
        const int parent = ::open(ParentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        meter->Count(parent, path.substr(path.rfind('/') + 1).c_str(), info.st_ino, info.st_size,
            info.st_blocks, report.Disk);
        if (parent >= 0)
            ::close(parent);
        report.DiskRead = true;
    }
    observer.DirectoryOpened(ParentOf(path));
    observer.FileFound(path.substr(path.rfind('/') + 1), info.st_size, allocated);
    observer.DirectoryLeft();
    return report;
}

} // namespace

std::variant<CopyDestination, std::string> ResolveDestination(const TargetOption &option)
{
    CopyDestination destination;
    if (option.Folder.empty()) {
        destination.Target = {
            option.Format, option.ClusterSize, std::nullopt, FreshRoot(option.Format)};
        destination.VolumeBytes = option.VolumeBytes;
        if (option.VolumeBytes) {
            if (const auto fresh =
                    FormatVolume(option.Format, *option.VolumeBytes, option.ClusterSize))
                destination.Target.Free = fresh->FreeBytes();
        }
        return destination;
    }
    auto probed = ProbeMountedTarget(option.Folder);
    if (auto *error = std::get_if<std::string>(&probed))
        return std::move(*error);
    const MountedTarget &mounted = std::get<MountedTarget>(probed);
    destination.Target = {mounted.Format, mounted.ClusterSize, mounted.Free, mounted.Holds};
    destination.Folder = mounted.Folder;
    return destination;
}

std::variant<PreparedScan, std::string> PrepareScan(const ScanOptions &options, int jobs)
{
    const std::unique_ptr<char, decltype(&std::free)> canonical(
        ::realpath(options.Path.c_str(), nullptr), &std::free);
    if (!canonical)
        return Fill(Tr("cannot open %1: %2"), {Quoted(options.Path), std::strerror(errno)});
    PreparedScan prepared;
    ScanResult &result = prepared.Result;
    StampScan(result);
    result.Path = canonical.get();
    result.Folder = options.Folder;
    result.Jobs = jobs;
    // By default a cold cache may put up to eight times as many reads in flight as there are
    // processors; an explicit --jobs is kept to.
    prepared.MaxWalkers = options.Jobs > 0 ? jobs : std::min(jobs * 8, MaxJobs);
    const int room = WalkersTheAddressSpaceHolds();
    result.Jobs = std::min(result.Jobs, room);
    prepared.MaxWalkers = std::min(prepared.MaxWalkers, room);
    prepared.ClusterSizes = options.ClusterSizes;

    struct stat info = {};
    if (::stat(result.Path.c_str(), &info) != 0)
        return Fill(Tr("cannot open %1: %2"), {Quoted(options.Path), std::strerror(errno)});
    // A regular file is counted alone, as du counts it.
    result.File = options.Folder && S_ISREG(info.st_mode);
    if (options.Folder && !S_ISDIR(info.st_mode) && !result.File)
        return Fill(Tr("%1 is neither a directory nor a regular file"), {Quoted(options.Path)});

    result.Volume = VolumeShowing(result.Path, ListAllMounts());
    // The tree below a mount point is the whole mount: scanned and reported as such, with the
    // volume's estimate of the share done.
    if (result.Folder && !result.File && result.Volume && result.Volume->Root == result.Path)
        result.Folder = false;
    if (result.Folder)
        result.Root = result.Path;
    else if (result.Volume)
        result.Root = result.Volume->Root;
    else
        result.Root = TopOfFilesystem(S_ISDIR(info.st_mode) ? result.Path : ParentOf(result.Path));
    // A target and a recommendation are answered for a file as for a folder: the copy of the one
    // file.
    if (options.Target) {
        auto destination = ResolveDestination(*options.Target);
        if (auto *error = std::get_if<std::string>(&destination))
            return std::move(*error);
        result.Destination = std::get<CopyDestination>(destination);
    }
    result.Recommend = options.Recommend;
    if (result.File) {
        result.Geometry = QueryVolume(ParentOf(result.Root));
        prepared.Breakdown = BreakdownSettingsFor(
            options, result.Geometry ? std::optional(result.Geometry->ClusterSize) : std::nullopt);
        return prepared;
    }
    // A root that cannot be listed or searched gives no report at all: a report of zeros would
    // read as an empty tree.
    const int fd = ::open(result.Root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Fill(Tr("cannot read %1: %2"), {Quoted(result.Root), std::strerror(errno)});
    struct stat self = {};
    const bool searchable = ::fstatat(fd, ".", &self, 0) == 0;
    const int error = errno;
    ::close(fd);
    if (!searchable)
        return Fill(Tr("cannot read %1: %2"), {Quoted(result.Root), std::strerror(error)});
    result.Geometry = QueryVolume(result.Root);
    prepared.Breakdown = BreakdownSettingsFor(
        options, result.Geometry ? std::optional(result.Geometry->ClusterSize) : std::nullopt);
    return prepared;
}

namespace {

// The rows shown: those asked for from the tally (whose rows follow the order of the sizes asked
// for, then the volume's own size when none of them has it), or the seven; and that own size in
// its place among them, marked.
void PlaceRows(ScanResult &result, const std::vector<int32_t> &clusterSizes,
    const std::vector<ClusterRow> &tallyRows)
{
    const int64_t ownSize = result.Geometry ? result.Geometry->ClusterSize : 0;
    if (!clusterSizes.empty())
        result.Rows.assign(
            tallyRows.begin(), tallyRows.begin() + static_cast<ptrdiff_t>(clusterSizes.size()));
    else
        result.Rows.assign(result.Totals.ClusterTable.begin(), result.Totals.ClusterTable.end());
    if (tallyRows.size() > clusterSizes.size()) {
        const auto place = std::find_if(result.Rows.begin(), result.Rows.end(),
            [&](const ClusterRow &row) { return row.ClusterSize > ownSize; });
        result.Rows.insert(place, tallyRows.back());
    }
    if (ownSize > 0) {
        const auto own = std::find_if(result.Rows.begin(), result.Rows.end(),
            [&](const ClusterRow &row) { return row.ClusterSize == ownSize; });
        if (own != result.Rows.end()) {
            // Where files are not kept in whole units, no row is the waste that is real.
            if (result.Geometry->Unit.SlackApplies)
                result.OwnRow = static_cast<int>(own - result.Rows.begin());
            result.ModelledAllocation = AllocatedBytesOf(*own);
        }
    }
}

} // namespace

int64_t ExpectedInodes(const ScanResult &result)
{
    return result.WholeVolume() && result.Geometry ? result.Geometry->UsedInodes : 0;
}

ScanResult RunScan(PreparedScan prepared, const std::atomic<bool> &cancel, ProgressBoard *board)
{
    ScanResult result = std::move(prepared.Result);
    const bool custom = !prepared.ClusterSizes.empty();
    // 0 when the volume could not be queried.
    const int64_t ownSize = result.Geometry ? result.Geometry->ClusterSize : 0;

    // The model at the volume's own size comes from its row, or from one more tally row when no
    // row asked for has that size; that row is then shown too, in its place among the others,
    // since it is the waste that is real today.
    std::vector<int32_t> tallySizes = prepared.ClusterSizes;
    const auto shown = [&](int64_t size) {
        if (custom)
            return std::find(tallySizes.begin(), tallySizes.end(), size) != tallySizes.end();
        return std::find(RowClusterSizes.begin(), RowClusterSizes.end(), size)
            != RowClusterSizes.end();
    };
    const bool extraRow =
        ownSize > 0 && ownSize <= std::numeric_limits<int32_t>::max() && !shown(ownSize);
    if (extraRow)
        tallySizes.push_back(static_cast<int32_t>(ownSize));

    if (prepared.Live)
        prepared.Live->Start(tallySizes);
    const int jobs = std::max(result.Jobs, 1);
    const int walkers = std::max(prepared.MaxWalkers, jobs);
    std::vector<BreakdownSettings> tables = prepared.Tables;
    if (tables.empty() && prepared.Breakdown)
        tables.push_back(*prepared.Breakdown);
    GatherRequest request;
    request.Tables = GroupedTables(tables);
    request.Copy = result.Destination || result.Recommend;
    request.Root = result.Root;
    request.Cancel = &cancel;
    std::vector<std::unique_ptr<ScanObserver>> observers;
    std::vector<ScanObserver *> own;
    for (int i = 0; i < walkers; ++i) {
        observers.push_back(std::make_unique<ScanObserver>(
            tallySizes, board ? &board->At(i) : nullptr, prepared.Live.get()));
        own.push_back(observers.back().get());
    }
    // What the files take on the disk, read from their extents where they can differ.
    std::unique_ptr<ExtentMeter> meter;
    if (result.Geometry && result.Geometry->ClusterSize > 0) {
        AllocationUnit unit = result.Geometry->Unit;
        unit.Bytes = result.Geometry->ClusterSize;
        meter = std::make_unique<ExtentMeter>(unit);
        for (const auto &observer : observers)
            observer->SetMeter(meter.get());
    }
    GatheredWalk gathered = GatherWalk<ScanObserver>(
        request, own.size(), own, [&](std::span<WalkObserver *const> hooks) {
            if (result.File)
                return CountOneFile(result.Root, result.Totals, *hooks.front());
            if (walkers == 1)
                return WalkTree(result.Root, result.Totals, *hooks.front(), cancel);
            return WalkTreeParallel(result.Root, result.Totals, hooks, cancel, jobs);
        });
    result.Report = gathered.Report;
    result.Tables = std::move(gathered.Tables);
    if (prepared.Breakdown)
        result.Breakdown = PickBreakdown(result.Tables, *prepared.Breakdown);
    if (gathered.Copy) {
        CopyFigures figures = std::move(*gathered.Copy);
        if (result.Recommend)
            result.Recommendation =
                RecommendClusters(figures, result.Recommend->Format, result.Recommend->VolumeBytes);
        if (result.Destination)
            result.Copy = AnswerCopy(std::move(figures), result.Destination->Target);
    }
    RowTally tally(tallySizes);
    for (const auto &observer : observers) {
        tally.Merge(observer->Tally());
        auto &failures = observer->Failures();
        result.Failures.insert(result.Failures.end(), std::make_move_iterator(failures.begin()),
            std::make_move_iterator(failures.end()));
    }
    std::sort(result.Failures.begin(), result.Failures.end(),
        [](const FailedDirectory &a, const FailedDirectory &b) { return a.Path < b.Path; });

    PlaceRows(result, prepared.ClusterSizes, tally.Rows());
    return result;
}

ScanResult PartialScanResult(
    ScanResult header, const std::vector<int32_t> &clusterSizes, const LiveFigures &live)
{
    const LiveFigures::Figures figures = live.Read();
    header.Totals = figures.Totals;
    header.Report.Cancelled = true;
    header.Report.AllocatedMeasured = figures.AllocatedMeasured;
    header.Report.AccessDenied = figures.AccessDenied;
    header.Report.Vanished = figures.Vanished;
    header.Report.OtherFailures = figures.OtherFailures;
    header.Report.Walkers = std::max(figures.Walkers, 1);
    PlaceRows(header, clusterSizes, figures.Rows);
    return header;
}

} // namespace movra
