#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace movra {

// The number mask "###,###,###,###,###": digits grouped by three with the given separator
// (any UTF-8 text, also empty), no decimals, no leading zeros, a leading "-" for negative
// values, and an empty text for zero. Exact over the whole 64-bit range.
std::string FormatNumber(int64_t value, std::string_view thousandsSeparator);

// A row gauge's caption: the formatted slack right-aligned in 20 characters, four spaces and
// the percentage with one decimal, as in "              61,072    (46.6 %)". The decimal point is
// always ".". A number wider than 20 characters is shown whole, never cut.
std::string FormatRowCaption(int64_t slack, double percent, std::string_view thousandsSeparator);

// The used gauge's caption: the formatted byte count right-aligned in 20 characters and one
// space. A number wider than 20 characters is shown whole, never cut.
std::string FormatTotalCaption(int64_t bytes, std::string_view thousandsSeparator);

// Counts the characters (code points) of UTF-8 text by their lead bytes; in broken text every
// byte that is not a continuation byte counts as one.
int Utf8Length(std::string_view text);

} // namespace movra
