#pragma once

#include "cli/options.h"
#include "cli/progress.h"
#include "core/filelist.h"
#include "scan/scanreport.h"

#include <atomic>
#include <string>
#include <variant>
#include <vector>

namespace movra {

// A count of the files of a list in place of a walk, with the report's figures and tables.
struct ListScan
{
    ScanResult Result;
    // The first few bad records, by their number in the list.
    std::vector<BadRecord> FirstBad;
    // Inodes to which the list gives two sizes, and the first few of them.
    int64_t OtherSizes = 0;
    std::vector<OtherSize> FirstOtherSizes;
    // The errno of a failed read of the list, else 0.
    int ReadError = 0;
    // The records end in NUL rather than in a line feed: they are records, not lines.
    bool NulSeparated = false;
};

// Reads the list that options.FromList names in options.ListFormat (its records separated by
// NUL with options.Null), on jobs threads, into the rows, the tables that the report shows
// (display) and those to gather besides (tables). board, if given, has a slot per thread. A
// message for the user when the list cannot be opened or its format is wrong.
std::variant<ListScan, std::string> RunListScan(const ScanOptions &options, int jobs,
    const std::optional<BreakdownSettings> &display, std::vector<BreakdownSettings> tables,
    const std::atomic<bool> &cancel, ProgressBoard *board);

// The lines for standard error that name the first bad records and the first inodes given two
// sizes, and count each; empty when the list had none.
std::string FormatBadRecords(const ListScan &scan);

} // namespace movra
