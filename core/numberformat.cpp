#include "numberformat.h"

#include <array>
#include <charconv>

namespace movra {

namespace {

constexpr int CaptionWidth = 20;

void AppendRightAligned(std::string &out, std::string_view text, int width)
{
    const int length = Utf8Length(text);
    if (length < width)
        out.append(static_cast<size_t>(width - length), ' ');
    out.append(text);
}

} // namespace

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

std::string FormatNumber(int64_t value, std::string_view thousandsSeparator)
{
    if (value == 0)
        return {};
    // The magnitude of the most negative value does not fit in int64_t; it does in uint64_t.
    uint64_t magnitude =
        value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::array<char, 20> digits {};
    int count = 0;
    while (magnitude != 0) {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    std::string out;
    out.reserve(static_cast<size_t>(count) + 1
        + static_cast<size_t>(count / 3) * thousandsSeparator.size());
    if (value < 0)
        out.push_back('-');
    for (int i = count - 1; i >= 0; --i) {
        out.push_back(digits[i]);
        if (i > 0 && i % 3 == 0)
            out.append(thousandsSeparator);
    }
    return out;
}

std::string FormatRowCaption(int64_t slack, double percent, std::string_view thousandsSeparator)
{
    std::string out;
    AppendRightAligned(out, FormatNumber(slack, thousandsSeparator), CaptionWidth);
    out.append("    (");
    // to_chars ignores the C locale, which a Qt program sets from the environment; the caption
    // keeps its "." whatever the user's locale.
    // Wide enough for any double in fixed notation.
    std::array<char, 400> buffer {};
    const auto result = std::to_chars(
        buffer.data(), buffer.data() + buffer.size(), percent, std::chars_format::fixed, 1);
    AppendRightAligned(
        out, std::string_view(buffer.data(), static_cast<size_t>(result.ptr - buffer.data())), 4);
    out.append(" %)");
    return out;
}

std::string FormatTotalCaption(int64_t bytes, std::string_view thousandsSeparator)
{
    std::string out;
    AppendRightAligned(out, FormatNumber(bytes, thousandsSeparator), CaptionWidth);
    out.push_back(' ');
    return out;
}

} // namespace movra
