/*
 * Counts the files named in a list, read from a file or standard input, and fills the same kind of
 * result that a scan gives. RunListScan settles the format and the separator, opens the list and
 * hands ScanList one ListCounter per reading thread. Each counter adds up its own share without
 * sharing totals, and the shares are merged into the first counter before the result is filled.
 * FormatBadRecords then turns the faults kept with the result into messages.
 */
#include "cli/listscanner.h"

#include "cli/scanner.h"
#include "core/jobs.h"
#include "core/listbreakdown.h"
#include "core/textescape.h"
#include "core/translate.h"
#include "scan/rowtally.h"
#include "scan/tables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

namespace movra {

namespace {

// Counts the files one reading thread is given.
class ListCounter final : public ListSink
{
public:
    // The slot may be null, when no progress is shown. With no tallySizes the rows come from
    // Totals instead of the tally.
    ListCounter(const std::vector<int32_t> &tallySizes, std::vector<BreakdownSettings> tables,
        ProgressBoard::Slot *slot)
        : m_tally(tallySizes)
        , m_tables(std::move(tables))
        , m_slot(slot)
    { }

    void FileListed(std::string_view path, int64_t size, int64_t blocks) override
    {
        Totals.AddFile(size);
        if (!m_tally.Empty())
            m_tally.AddFile(size);
        m_tables.FileListed(path, size);
        // Blocks are units of 512 bytes: 8 blocks add 4096. A product or sum too large for int64_t
        // is held at the maximum instead of wrapping to a negative figure. A count of zero or less
        // adds nothing.
        if (blocks > 0 && __builtin_mul_overflow(blocks, 512, &blocks))
            blocks = std::numeric_limits<int64_t>::max();
        if (blocks > 0 && __builtin_add_overflow(Measured, blocks, &Measured))
            Measured = std::numeric_limits<int64_t>::max();
        if (m_slot)
            m_slot->FileCounted(size);
    }

    // Open to RunListScan, which merges them once the list has been read.
    ScanTotals Totals;
    int64_t Measured = 0;
    RowTally &Tally() { return m_tally; }
    ListBreakdown &Tables() { return m_tables; }

private:
    RowTally m_tally;
    ListBreakdown m_tables;
    ProgressBoard::Slot *m_slot;
};

} // namespace

// Problems with the format or with opening the list return a message before any counting. A read
// that fails later does not: the scan comes back with what was counted and the errno in ReadError.
std::variant<ListScan, std::string> RunListScan(const ScanOptions &options, int jobs,
    const std::optional<BreakdownSettings> &display, std::vector<BreakdownSettings> tables,
    const std::atomic<bool> &cancel, ProgressBoard *board)
{
    const std::string formatText =
        options.ListFormat.empty() ? std::string(DefaultListFormat) : options.ListFormat;
    auto parsedFormat = ParseListFormat(formatText);
    if (const auto *error = std::get_if<std::string>(&parsedFormat))
        return *error;
    ListFormat &format = std::get<ListFormat>(parsedFormat);
    format.PercentDecoded = options.PercentDecode;
    // A separator given by the format wins, then --null, then the line feed. A format that names
    // another separator than NUL contradicts --null and is refused below.
    const char separator = format.Separator ? *format.Separator : options.Null ? '\0' : '\n';
    if (format.Separator && options.Null && *format.Separator != '\0')
        return std::string(
            Tr("the list format ends in \\n, but --null says the records end in NUL"));

    int fd = STDIN_FILENO;
    if (options.FromList != "-") {
        fd = ::open(options.FromList.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return Fill(Tr("cannot open the list %1: %2"),
                {Quoted(options.FromList), std::strerror(errno)});
        struct stat info = {};
        // Opening a directory read-only succeeds, so it has to be caught here to give a clear
        // message. If fstat itself fails, reading goes ahead anyway.
        if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(fd);
            return Fill(Tr("the list %1 is a directory"), {Quoted(options.FromList)});
        }
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }

    // The display table is added only when no others were asked for. Otherwise it is picked at the
    // end from what was gathered for tables, so the caller's settings have to cover it.
    if (tables.empty() && display)
        tables.push_back(*display);
    // Parsing keeps a thread busy without waiting on a disk: threads beyond the processors would
    // only hold more blocks in memory.
    const int readers = std::clamp(jobs, 1, DefaultJobs());
    // The sinks point at the counters, which the unique_ptrs keep at a fixed address while the
    // vector grows. Each counter gets its own copy of the table settings, and a board needs a slot
    // for each reader.
    std::vector<std::unique_ptr<ListCounter>> counters;
    std::vector<ListSink *> sinks;
    for (int i = 0; i < readers; ++i) {
        counters.push_back(std::make_unique<ListCounter>(
            options.ClusterSizes, tables, board ? &board->At(i) : nullptr));
        sinks.push_back(counters.back().get());
    }
    // The merge below reads the counters without locks, so it relies on ScanList being done with
    // every sink when it returns.
    const ListReport report = ScanList(fd, format, separator, sinks, cancel);
    // Standard input was not opened here and is left open.
    if (fd != STDIN_FILENO)
        ::close(fd);

    ListScan scan;
    scan.FirstBad = report.FirstBad;
    scan.OtherSizes = report.OtherSizes;
    scan.FirstOtherSizes = report.FirstOtherSizes;
    scan.ReadError = report.ReadError;
    scan.NulSeparated = separator == '\0';
    ScanResult &result = scan.Result;
    StampScan(result);
    // Named as the user gave it, "-" for standard input, also in a merge's folder names.
    result.Path = options.FromList;
    result.Folder = true;
    // Jobs keeps the number asked for, at least 1, while Walkers takes the number of readers that
    // ScanList reports.
    result.Jobs = std::max(jobs, 1);
    result.Report.Cancelled = report.Cancelled;
    result.Report.Walkers = report.Readers;
    ScanResult::ListSource &list = result.List.emplace();
    list.Name = result.Path;
    list.Records = report.Records;
    list.NotFiles = report.NotFiles;
    list.ExtraLinks = report.ExtraLinks;
    list.BadRecords = report.BadRecords;
    list.LinksToldApart = report.LinksToldApart;
    // Tells a measured size of 0 apart from a list that has no blocks field at all.
    list.BlocksKnown = format.Has(ListField::Blocks);

    // The first counter takes in all the others. Tables are moved out of them, so the other
    // counters must not be used afterwards.
    ListCounter &first = *counters.front();
    for (size_t i = 1; i < counters.size(); ++i) {
        first.Totals.Merge(counters[i]->Totals);
        first.Tally().Merge(counters[i]->Tally());
        first.Tables().Merge(std::move(counters[i]->Tables()));
        if (__builtin_add_overflow(first.Measured, counters[i]->Measured, &first.Measured))
            first.Measured = std::numeric_limits<int64_t>::max();
    }
    result.Totals = first.Totals;
    result.Report.AllocatedMeasured = first.Measured;
    // Without chosen cluster sizes the rows are the table that Totals keeps; with them, the merged
    // tally, which FileListed filled for just those sizes.
    if (options.ClusterSizes.empty())
        result.Rows.assign(result.Totals.ClusterTable.begin(), result.Totals.ClusterTable.end());
    else
        result.Rows = first.Tally().Rows();
    // Must follow the merge, or the tables would hold only the first reader's files.
    result.Tables = first.Tables().Results();
    if (display)
        result.Breakdown = PickBreakdown(result.Tables, *display);
    return scan;
}

std::string FormatBadRecords(const ListScan &scan)
{
    std::string out;
    // List must be set, as RunListScan does for each scan it returns.
    const std::string &name = scan.Result.List->Name;
    for (const BadRecord &bad : scan.FirstBad) {
        const std::string number = std::to_string(bad.Number);
        const std::string fault = Tr(RecordFaultText(bad.Fault).data());
        out.append("movra-scan: ")
            .append(scan.NulSeparated
                    ? Fill(Tr("%1: record %2: %3"), {EscapeName(name), number, fault})
                    : Fill(Tr("%1: line %2: %3"), {EscapeName(name), number, fault}))
            .append("\n");
    }
    // This counts all the bad records, while the loop above names only the first few that were
    // kept.
    const int64_t count = scan.Result.List->BadRecords;
    if (count > 0) {
        out.append("movra-scan: ")
            .append(Fill(TrPlural("%1 record of the list was bad and not counted",
                             "%1 records of the list were bad and not counted",
                             static_cast<unsigned long>(count)),
                {std::to_string(count)}))
            .append("\n");
    }
    // NUL-separated records may span lines, so a line number would mislead; the messages below use
    // the matching word.
    const char *record = scan.NulSeparated ? "record" : "line";
    for (const OtherSize &other : scan.FirstOtherSizes) {
        out.append("movra-scan: ").append(EscapeName(name)).append(": ").append(record);
        out.append(" ").append(std::to_string(other.Number)).append(": the inode ");
        out.append(std::to_string(other.Device)).append(":").append(std::to_string(other.Inode));
        out.append(" has another size on a later ").append(record).append("; this one's (");
        out.append(std::to_string(other.Size)).append(" bytes) is counted\n");
    }
    // The total again covers more than the inodes named above, when there were more than were
    // kept.
    if (scan.OtherSizes > 0) {
        out.append("movra-scan: ").append(std::to_string(scan.OtherSizes));
        out.append(scan.OtherSizes == 1 ? " inode of the list was" : " inodes of the list were");
        out.append(" given more than one size; the first ").append(record);
        out.append(" of each was counted\n");
    }
    return out;
}

} // namespace movra
