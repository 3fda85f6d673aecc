#include "breakdownreport.h"
#include "options.h"
#include "progress.h"
#include "scanner.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

std::atomic<bool> interrupted {false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores into it");

void OnInterrupt(int)
{
    interrupted.store(true);
}

int CoreCount()
{
    cpu_set_t cpus;
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        return std::max(CPU_COUNT(&cpus), 1);
    return std::max(static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)), 1);
}

void Print(std::FILE *stream, const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}

} // namespace

int main(int argc, char **argv)
{
    using namespace movra;
    std::setlocale(LC_ALL, "");
    const std::string separator = std::localeconv()->thousands_sep;

    const ParsedOptions parsed = ParseOptions(std::vector<std::string_view>(argv + 1, argv + argc));
    if (!parsed.Error.empty()) {
        Print(stderr, "movra-scan: " + parsed.Error + "\nTry 'movra-scan --help'.\n");
        return 2;
    }
    const ScanOptions &options = parsed.Options;
    if (options.Help) {
        Print(stdout, UsageText());
        return 0;
    }

    const int jobs = options.Jobs > 0 ? options.Jobs : CoreCount();
    auto prepared = PrepareScan(options, jobs);
    if (const auto *error = std::get_if<std::string>(&prepared)) {
        Print(stderr, "movra-scan: " + *error + "\n");
        return 2;
    }
    PreparedScan &scan = std::get<PreparedScan>(prepared);

    // The first Ctrl-C stops the walk and keeps what it counted; a second one ends the program.
    // SA_RESTART keeps the walk's system calls from failing with EINTR.
    struct sigaction action
    {
    };
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);

    ProgressBoard board(jobs);
    std::optional<ProgressPrinter> progress;
    if (::isatty(STDERR_FILENO)) {
        const int64_t inodes =
            !options.Folder && scan.Result.Geometry ? scan.Result.Geometry->UsedInodes : 0;
        progress.emplace(board, inodes, separator, STDERR_FILENO);
    }
    const ScanResult result = RunScan(std::move(scan), interrupted, &board);
    progress.reset();

    Print(stderr, FormatFailures(result));
    if (options.Json) {
        Print(stdout, FormatJson(result));
    } else {
        Print(stdout, FormatText(result, separator));
        if (result.Breakdown)
            Print(stdout,
                FormatBreakdownText(*result.Breakdown, separator, TerminalColumns(STDOUT_FILENO)));
    }
    std::fflush(stdout);
    if (result.Report.Cancelled)
        return 130;
    return result.Report.UnreadableDirs() > 0 ? 1 : 0;
}
