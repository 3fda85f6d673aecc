#include "cli/breakdownreport.h"
#include "cli/interrupts.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/scanner.h"
#include "core/jobs.h"
#include "core/textescape.h"

#include "core/walk.h"

#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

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
        const std::string message =
            std::string("movra-scan: write error: ") + std::strerror(outputError) + "\n";
        std::fwrite(message.data(), 1, message.size(), stderr);
        // An interrupted scan keeps the status that says so.
        if (status < 128)
            status = 2;
    }
    if ((std::fflush(stderr) != 0 || std::ferror(stderr)) && status < 128)
        status = 2;
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    using namespace movra;
    std::setlocale(LC_ALL, "");
    RaiseDescriptorLimit();
    TextStyle style {LocaleSeparators(), false};

    const ParsedOptions parsed = ParseOptions(std::vector<std::string_view>(argv + 1, argv + argc));
    if (!parsed.Error.empty()) {
        Print(stderr, "movra-scan: " + parsed.Error + "\nTry 'movra-scan --help'.\n");
        return Finish(2);
    }
    if (!parsed.Warning.empty())
        Print(stderr, "movra-scan: " + parsed.Warning + "\n");
    const ScanOptions &options = parsed.Options;
    if (options.Help) {
        Print(stdout, UsageText());
        return Finish(0);
    }
    if (options.Version) {
        Print(stdout, VersionText());
        return Finish(0);
    }
    style.HumanReadable = options.HumanReadable;

    // Caught before the path is resolved: a signal at any time after this gives its status.
    const InterruptWatch interrupts;
    const int jobs = options.Jobs > 0 ? options.Jobs : DefaultJobs();
    auto prepared = PrepareScan(options, jobs);
    if (const auto *error = std::get_if<std::string>(&prepared)) {
        Print(stderr, "movra-scan: " + *error + "\n");
        return Finish(2);
    }
    PreparedScan &scan = std::get<PreparedScan>(prepared);

    ProgressBoard board(std::max(jobs, scan.MaxWalkers));
    std::optional<ProgressPrinter> progress;
    if (::isatty(STDERR_FILENO)) {
        try {
            progress.emplace(board, ExpectedInodes(scan.Result), style.Separators, STDERR_FILENO);
        } catch (const std::system_error &) {
            // No thread to spare (a process limit): the scan goes on without its progress line.
        }
    }
    std::optional<ScanResult> scanned;
    try {
        scanned.emplace(RunScan(std::move(scan), interrupts.Flag(), &board));
    } catch (const std::bad_alloc &) {
        progress.reset();
        Print(stderr, "movra-scan: out of memory; the scan was stopped\n");
        return Finish(2);
    }
    progress.reset();
    const ScanResult &result = *scanned;
    if (options.Jobs > 0 && result.Report.WalkerRefused)
        Print(stderr,
            "movra-scan: the system would not start more threads; walked with "
                + std::to_string(result.Report.Walkers) + " of the " + std::to_string(options.Jobs)
                + " asked for\n");

    const FailedDirectory *failure = result.RootFailure();
    if (failure && result.Totals.FileCount == 0 && !result.Report.Cancelled) {
        // The root went away or was locked after it was checked, and nothing was counted.
        Print(stderr,
            "movra-scan: cannot read '" + EscapeName(result.Root)
                + "': " + std::strerror(failure->Error) + "\n");
        return Finish(2);
    }
    Print(stderr, FormatFailures(result));
    if (options.Json) {
        Print(stdout, FormatJson(result));
    } else {
        Print(stdout, FormatText(result, style));
        if (result.Breakdown)
            Print(stdout,
                FormatBreakdownText(*result.Breakdown, style, TerminalColumns(STDOUT_FILENO)));
    }
    if (result.Report.Cancelled) {
        const int signal = interrupts.Signal();
        return Finish(128 + (signal != 0 ? signal : SIGINT));
    }
    return Finish(result.Report.UnreadableDirs() > 0 ? 1 : 0);
}
