/*
 * Turns byte counts and percentages into the text shown to people, and finds the separators that
 * this text uses. Separators come from a named locale, are converted to UTF-8 and pass through
 * UsableSeparators, which guarantees that both exist and differ. The formatters take them as
 * arguments and never consult the process's locale. Captions are built from the number formatters
 * and padded by character count. FormatNumber gives an empty text for zero, so a caller that wants
 * a visible "0" has to supply it.
 */
#include "core/numberformat.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace movra {

namespace {

constexpr int CaptionWidth = 20;

// Pads by characters, not bytes: a U+202F separator takes three bytes but one column. "61,072" at
// width 20 gets 14 spaces.
void AppendRightAligned(std::string &out, std::string_view text, int width)
{
    const int length = Utf8Length(text);
    if (length < width)
        out.append(static_cast<size_t>(width - length), ' ');
    out.append(text);
}

bool IsAscii(std::string_view text)
{
    for (const char c : text) {
        // Plain char may be signed, which would make bytes from 0x80 up negative and the test
        // false without the cast.
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// A separator in the locale's own character set, as UTF-8; empty when it cannot be converted.
std::string ToUtf8(const char *text, const char *codeset)
{
    const std::string_view view = text ? text : "";
    // Plain "," and "." return here, with no converter opened.
    if (IsAscii(view) || std::strcmp(codeset, "UTF-8") == 0)
        return std::string(view);
    const iconv_t converter = ::iconv_open("UTF-8", codeset);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string input(view);
    // A separator that needs more than 64 bytes makes iconv fail, and so counts as not
    // convertible.
    std::array<char, 64> output {};
    char *in = input.data();
    size_t inLeft = input.size();
    char *out = output.data();
    size_t outLeft = output.size();
    // iconv moves the pointers and lowers the counts as it goes; the length of the result is
    // therefore what is gone from outLeft.
    const size_t converted = ::iconv(converter, &in, &inLeft, &out, &outLeft);
    ::iconv_close(converter);
    if (converted == static_cast<size_t>(-1) || inLeft != 0)
        return {};
    return std::string(output.data(), output.size() - outLeft);
}

} // namespace

NumberSeparators UsableSeparators(std::string_view thousands, std::string_view decimal)
{
    const std::string_view point = decimal.empty() ? std::string_view(".") : decimal;
    std::string_view group = thousands;
    // The replacement is chosen against the decimal point, so the two can't be equal: an empty
    // group beside "," becomes ".", and "." beside "." becomes ",".
    if (group.empty() || group == point)
        group = point == "," ? "." : ",";
    return NumberSeparators {std::string(group), std::string(point)};
}

NumberSeparators LocaleSeparators(const char *localeName)
{
    // A separate locale object is queried, so other threads' formatting is not disturbed; it must
    // be freed below.
    const locale_t locale =
        ::newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, localeName, static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return UsableSeparators({}, {});
        // The separators are text of the numeric category, in its own character set, which need
        // not be that of LC_CTYPE (LC_CTYPE=C.UTF-8 beside LC_NUMERIC=fr_FR.ISO-8859-15).
#ifdef __GLIBC__
    const char *codeset = ::nl_langinfo_l(_NL_NUMERIC_CODESET, locale);
#else
    const char *codeset = ::nl_langinfo_l(CODESET, locale);
#endif
    // The strings of nl_langinfo_l belong to the locale object, so they are copied out before
    // freelocale.
    const std::string thousands = ToUtf8(::nl_langinfo_l(THOUSEP, locale), codeset);
    const std::string decimal = ToUtf8(::nl_langinfo_l(RADIXCHAR, locale), codeset);
    ::freelocale(locale);
    return UsableSeparators(thousands, decimal);
}

int Utf8Length(std::string_view text)
{
    int length = 0;
    for (const char c : text) {
        // Continuation bytes (10xxxxxx) belong to the character before them.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++length;
    }
    return length;
}

std::string FormatNumber(Int128 value, std::string_view thousandsSeparator)
{
    if (value == 0)
        return {};
    const std::string digits = value.ToString();
    // Skips the "-" of a negative value, so that grouping counts digits alone.
    const size_t sign = value < 0 ? 1 : 0;
    const size_t count = digits.size() - sign;
    std::string out;
    out.reserve(digits.size() + count / 3 * thousandsSeparator.size());
    out.append(digits, 0, sign);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(digits[sign + i]);
        // Digits still to come: in -1234567 a separator follows the "1" (6 left) and the "4" (3
        // left), giving -1,234,567.
        const size_t left = count - 1 - i;
        if (left > 0 && left % 3 == 0)
            out.append(thousandsSeparator);
    }
    return out;
}

std::string FormatFixed(double value, int decimals, std::string_view decimalPoint)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
    // to_chars ignores the C locale, which a Qt program sets from the environment: the decimal
    // point is the one asked for and nothing else. Wide enough for any double in fixed notation.
    std::array<char, 400> buffer {};
    // The largest double has 309 digits before the point; with a sign, the point and 9 decimals
    // that makes 320 characters.
    const auto result = std::to_chars(
        buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    std::string text(buffer.data(), result.ptr);
    // With 0 decimals there is no point to replace.
    if (const size_t point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, decimalPoint);
    return text;
}

std::string FormatPercent(double percent, int decimals, std::string_view decimalPoint)
{
    if (percent < 100 && percent > 0) {
        // The largest value with these decimals that lies below 100: 99.9 for one decimal.
        const double below = 100 - std::pow(10.0, -decimals);
        // Compares the rounded texts, since rounding decides what is shown. With 0 decimals 99.6
        // would read "100", so 100 - 1 = 99 is shown; a true 100 never gets here.
        if (FormatFixed(percent, decimals, ".") == FormatFixed(100, decimals, "."))
            return FormatFixed(below, decimals, decimalPoint);
    }
    return FormatFixed(percent, decimals, decimalPoint);
}

std::string FormatBinarySize(Int128 bytes, const NumberSeparators &separators)
{
    static constexpr std::array<char, 8> units {'K', 'M', 'G', 'T', 'P', 'E', 'Z', 'Y'};
    // The magnitude is what gets rounded up, so negative sizes round away from zero: -1025 gives
    // "-1.1K".
    if (bytes < 0)
        return std::string(1, '-').append(FormatBinarySize(-bytes, separators));
    if (bytes < 1024)
        return bytes == 0 ? "0" : FormatNumber(bytes, separators.Thousands);
    size_t unit = 0;
    Int128 scale = 1024;
    // Stops at the last unit, so larger sizes keep a growing whole part in Y.
    while (unit + 1 < units.size() && bytes / scale >= 1024) {
        scale = scale * 1024;
        ++unit;
    }
    // Tenths of the unit, rounded up; written so that nothing overflows near the 128-bit end.
    const auto tenthsAt = [&bytes](Int128 divisor) {
        // For 70000 at 1024: 68 * 10, plus the remainder 368 as (3680 + 1023) / 1024 = 4, makes
        // 684, shown as 68.4.
        return bytes / divisor * 10 + (bytes % divisor * 10 + divisor - 1) / divisor;
    };
    Int128 tenths = tenthsAt(scale);
    if (tenths >= 10240 && unit + 1 < units.size()) {
        // 1023.95K rounds up to 1024.0K, which is 1.0M.
        scale = scale * 1024;
        ++unit;
        // Taken again from the bytes, not from the rounded tenths: 1048575 gives 10240 at K and 10
        // at M, hence "1.0M".
        tenths = tenthsAt(scale);
    }
    const Int128 whole = tenths / 10;
    // The whole part can reach 1023, so it may need a separator, as in "1,023.5K".
    std::string text = whole == 0 ? "0" : FormatNumber(whole, separators.Thousands);
    text.append(separators.Decimal);
    text.push_back(static_cast<char>('0' + (tenths % 10).SaturatedInt64()));
    text.push_back(units[unit]);
    return text;
}

std::string FormatRowCaption(Int128 slack, double percent, const NumberSeparators &separators)
{
    std::string out;
    AppendRightAligned(out, FormatNumber(slack, separators.Thousands), CaptionWidth);
    out.append("    (");
    // Width 4 fits "46.6" and pads "5.0" by one space; "100.0" makes the caption one character
    // longer.
    AppendRightAligned(out, FormatPercent(percent, 1, separators.Decimal), 4);
    out.append(" %)");
    return out;
}

std::string FormatTotalCaption(Int128 bytes, std::string_view thousandsSeparator)
{
    std::string out;
    // Zero bytes format as an empty text, which leaves 20 spaces and keeps the width.
    AppendRightAligned(out, FormatNumber(bytes, thousandsSeparator), CaptionWidth);
    out.push_back(' ');
    return out;
}

} // namespace movra
