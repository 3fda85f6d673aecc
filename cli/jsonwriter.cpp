/*
 * Writes JSON piece by piece into one string, which is handed to a spill function, if there is
 * one, whenever it has grown large. Values and keys call Separate first, which puts in the comma,
 * space or line break that the position calls for, guided by the current depth and by whether
 * something precedes at that level. Text takes a fast path when a scan of its bytes finds nothing
 * to escape. Begin and End calls must pair up, and in an object each value must follow its Key, as
 * nothing here checks it.
 */
#include "cli/jsonwriter.h"

#include "core/textescape.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace movra {

namespace {

// Whether any byte of the text is a control character, DEL or beyond ASCII, a quote or a
// backslash: sixteen bytes at a time with SSE2, eight at a time otherwise.
#if defined(__SSE2__)
bool SixteenNeedEscape(const char *bytes)
{
    // The unaligned load allows any address, but all sixteen bytes must be readable.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
    // Bytes from 0x80 on compare as negative, below the space.
    const __m128i control = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    const __m128i del = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F));
    const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    // The mask has one bit per byte, so any bit set means that at least one byte matched a test.
    return _mm_movemask_epi8(
               _mm_or_si128(_mm_or_si128(control, del), _mm_or_si128(quote, backslash)))
        != 0;
}

bool NeedsEscape(std::string_view text)
{
    // Loading sixteen bytes straight from a shorter text would read past its end, hence the copy.
    if (text.size() < 16) {
        // Padded with a letter, which needs no escape.
        std::array<char, 16> padded;
        padded.fill('a');
        text.copy(padded.data(), text.size());
        return SixteenNeedEscape(padded.data());
    }
    // With 20 bytes, the loop tests bytes 0 to 15 and the final load bytes 4 to 19.
    size_t at = 0;
    for (; at + 16 <= text.size(); at += 16) {
        if (SixteenNeedEscape(text.data() + at))
            return true;
    }
    // The last bytes, in sixteen that overlap those before.
    return at < text.size() && SixteenNeedEscape(text.data() + text.size() - 16);
}
#else
bool EightNeedEscape(uint64_t word)
{
    // Each test keeps to its byte: no sum carries into the next one.
    constexpr uint64_t Ones = 0x0101010101010101ULL;
    constexpr uint64_t Low7 = Ones * 0x7F;
    constexpr uint64_t High = Ones * 0x80;
    const uint64_t low = word & Low7;
    // Adding 0x60 to the low seven bits sets the top bit from 0x20 on: 0x1F gives 0x7F and is
    // reported, 0x20 gives 0x80 and is not. The largest sum is 0xDF, so nothing carries. Masking
    // with ~word leaves bytes from 0x80 on to the next test.
    const uint64_t control = ~(low + Ones * (0x80 - 0x20)) & ~word & High;
    // DEL is the one seven-bit value that reaches 0x80 when 1 is added; bytes beyond ASCII already
    // have the top bit set.
    const uint64_t beyond = (word | (low + Ones)) & High;
    // Leaves 0x80 in each byte of x that is zero and 0 in the others: adding 0x7F sets the top bit
    // if any low bit was set, and or-ing x covers the top bit itself. The XOR below turns the
    // wanted character into such a zero byte.
    const auto zeroByte = [](uint64_t x) { return ~(((x & Low7) + Low7) | x | Low7); };
    const uint64_t quote = zeroByte(word ^ (Ones * '"'));
    const uint64_t backslash = zeroByte(word ^ (Ones * '\\'));
    return (control | beyond | quote | backslash) != 0;
}

bool NeedsEscape(std::string_view text)
{
    size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        uint64_t word = 0;
        // memcpy reads from any alignment. Byte order does not matter, as the answer is only
        // whether some byte matched.
        std::memcpy(&word, text.data() + at, 8);
        if (EightNeedEscape(word))
            return true;
    }
    for (; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\')
            return true;
    }
    return false;
}
#endif

// Appends the text as a string literal when none of it needs escaping, for EscapeName and
// JsonString alike: printable ASCII but the quote and the backslash, the bulk of names and
// paths. False, with nothing appended, otherwise.
bool AppendPlain(std::string &out, std::string_view text)
{
    if (NeedsEscape(text))
        return false;
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return true;
}

} // namespace

// A name that is not plain goes through EscapeName first and JsonString second, so the escapes
// that the first puts in are themselves valid inside the literal.
void AppendJsonName(std::string &out, std::string_view name)
{
    if (!AppendPlain(out, name))
        out.append(JsonString(EscapeName(name)));
}

void JsonWriter::Separate()
{
    // Spilling comes before the separator, between two pieces, so the buffer can pass SpillBytes
    // by the length of the last piece.
    if (m_spill && m_out.size() >= SpillBytes) {
        m_spill(m_out);
        m_out.clear();
    }
    // Directly inside an array of lines each element starts a line; deeper levels stay on it.
    // Numbers 1 and 2 come out as "[", "1,", "2" and "]" on four lines. A depth of 0 stands for no
    // such array.
    if (m_depth == m_linesDepth && m_depth > 0) {
        if (m_needsComma)
            m_out.push_back(',');
        m_out.push_back('\n');
    } else if (m_needsComma) {
        m_out.push_back(',');
        m_out.push_back(' ');
    }
    m_needsComma = true;
}

JsonWriter &JsonWriter::BeginObject()
{
    Separate();
    m_out.push_back('{');
    ++m_depth;
    m_needsComma = false;
    return *this;
}

JsonWriter &JsonWriter::EndObject()
{
    // No Separate here, so the last member gets no trailing comma. The flag set below gives the
    // comma to whatever follows the object.
    m_out.push_back('}');
    --m_depth;
    m_needsComma = true;
    return *this;
}

JsonWriter &JsonWriter::BeginArray()
{
    Separate();
    m_out.push_back('[');
    ++m_depth;
    m_needsComma = false;
    return *this;
}

JsonWriter &JsonWriter::BeginArrayOfLines()
{
    BeginArray();
    // Only one depth is remembered, so an array of lines must not be opened inside another.
    m_linesDepth = m_depth;
    return *this;
}

JsonWriter &JsonWriter::EndArray()
{
    if (m_depth == m_linesDepth) {
        m_out.push_back('\n');
        m_linesDepth = 0;
    }
    m_out.push_back(']');
    --m_depth;
    m_needsComma = true;
    return *this;
}

JsonWriter &JsonWriter::Elements(std::string &values)
{
    // Returning before Separate avoids a comma with no element after it.
    if (values.empty())
        return *this;
    Separate();
    if (m_spill) {
        // What is buffered goes out first to keep the order; the values then follow without being
        // copied into the buffer. They must bring the separators between their own elements.
        if (!m_out.empty()) {
            m_spill(m_out);
            m_out.clear();
        }
        m_spill(values);
    } else {
        m_out.append(values);
    }
    return *this;
}

JsonWriter &JsonWriter::Key(std::string_view name)
{
    Separate();
    if (!AppendPlain(m_out, name))
        m_out.append(JsonString(name));
    m_out.push_back(':');
    m_out.push_back(' ');
    // The value's own Separate call then adds nothing between the colon and the value.
    m_needsComma = false;
    return *this;
}

JsonWriter &JsonWriter::Number(int64_t value)
{
    Separate();
    // The longest int64_t, the minimum with its sign, takes 20 characters.
    std::array<char, 24> digits {};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    m_out.append(digits.data(), result.ptr);
    return *this;
}

JsonWriter &JsonWriter::Number(Int128 value)
{
    Separate();
    m_out.append(value.ToString());
    return *this;
}

JsonWriter &JsonWriter::Number(std::optional<Int128> value)
{
    return value ? Number(*value) : Null();
}

JsonWriter &JsonWriter::Real(std::optional<double> value)
{
    if (!value)
        return Null();
    Separate();
    std::array<char, 64> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *value);
    const std::string_view text(buffer.data(), static_cast<size_t>(result.ptr - buffer.data()));
    m_out.append(text);
    // Keeps a whole number recognisable as a real: 12 is written as 12.0, while 0.5 and 1e+20 stay
    // as they are.
    if (text.find_first_of(".e") == std::string_view::npos)
        m_out.append(".0");
    return *this;
}

JsonWriter &JsonWriter::Bool(bool value)
{
    Separate();
    m_out.append(value ? "true" : "false");
    return *this;
}

JsonWriter &JsonWriter::Null()
{
    Separate();
    m_out.append("null");
    return *this;
}

// Escapes for JSON only, so the parsed string equals the text; Name applies EscapeName as well.
JsonWriter &JsonWriter::String(std::string_view text)
{
    Separate();
    if (!AppendPlain(m_out, text))
        m_out.append(JsonString(text));
    return *this;
}

JsonWriter &JsonWriter::Name(std::string_view name)
{
    Separate();
    AppendJsonName(m_out, name);
    return *this;
}

JsonWriter &JsonWriter::Name(const std::string *name)
{
    return name ? Name(*name) : Null();
}

} // namespace movra
