#include "scan/jsonwriter.h"

#include "core/textescape.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace movra {

namespace {

// Whether any byte of the text is a control character, DEL or beyond ASCII, a quote or a
// backslash: beyond the run that EscapeName keeps, or a quote.
bool NeedsEscape(std::string_view text)
{
    return PlainRunEnd(text) != text.size() || text.find('"') != std::string_view::npos;
}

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

void AppendJsonName(std::string &out, std::string_view name)
{
    if (!AppendPlain(out, name))
        out.append(JsonString(EscapeName(name)));
}

void JsonWriter::Separate()
{
    if (m_spill && m_out.size() >= SpillBytes) {
        m_spill(m_out);
        m_out.clear();
    }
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
    if (values.empty())
        return *this;
    Separate();
    if (m_spill) {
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
    m_needsComma = false;
    return *this;
}

JsonWriter &JsonWriter::Number(int64_t value)
{
    Separate();
    std::array<char, 24> digits {};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    m_out.append(digits.data(), result.ptr);
    return *this;
}

JsonWriter &JsonWriter::Number(Int128 value)
{
    // Most values fit 64 bits, whose digits need neither 128-bit division nor a string.
    if (value.FitsInt64())
        return Number(value.SaturatedInt64());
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
