/*
 * Makes arbitrary bytes printable and quotes text for JSON. EscapeName walks a name one UTF-8
 * sequence at a time, with SequenceLength deciding what is well formed, and its valid output can
 * then go to JsonString, which looks at single bytes and does not check the encoding itself.
 */
#include "textescape.h"

namespace movra {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";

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
    // The text must not be empty, as the lead byte is read without a check. The continuation test
    // checks the length first, so a sequence cut off at the end counts as malformed.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    // Leads 0xC0 and 0xC1 are left out because they could only encode values below 0x80, which is
    // overlong.
    if (lead >= 0xC2 && lead <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2))
            return 0;
        // After 0xE0 a second byte below 0xA0 would be overlong, and after 0xED one from 0xA0 up
        // would give a surrogate.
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

} // namespace

std::string EscapeName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        const size_t length = SequenceLength(name.substr(i));
        // Only one byte is consumed, so decoding resumes at the next: 0xC3 followed by "a" becomes
        // "\xc3a".
        if (length == 0) {
            AppendHexByte(out, c);
            ++i;
            continue;
        }
        if (length == 1) {
            // Doubling the backslash keeps a name that literally contains "\n" distinct from one
            // with a real newline.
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
        } else {
            out.append(name.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string JsonString(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c < 0x20) {
            out.append("\\u00");
            out.push_back(HexDigits[c >> 4]);
            out.push_back(HexDigits[c & 0xF]);
        } else {
            out.push_back(ch);
        }
    }
    out.push_back('"');
    return out;
}

} // namespace movra
