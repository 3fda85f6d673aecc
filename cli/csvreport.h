#pragma once

#include "scan/scanreport.h"

#include <string>
#include <string_view>

namespace movra {

// The table ("rows", "folders", "types" or "sizes") as CSV: a header line naming the columns,
// then one record per row, each ending in CR LF. The folders are the own-files table, or with
// subtrees the subtree table; both need the scan's Breakdown, as do types and sizes.
std::string FormatCsv(const ScanResult &result, std::string_view table, bool subtrees);

} // namespace movra
