#pragma once

#include "scan/scanreport.h"

#include <string>
#include <string_view>

namespace movra {

// One field of a CSV record (RFC 4180): as it is, or in double quotes with its quotes doubled
// when it holds a comma, a quote, a carriage return or a line feed. Every byte is kept, also
// those of a name that is not UTF-8.
std::string CsvField(std::string_view text);
// A field of a name (a path, a type): as CsvField(), but one that begins with =, +, -, @, a tab
// or a carriage return gets a ' before it, so that a spreadsheet shows it as text rather than
// running it as a formula.
std::string CsvNameField(std::string_view text);

// The table ("rows", "folders", "types" or "sizes") as CSV: a header line naming the columns,
// then one record per row, each ending in CR LF. The folders are the own-files table, or with
// subtrees the subtree table; both need the scan's Breakdown, as do types and sizes.
std::string FormatCsv(const ScanResult &result, std::string_view table, bool subtrees);

} // namespace movra
