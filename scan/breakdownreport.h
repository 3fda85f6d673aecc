#pragma once

#include "core/breakdown.h"
#include "scan/jsonwriter.h"
#include "scan/scanoptions.h"
#include "scan/scanreport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace movra {

// The tables for a terminal of the given width in columns, numbers written in the style:
// folders, subtrees, types and the size histogram, each after an empty line. The histogram's bars
// take the width that the numbers leave.
std::string FormatBreakdownText(const BreakdownResult &result, const TextStyle &style, int columns);

// The breakdown's members, written into the scan's open JSON object: "at" and those of
// "top_folders", "top_subtrees", "by_type", "by_type_rest" and "by_size" that were asked for.
void BreakdownJsonMembers(JsonWriter &json, const BreakdownResult &result);

// The width of the terminal on fd, else $COLUMNS, else 80.
int TerminalColumns(int fd);

} // namespace movra
