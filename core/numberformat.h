#pragma once

#include "core/scantotals.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace movra {

// The separators of numbers shown to people. The window and the scanner both take them from
// LocaleSeparators(), so the two never group the same number differently.
struct NumberSeparators
{
    // Between groups of three digits: "," in English, "." in German, U+202F in French.
    std::string Thousands = ",";
    // Before the decimals: "." in English, "," in German and French.
    std::string Decimal = ".";

    bool operator==(const NumberSeparators &) const = default;
};

// The separators as given by a locale, made fit to show: a missing or unusable thousands
// separator (the C locale has none; a broken locale may give the decimal point) becomes "," or,
// beside a decimal comma, "."; a missing decimal point becomes ".".
NumberSeparators UsableSeparators(std::string_view thousands, std::string_view decimal);

// The separators of the named locale's LC_NUMERIC in UTF-8, whatever the locale's own
// character set; the name "" stands for the user's environment (LC_ALL, LC_NUMERIC, LANG), as
// setlocale takes it. A locale that is not installed gives the C locale's, through
// UsableSeparators: "," and ".". Does not touch the process's current locale.
NumberSeparators LocaleSeparators(const char *localeName = "");

// The number mask "###,###,###,###,###": digits grouped by three with the given separator
// (any UTF-8 text, also empty), no decimals, no leading zeros, a leading "-" for negative
// values, and an empty text for zero. Exact over the whole 128-bit range.
std::string FormatNumber(Int128 value, std::string_view thousandsSeparator);

// The value with the given number of decimals (0 to 9), rounded to nearest, with the given
// decimal point; "nan" and "inf" for values that have no digits.
std::string FormatFixed(double value, int decimals, std::string_view decimalPoint);

// A percentage with the given number of decimals, as FormatFixed, except that a value below
// 100 never shows as 100 (99.96 with one decimal gives "99.9", not "100.0"): a share that is
// not whole is never shown as whole.
std::string FormatPercent(double percent, int decimals, std::string_view decimalPoint);

// A size in powers of 1024 with one decimal and a unit letter, rounded up as du -h does so that
// no size is understated: "512", "1.0K", "68.4K" (70000 bytes), "8.0E" (2^63 bytes). Sizes
// below 1024 are whole bytes without a letter; the whole part is grouped by three.
std::string FormatBinarySize(Int128 bytes, const NumberSeparators &separators);

// A row gauge's caption: the formatted slack right-aligned in 20 characters, four spaces and
// the percentage with one decimal and the given decimal point, as in
// "              61,072    (46.6 %)". A number wider than 20 characters is shown whole, never
// cut.
std::string FormatRowCaption(Int128 slack, double percent, const NumberSeparators &separators);

// The used gauge's caption: the formatted byte count right-aligned in 20 characters and one
// space. A number wider than 20 characters is shown whole, never cut.
std::string FormatTotalCaption(Int128 bytes, std::string_view thousandsSeparator);

// Counts the characters (code points) of UTF-8 text by their lead bytes; in broken text every
// byte that is not a continuation byte counts as one.
int Utf8Length(std::string_view text);

} // namespace movra
