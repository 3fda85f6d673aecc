#include "cli/compare.h"
#include "cli/csvreport.h"
#include "cli/interrupts.h"
#include "cli/listscanner.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/scanner.h"
#include "core/jobs.h"
#include "core/textescape.h"
#include "core/translate.h"
#include "core/walk.h"
#include "scan/breakdownreport.h"
#include "scan/copyreport.h"
#include "scan/savedscan.h"
#include "scan/tables.h"

#include <fcntl.h>
#include <libintl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

namespace {

// Under a limit of address space (ulimit -v) the C library's arenas would take it: each thread
// that allocates gets an arena of its own, which reserves 64 MB at once, and a walker that
// cannot have one ends the scan with "out of memory". With one arena for all threads the walk
// needs little more address space than one thread's, and where a thread's stack does not fit,
// that thread is not started and the walk goes on with fewer. Without a limit the arenas stay
// as they are, one per thread, which the walk's threads allocate from without waiting for each
// other.
void BoundArenasUnderAnAddressSpaceLimit()
{
    rlimit limit {};
    const bool bound = (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        || (::getrlimit(RLIMIT_DATA, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY);
    if (bound)
        ::mallopt(M_ARENA_MAX, 1);
}

// The first error of a write to standard output, kept until the end.
int outputError = 0;

void Print(std::FILE *stream, const std::string &text)
{
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() && stream == stdout
        && outputError == 0)
        outputError = errno != 0 ? errno : EIO;
}

// Ends the program as the C library's close_stdout would have it: a report that did not reach
// its file in full is a failure, said on standard error, and never exit status 0.
int Finish(int status)
{
    if (std::fflush(stdout) != 0 && outputError == 0)
        outputError = errno;
    if (std::ferror(stdout) && outputError == 0)
        outputError = EIO;
    if (std::fclose(stdout) != 0 && outputError == 0)
        outputError = errno;
    if (outputError != 0) {
        const std::string message = "movra-scan: "
            + movra::Fill(movra::Tr("write error: %1"), {std::strerror(outputError)}) + "\n";
        std::fwrite(message.data(), 1, message.size(), stderr);
        // An interrupted scan keeps the status that says so.
        if (status < 128)
            status = 2;
    }
    if ((std::fflush(stderr) != 0 || std::ferror(stderr)) && status < 128)
        status = 2;
    return status;
}

int Fail(const std::string &message)
{
    Print(stderr, "movra-scan: " + message + "\n");
    return Finish(2);
}

void ShowProgress(std::optional<movra::ProgressPrinter> &progress,
    const movra::ProgressBoard &board, int64_t inodes, const movra::TextStyle &style)
{
    if (::isatty(STDERR_FILENO)) {
        try {
            progress.emplace(board, inodes, style.Separators, STDERR_FILENO);
        } catch (const std::system_error &) {
            // No thread to spare (a process limit): the scan goes on without its progress line.
        }
    }
}

// Gives the calling thread a table of descriptors of its own, with /dev/null in place of the
// standard streams: a thread left behind in a call that does not return then holds none of them
// open once the program has reported and ended, so that a pipe or a $(...) reading them ends
// too. Its own table also spares the kernel a reference count on every call on a descriptor
// (a few per cent of a warm walk) while other threads share one. The threads it starts share
// the new table. Where the system refuses, the thread goes on with the table as it is.
void LeaveTheStandardStreams()
{
    if (::unshare(CLONE_FILES) != 0)
        return;
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return;
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        ::dup2(null, stream);
    if (null > STDERR_FILENO)
        ::close(null);
}

// The one thread that runs the work that may get stuck (the volume's query, then the walk, or
// a load), started with the first work and waiting for the next between them. It is never
// destroyed: a stuck thread outlives main.
class StuckableThread
{
public:
    // Runs job on the thread; false where no thread can be started.
    static bool Post(std::function<void()> job)
    {
        static auto *const thread = new StuckableThread;
        return thread->Give(std::move(job));
    }

private:
    bool Give(std::function<void()> job)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_started) {
            try {
                std::thread([this] { Serve(); }).detach();
            } catch (const std::system_error &) {
                return false;
            }
            m_started = true;
        }
        m_jobs.push_back(std::move(job));
        m_ready.notify_one();
        return true;
    }

    [[noreturn]] void Serve()
    {
        LeaveTheStandardStreams();
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    bool m_started = false;
};

// Time the walk has after an interrupt to stop on its own: it stops at its next entry, unless a
// walker is stuck in a read that does not return.
constexpr auto StopGrace = std::chrono::milliseconds(250);

// Runs work on the stuckable thread and returns its result, on the heap (a scan's take some
// kilobytes, which a small stack does without). When an interrupt comes and the work has not
// ended within StopGrace (a system call on a volume that no longer answers does not return),
// whenStuck says so, and the program ends at once by the interrupt's exit status, leaving the
// stuck thread behind. Where no thread can be started, runs on this one.
template<typename Result>
[[gnu::noinline]] std::unique_ptr<Result> RunUnlessStuck(std::function<Result()> work,
    const movra::InterruptWatch &interrupts, const std::function<void()> &whenStuck)
{
    // The work's state is the task's, so that work left behind never outlives what it uses.
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    std::future<Result> done = task->get_future();
    if (!StuckableThread::Post([task] { (*task)(); })) {
        (*task)();
        return std::make_unique<Result>(done.get());
    }
    for (;;) {
        if (done.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready)
            return std::make_unique<Result>(done.get());
        if (!interrupts.Flag().load())
            continue;
        if (done.wait_for(StopGrace) == std::future_status::ready)
            return std::make_unique<Result>(done.get());
        whenStuck();
        const int signal = interrupts.Signal();
        std::_Exit(Finish(128 + (signal != 0 ? signal : SIGINT)));
    }
}

// Loads a saved scan; an interrupt ends the program by its status within StopGrace.
std::unique_ptr<std::variant<movra::ScanResult, std::string>> LoadUnlessInterrupted(
    const std::string &file, const movra::InterruptWatch &interrupts)
{
    return RunUnlessStuck<std::variant<movra::ScanResult, std::string>>(
        [file] { return movra::LoadSavedScan(file); }, interrupts, [] {});
}

// Walks the prepared scan unless stuck: then the figures counted so far go to report, marked
// partial.
[[gnu::noinline]] std::unique_ptr<movra::ScanResult> WalkOrReportWhenStuck(
    std::shared_ptr<movra::PreparedScan> scan, const movra::InterruptWatch &interrupts,
    movra::ProgressBoard &board, const std::function<void(const movra::ScanResult &)> &report)
{
    using namespace movra;
    const auto header = std::make_unique<ScanResult>(scan->Result);
    const std::vector<int32_t> clusterSizes = scan->ClusterSizes;
    const auto live = std::make_shared<LiveFigures>();
    scan->Live = live;
    return RunUnlessStuck<ScanResult>(
        [scan, &interrupts, &board] {
            return RunScan(std::move(*scan), interrupts.Flag(), &board);
        },
        interrupts, [&] { report(PartialScanResult(*header, clusterSizes, *live)); });
}

std::string NoTablesAt(const movra::ScanResult &result, int64_t size)
{
    std::string sizes;
    for (const movra::BreakdownResult &table : result.Tables)
        sizes.append(sizes.empty() ? "" : ", ").append(std::to_string(table.Settings.ClusterSize));
    using movra::Fill;
    using movra::Tr;
    const std::string where = result.SavedIn.empty() ? std::string(Tr("the merged scans"))
                                                     : movra::Quoted(result.SavedIn);
    return sizes.empty() ? Fill(Tr("%1 holds no tables at %2-byte clusters (it holds no tables)"),
               {where, std::to_string(size)})
                         : Fill(Tr("%1 holds no tables at %2-byte clusters (only at %3)"),
                             {where, std::to_string(size), sizes});
}

// What one run of the program works with, once its options are read.
struct Run
{
    const movra::ScanOptions &Options;
    const movra::TextStyle &Style;
    const movra::InterruptWatch &Interrupts;
    int Jobs = 1;
    // The saved scan of --compare.
    const std::optional<movra::ScanResult> &Old;

    // The cluster size of the tables compared: --at's, else the volume's own, else the old
    // scan's, else 4096.
    int64_t CompareAt(const std::optional<movra::VolumeGeometry> &geometry) const
    {
        if (Options.At)
            return *Options.At;
        if (geometry && geometry->ClusterSize > 0)
            return geometry->ClusterSize;
        if (Old && Old->Geometry && Old->Geometry->ClusterSize > 0)
            return Old->Geometry->ClusterSize;
        return 4096;
    }
    // The tables to gather besides the report's, on a volume of the geometry.
    std::vector<movra::BreakdownSettings> Tables(
        const std::optional<movra::BreakdownSettings> &display,
        const std::optional<movra::VolumeGeometry> &geometry) const
    {
        return movra::TablesToGather(Options, !Options.Save.empty(), Options.ClusterSizes, display,
            Old ? std::optional<int64_t>(CompareAt(geometry)) : std::nullopt, geometry);
    }
};

// A scan read in, with a list's bad records for standard error; or a message for the user.
// Both are on the heap, as what reads them keeps them.
struct Scanned
{
    std::unique_ptr<movra::ScanResult> Result;
    std::unique_ptr<movra::ListScan> List;
};
using Input = std::variant<Scanned, std::string>;

[[gnu::noinline]] Input MergeSaved(const Run &run)
{
    std::vector<movra::ScanResult> scans;
    for (const std::string &file : run.Options.Paths) {
        const auto loaded = LoadUnlessInterrupted(file, run.Interrupts);
        if (auto *error = std::get_if<std::string>(loaded.get()))
            return std::move(*error);
        scans.push_back(std::move(std::get<movra::ScanResult>(*loaded)));
    }
    std::vector<std::string> warnings;
    const auto merged = std::make_unique<std::variant<movra::ScanResult, std::string>>(
        movra::MergeScans(scans, &warnings));
    if (auto *error = std::get_if<std::string>(merged.get()))
        return std::move(*error);
    for (const std::string &warning : warnings)
        Print(stderr, "movra-scan: " + movra::Fill(movra::Tr("warning: %1"), {warning}) + "\n");
    return Scanned {
        std::make_unique<movra::ScanResult>(std::move(std::get<movra::ScanResult>(*merged))),
        nullptr};
}

[[gnu::noinline]] Input LoadSaved(const Run &run)
{
    const auto loaded = LoadUnlessInterrupted(run.Options.Load, run.Interrupts);
    if (auto *error = std::get_if<std::string>(loaded.get()))
        return std::move(*error);
    return Scanned {
        std::make_unique<movra::ScanResult>(std::move(std::get<movra::ScanResult>(*loaded))),
        nullptr};
}

[[gnu::noinline]] Input CountList(const Run &run)
{
    using namespace movra;
    const auto display = BreakdownSettingsFor(run.Options, std::nullopt);
    ProgressBoard board(run.Jobs);
    std::optional<ProgressPrinter> progress;
    ShowProgress(progress, board, 0, run.Style);
    const auto scanned =
        std::make_unique<std::variant<ListScan, std::string>>(RunListScan(run.Options, run.Jobs,
            display, run.Tables(display, std::nullopt), run.Interrupts.Flag(), &board));
    progress.reset();
    if (auto *error = std::get_if<std::string>(scanned.get()))
        return std::move(*error);
    Scanned read {std::make_unique<ScanResult>(),
        std::make_unique<ListScan>(std::move(std::get<ListScan>(*scanned)))};
    if (read.List->ReadError != 0)
        return Fill(Tr("cannot read the list %1: %2"),
            {Quoted(run.Options.FromList), std::strerror(read.List->ReadError)});
    *read.Result = std::move(read.List->Result);
    read.List->Result.List = read.Result->List;
    return read;
}

[[gnu::noinline]] Input Walk(const Run &run)
{
    using namespace movra;
    const ScanOptions &options = run.Options;
    // Resolving the path and querying the volume may hang on a volume that does not answer, as
    // the walk may.
    const int jobs = run.Jobs;
    auto prepared = RunUnlessStuck<std::variant<PreparedScan, std::string>>(
        [&options, jobs] { return PrepareScan(options, jobs); }, run.Interrupts,
        [] {
            Print(stderr,
                std::string("movra-scan: ") + Tr("the volume does not answer; nothing was counted")
                    + "\n");
        });
    if (auto *error = std::get_if<std::string>(prepared.get()))
        return std::move(*error);
    const auto scan = std::make_shared<PreparedScan>(std::move(std::get<PreparedScan>(*prepared)));
    prepared.reset();
    if (options.Jobs > scan->Result.Jobs)
        Print(stderr,
            "movra-scan: "
                + Fill(Tr("the limit of address space leaves room for %1 of the %2 threads asked "
                          "for"),
                    {std::to_string(scan->Result.Jobs), std::to_string(options.Jobs)})
                + "\n");
    scan->Tables = run.Tables(scan->Breakdown, scan->Result.Geometry);
    ProgressBoard board(std::max(jobs, scan->MaxWalkers));
    std::optional<ProgressPrinter> progress;
    ShowProgress(progress, board, ExpectedInodes(scan->Result), run.Style);
    return Scanned {
        WalkOrReportWhenStuck(scan, run.Interrupts, board,
            [&](const ScanResult &partial) {
                progress.reset();
                Print(stderr,
                    std::string("movra-scan: ")
                        + Tr("a read of the volume does not answer; the figures are those "
                             "counted until the interrupt")
                        + "\n");
                Print(stdout, options.Json ? FormatJson(partial) : FormatText(partial, run.Style));
            }),
        nullptr};
}

// The scan the options ask for: a merge of saved scans, a saved scan, a file list or a walk.
// Each is read in a frame of its own and kept on the heap, so that a small stack does: a scan's
// results take some kilobytes, and each way of reading them others.
[[gnu::noinline]] std::unique_ptr<Input> Read(const Run &run)
{
    if (run.Options.Merge)
        return std::make_unique<Input>(MergeSaved(run));
    if (!run.Options.Load.empty())
        return std::make_unique<Input>(LoadSaved(run));
    if (!run.Options.FromList.empty())
        return std::make_unique<Input>(CountList(run));
    return std::make_unique<Input>(Walk(run));
}

// What is said of the scan read before its report: a walk that had fewer threads than asked
// for; a message when the walk could not read its root at all, or a saved scan holds no tables
// for the report, which then takes them from the saved ones.
[[gnu::noinline]] std::string Settle(const Run &run, movra::ScanResult &result)
{
    using namespace movra;
    const ScanOptions &options = run.Options;
    if (options.Jobs > 0 && result.Report.WalkerRefused)
        Print(stderr,
            "movra-scan: "
                + Fill(Tr("the system would not start more threads; walked with %1 of the %2 "
                          "asked for"),
                    {std::to_string(result.Report.Walkers), std::to_string(options.Jobs)})
                + "\n");

    const bool walked = result.SavedIn.empty() && result.MergedFrom.empty();
    const FailedDirectory *failure = result.RootFailure();
    if (failure && result.Totals.FileCount == 0 && !result.Report.Cancelled && walked) {
        // The root went away or was locked after it was checked, and nothing was counted.
        return Fill(Tr("cannot read %1: %2"), {Quoted(result.Root), std::strerror(failure->Error)});
    }
    if (!walked) {
        // A saved scan's tables stand in for the walk's.
        const auto display = BreakdownSettingsFor(
            options, result.Geometry ? std::optional(result.Geometry->ClusterSize) : std::nullopt);
        if (display) {
            result.Breakdown = PickBreakdown(result.Tables, *display);
            if (!result.Breakdown)
                return NoTablesAt(result, display->ClusterSize);
        }
    }
    return {};
}

// The report the options ask for on standard output: the comparison with the old scan, a CSV
// table, the JSON document or the text.
[[gnu::noinline]] void Report(const Run &run, const movra::ScanResult &result)
{
    using namespace movra;
    const ScanOptions &options = run.Options;
    if (run.Old) {
        const Comparison comparison = CompareScans(*run.Old, result, run.CompareAt(result.Geometry),
            static_cast<size_t>(options.Top > 0 ? options.Top : DefaultTop));
        Print(stdout,
            options.Json ? FormatComparisonJson(comparison)
                         : FormatComparisonText(comparison, run.Style));
    } else if (!options.Csv.empty()) {
        Print(stdout, FormatCsv(result, options.Csv, options.Subtrees));
    } else if (options.Json) {
        Print(stdout, FormatJson(result, [](std::string &piece) { Print(stdout, piece); }));
    } else {
        Print(stdout, FormatText(result, run.Style));
        if (result.Breakdown)
            Print(stdout,
                FormatBreakdownText(*result.Breakdown, run.Style, TerminalColumns(STDOUT_FILENO)));
        Print(stdout, FormatCopyText(result, run.Style));
    }
}

} // namespace

static int ScanAndReport(movra::ScanOptions &options, movra::TextStyle &style);

int main(int argc, char **argv)
{
    using namespace movra;
    BoundArenasUnderAnAddressSpaceLimit();
    std::setlocale(LC_ALL, "");
    BindCatalogue(CatalogueDirectory());
    ::textdomain(TextDomain);
    RaiseDescriptorLimit();
    TextStyle style {LocaleSeparators(), false};

    const ParsedOptions parsed = ParseOptions(std::vector<std::string_view>(argv + 1, argv + argc));
    if (!parsed.Error.empty()) {
        Print(stderr, "movra-scan: " + parsed.Error + "\n" + Tr("Try 'movra-scan --help'.") + "\n");
        return Finish(2);
    }
    if (!parsed.Warning.empty())
        Print(stderr, "movra-scan: " + parsed.Warning + "\n");
    ScanOptions options = parsed.Options;
    if (options.Help) {
        Print(stdout, UsageText());
        return Finish(0);
    }
    if (options.Version) {
        Print(stdout, VersionText());
        return Finish(0);
    }
    return ScanAndReport(options, style);
}

// The scan itself, in a frame of its own: its results take some kilobytes of stack, which the
// start-up (and setlocale, which may take much of a small stack) does without.
[[gnu::noinline]] static int ScanAndReport(movra::ScanOptions &options, movra::TextStyle &style)
{
    using namespace movra;
    static_cast<TableOptions &>(options) = TablesForOutput(options, options.Csv);
    style.HumanReadable = options.HumanReadable;

    // Caught before the path is resolved: a signal at any time after this gives its status.
    const InterruptWatch interrupts;
    // The target is checked before the scan, so that one that cannot be written is told at once.
    AtomicFile saved;
    if (!options.Save.empty()) {
        if (const std::string error = saved.Open(options.Save); !error.empty())
            return Fail(error);
    }
    // The scans are kept on the heap, as Read keeps its own.
    const auto old = std::make_unique<std::optional<ScanResult>>();
    if (!options.Compare.empty()) {
        const auto loaded = LoadUnlessInterrupted(options.Compare, interrupts);
        if (const auto *error = std::get_if<std::string>(loaded.get()))
            return Fail(*error);
        old->emplace(std::move(std::get<ScanResult>(*loaded)));
    }
    const Run run {
        options, style, interrupts, options.Jobs > 0 ? options.Jobs : DefaultJobs(), *old};

    std::unique_ptr<Input> input;
    try {
        input = Read(run);
    } catch (const std::bad_alloc &) {
        return Fail(Tr("out of memory; the scan was stopped"));
    }
    if (const auto *error = std::get_if<std::string>(input.get()))
        return Fail(*error);
    Scanned &scanned = std::get<Scanned>(*input);
    ScanResult &result = *scanned.Result;
    if (const std::string error = Settle(run, result); !error.empty())
        return Fail(error);
    Print(stderr, FormatFailures(result));
    if (scanned.List)
        Print(stderr, FormatBadRecords(*scanned.List));

    const bool listFaults = result.List
        && (result.List->BadRecords > 0 || (scanned.List && scanned.List->OtherSizes > 0));
    int status = result.Report.UnreadableDirs() > 0 || listFaults ? 1 : CopyExitStatus(result);
    if (!options.Save.empty()) {
        if (const std::string error = SaveScan(result, saved); !error.empty()) {
            Print(stderr, "movra-scan: " + error + "\n");
            status = 2;
        }
    }
    try {
        Report(run, result);
    } catch (const std::bad_alloc &) {
        // A report of figures no real scan has (a crafted save) may not fit in memory.
        Print(stderr,
            std::string("movra-scan: ")
                + movra::Tr("out of memory; the report was not written in full") + "\n");
        return Finish(2);
    }
    const bool cancelled =
        result.Report.Cancelled && result.SavedIn.empty() && result.MergedFrom.empty();
    // The program ends here: the scan's memory goes back whole with the process, rather than
    // entry by entry of its tables (some milliseconds for a save's thousands of paths).
    static_cast<void>(input.release());
    const int finished = Finish(cancelled ? 128 + SIGINT : status);
    // A signal that came after the walk, while the report or the save was written (the last of
    // the report was flushed just now), ends the program by its status as well.
    if (const int signal = interrupts.Signal(); signal != 0)
        return 128 + signal;
    return finished;
}
