#include "core/textescape.h"

#include <locale.h>
#include <wchar.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace movra {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

bool IsPlain(char c)
{
    return c >= 0x20 && c < 0x7F && c != '\\';
}

void AppendHexByte(std::string &out, unsigned char byte)
{
    out.append("\\x");
    out.push_back(HexDigits[byte >> 4]);
    out.push_back(HexDigits[byte & 0xF]);
}

// Length of the well-formed UTF-8 sequence at the start of text, or 0 if there is none:
// no overlong forms, no surrogates, nothing above U+10FFFF.
size_t SequenceLength(std::string_view text)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2))
            return 0;
        if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) >= 0xA0))
            return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return 0;
        if ((lead == 0xF0 && byte(1) < 0x90) || (lead == 0xF4 && byte(1) >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

// Code points that end or break a line, control a terminal or change how the text around them
// reads, although they are not ASCII: the C1 controls U+0080 to U+009F (U+0085 is the next-line
// character), the line and paragraph separators U+2028 and U+2029, and the invisible and
// bidirectional format characters (zero-width space and joiners U+200B to U+200D, the marks
// U+200E, U+200F and U+061C, the embeddings and overrides U+202A to U+202E, the isolates U+2066
// to U+2069 and the byte order mark U+FEFF), with which "photos" plus a zero-width space reads as
// "photos" and an override turns "gpj.exe" into "exe.jpg". Their escape is "\\uXXXX" rather
// than bytes, so that it never reads like the escape of a byte of broken UTF-8.
bool IsUnicodeControl(unsigned codePoint)
{
    return (codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == 0x061C
        || (codePoint >= 0x200B && codePoint <= 0x200F) || codePoint == 0x2028
        || codePoint == 0x2029 || (codePoint >= 0x202A && codePoint <= 0x202E)
        || (codePoint >= 0x2066 && codePoint <= 0x2069) || codePoint == 0xFEFF;
}

// The code point of a well-formed sequence of two or three bytes.
unsigned CodePoint(std::string_view sequence)
{
    const auto byte = [&](size_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>(sequence[i]));
    };
    if (sequence.size() == 2)
        return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
}

void AppendCodePointEscape(std::string &out, unsigned codePoint)
{
    out.append("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(HexDigits[(codePoint >> shift) & 0xF]);
}

} // namespace

// Sixteen bytes at a time with SSE2.
size_t PlainRunEnd(std::string_view text, size_t from)
{
    size_t at = from;
#if defined(__SSE2__)
    for (; at + 16 <= text.size(); at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + at));
        // Bytes from 0x80 on compare as negative, below the space.
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
                                              _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F))),
            _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
        if (const int mask = _mm_movemask_epi8(stop); mask != 0)
            return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
#endif
    while (at < text.size() && IsPlain(text[at]))
        ++at;
    return at;
}

std::string EscapeName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    AppendEscapedName(out, name);
    return out;
}

std::string Quoted(std::string_view name)
{
    std::string quoted(1, '\'');
    AppendEscapedName(quoted, name);
    quoted.push_back('\'');
    return quoted;
}

void AppendEscapedName(std::string &out, std::string_view name)
{
    for (size_t i = 0; i < name.size();) {
        // Printable ASCII, the bulk of most names, goes over a run at a time.
        const size_t plain = PlainRunEnd(name, i);
        if (plain > i) {
            out.append(name, i, plain - i);
            i = plain;
            continue;
        }
        const auto c = static_cast<unsigned char>(name[i]);
        const size_t length = SequenceLength(name.substr(i));
        if (length == 0) {
            AppendHexByte(out, c);
            ++i;
            continue;
        }
        if (length == 1) {
            if (c == '\\')
                out.append("\\\\");
            else if (c == '\n')
                out.append("\\n");
            else if (c == '\t')
                out.append("\\t");
            else if (c == '\r')
                out.append("\\r");
            else if (c < 0x20 || c == 0x7F)
                AppendHexByte(out, c);
            else
                out.push_back(static_cast<char>(c));
        } else if (length <= 3 && IsUnicodeControl(CodePoint(name.substr(i, length)))) {
            AppendCodePointEscape(out, CodePoint(name.substr(i, length)));
        } else {
            out.append(name.substr(i, length));
        }
        i += length;
    }
}

int DisplayWidth(std::string_view text)
{
    // The widths come from the C library's tables of UTF-8, whatever the user's locale.
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    const locale_t previous = utf8 ? ::uselocale(utf8) : locale_t(nullptr);
    int width = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = SequenceLength(text.substr(i));
        if (length <= 1 || !utf8) {
            ++width;
            i += std::max<size_t>(length, 1);
            continue;
        }
        const auto byte = [&](size_t at) {
            return static_cast<wchar_t>(static_cast<unsigned char>(text[i + at]));
        };
        const wchar_t codePoint = length == 2 ? (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F)
            : length == 3 ? (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F)
                          : (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6
                | (byte(3) & 0x3F);
        // Characters the tables do not know (unassigned, private use) take one column.
        const int columns = ::wcwidth(codePoint);
        width += columns < 0 ? 1 : columns;
        i += length;
    }
    if (previous)
        ::uselocale(previous);
    return width;
}

std::string JsonString(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (size_t i = 0; i < text.size();) {
        size_t plain = i;
        while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7F
            && text[plain] != '"' && text[plain] != '\\')
            ++plain;
        if (plain > i) {
            out.append(text, i, plain - i);
            i = plain;
            continue;
        }
        const char ch = text[i];
        const auto c = static_cast<unsigned char>(ch);
        // Broken UTF-8 passes byte by byte; the caller promised there is none.
        const size_t length = c < 0x80 ? 1 : std::max<size_t>(SequenceLength(text.substr(i)), 1);
        const std::string_view sequence = text.substr(i, length);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c < 0x20 || c == 0x7F) {
            AppendCodePointEscape(out, c);
        } else if (length == 2 || length == 3) {
            const unsigned codePoint = CodePoint(sequence);
            if (IsUnicodeControl(codePoint))
                AppendCodePointEscape(out, codePoint);
            else
                out.append(sequence);
        } else {
            out.append(sequence);
        }
        i += length;
    }
    out.push_back('"');
    return out;
}

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted.push_back('"');
        quoted.push_back(c);
    }
    return quoted.append("\"");
}

std::string CsvNameField(std::string_view text)
{
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
        return CsvField(std::string(1, '\'').append(text));
    return CsvField(text);
}

} // namespace movra
