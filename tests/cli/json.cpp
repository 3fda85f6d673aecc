/*
 * A recursive descent parser for JSON, with the lookups and the text form that tests use on its
 * result. ParseJson runs a Reader over the text; Value calls itself for members and items and
 * hands leaves to String and Number. These share one cursor that moves forward over a view of the
 * caller's text. An error is thrown by Fail with the cursor's offset, and ParseJson turns it into
 * an empty result and a message. The lookups throw as well, but to their own caller.
 */
#include "tests/cli/json.h"

#include <charconv>
#include <stdexcept>

namespace movra::testing {

namespace {

// Good for one document, as the cursor is not reset. The text must outlive the reader, which holds
// just a view of it; the values it returns own their strings.
class Reader
{
public:
    explicit Reader(std::string_view text)
        : text_(text)
    { }

    // Space may follow the value but nothing else may: "1 2" fails at offset 2, where the second
    // number begins.
    JsonValue Document()
    {
        JsonValue value = Value(0);
        SkipSpace();
        if (at_ != text_.size())
            Fail("text after the document");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string &what) const
    {
        throw std::runtime_error(what + " at offset " + std::to_string(at_));
    }

    // These four are the whole of JSON's white space. isspace would also let form feed and
    // vertical tab through.
    void SkipSpace()
    {
        while (at_ < text_.size()
            && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n'
                || text_[at_] == '\r'))
            ++at_;
    }

    // The cursor moves on a full match alone, so callers can try one word after another. Near the
    // end substr gives a shorter piece, which compares unequal; it would throw for a start past
    // the end, but the cursor does not get there.
    bool Take(std::string_view word)
    {
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    JsonValue Value(int depth)
    {
        // Depth is the number of lists and objects around the value. 64 is still read and 65 is
        // refused, so deeply nested input gives an error instead of using up the stack.
        if (depth > 64)
            Fail("nesting too deep");
        SkipSpace();
        if (at_ >= text_.size())
            Fail("missing value");
        JsonValue value;
        const char c = text_[at_];
        if (c == '{') {
            value.Type = JsonValue::Kind::Object;
            ++at_;
            SkipSpace();
            // The empty object is settled before the loop, which demands a key on every pass. That
            // is also why {"a":1,} is refused: after the comma the loop finds a brace and not a
            // quote.
            if (Take("}"))
                return value;
            do {
                SkipSpace();
                if (at_ >= text_.size() || text_[at_] != '"')
                    Fail("object key expected");
                std::string key = String();
                SkipSpace();
                if (!Take(":"))
                    Fail("':' expected");
                // A repeated key is appended like any other; Has and operator[] then find the
                // first.
                value.Members.emplace_back(std::move(key), Value(depth + 1));
                SkipSpace();
            } while (Take(","));
            if (!Take("}"))
                Fail("'}' expected");
        } else if (c == '[') {
            value.Type = JsonValue::Kind::Array;
            ++at_;
            SkipSpace();
            if (Take("]"))
                return value;
            do {
                value.Items.push_back(Value(depth + 1));
                SkipSpace();
            } while (Take(","));
            if (!Take("]"))
                Fail("']' expected");
        } else if (c == '"') {
            value.Type = JsonValue::Kind::String;
            value.Text = String();
        } else if (Take("true")) {
            value.Type = JsonValue::Kind::Bool;
            value.Boolean = true;
        } else if (Take("false")) {
            value.Type = JsonValue::Kind::Bool;
        } else if (Take("null")) {
            value.Type = JsonValue::Kind::Null;
        } else {
            // Whatever matched nothing above is tried as a number, so a broken word such as "tru"
            // is reported from there as a bad value.
            value.Type = JsonValue::Kind::Number;
            value.Text = Number();
        }
        return value;
    }

    // Checks the grammar and returns the text unconverted, so large numbers lose no digits and 1
    // stays distinct from 1.0.
    std::string Number()
    {
        const size_t start = at_;
        const auto digits = [this] {
            const size_t first = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
                ++at_;
            return at_ - first;
        };
        Take("-");
        // A leading 0 must stand alone: 01 is refused, while 0.5 goes on to the fraction.
        if (Take("0")) {
            if (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
                Fail("leading zero");
        } else if (digits() == 0) {
            Fail("bad value");
        }
        if (Take(".") && digits() == 0)
            Fail("digits expected after '.'");
        if (Take("e") || Take("E")) {
            if (!Take("+"))
                Take("-");
            if (digits() == 0)
                Fail("digits expected in exponent");
        }
        return std::string(text_.substr(start, at_ - start));
    }

    unsigned Hex4()
    {
        if (at_ + 4 > text_.size())
            Fail("short \\u escape");
        unsigned value = 0;
        const auto [end, error] =
            std::from_chars(text_.data() + at_, text_.data() + at_ + 4, value, 16);
        // from_chars stops at the first character that is no hex digit without calling it an
        // error: for "12G4" it gives 0x12 and ends after two. Comparing the end demands all four
        // digits.
        if (error != std::errc {} || end != text_.data() + at_ + 4)
            Fail("bad \\u escape");
        at_ += 4;
        return value;
    }

    // Expects a code of at most 0x10FFFF that is no surrogate, which String ensures. For example
    // 0xE9 takes two bytes: 0xC0 | 3 is C3 and 0x80 | 0x29 is A9.
    static void AppendUtf8(std::string &out, unsigned code)
    {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

    // Checks one raw UTF-8 character and copies it.
    void RawCharacter(std::string &out)
    {
        const auto byte = [this](size_t i) { return static_cast<unsigned char>(text_[i]); };
        const unsigned char lead = byte(at_);
        size_t length = 0;
        unsigned code = 0;
        // C0 and C1 could start only overlong forms and F5 upwards would pass 0x10FFFF, so those
        // leads fall through to the failure, as do stray continuation bytes from 80 to BF.
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            Fail("invalid UTF-8");
        }
        if (at_ + length > text_.size())
            Fail("truncated UTF-8");
        for (size_t i = 1; i < length; ++i) {
            if ((byte(at_ + i) & 0xC0) != 0x80)
                Fail("invalid UTF-8");
            code = (code << 6) | (byte(at_ + i) & 0x3F);
        }
        // The smallest code that needs each length, indexed by length. The bytes E0 80 AF decode
        // to 0x2F, below the 0x800 of three bytes, and are refused as overlong. The cursor has not
        // moved yet, so the offset reported is that of the lead byte.
        const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            Fail("invalid UTF-8");
        out.append(text_.substr(at_, length));
        at_ += length;
    }

    std::string String()
    {
        // The callers have seen the opening quote at the cursor; this steps over it without a
        // check.
        ++at_;
        std::string out;
        while (true) {
            if (at_ >= text_.size())
                Fail("unterminated string");
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                ++at_;
                return out;
            }
            if (c < 0x20)
                Fail("raw control character in string");
            if (c != '\\') {
                RawCharacter(out);
                continue;
            }
            if (++at_ >= text_.size())
                Fail("unterminated escape");
            // The cursor is now past the escape letter, which is where Hex4 expects its first
            // digit.
            const char escape = text_[at_++];
            switch (escape) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case '/':
                out.push_back('/');
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                unsigned code = Hex4();
                if (code >= 0xDC00 && code <= 0xDFFF)
                    Fail("lone low surrogate");
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (!Take("\\u"))
                        Fail("lone high surrogate");
                    const unsigned low = Hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        Fail("bad surrogate pair");
                    // Each half carries ten bits. D83D and DE00 give 0x10000 + (0x3D << 10) +
                    // 0x200 = 0x1F600, and the highest pair gives 0x10FFFF.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                Fail("bad escape");
            }
        }
    }

    std::string_view text_;
    // Offset in bytes of the next unread character; it stays at or below the size of the text.
    size_t at_ = 0;
};

} // namespace

bool JsonValue::IsInteger() const
{
    // Goes by the spelling, so 1.0 and 1e3 are no integers here although their values are whole.
    return Type == Kind::Number && Text.find_first_of(".eE") == std::string::npos;
}

int64_t JsonValue::Integer() const
{
    int64_t value = 0;
    const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    // All three checks count: a string value may hold digits too, 1.5 would be read as 1 with the
    // rest left over, and a number beyond 64 bits comes back as an error code.
    if (!IsInteger() || error != std::errc {} || end != Text.data() + Text.size())
        throw std::runtime_error("not a 64-bit integer: " + Text);
    return value;
}

double JsonValue::Real() const
{
    if (Type != Kind::Number)
        throw std::runtime_error("not a number");
    double value = 0;
    // from_chars takes a point as the decimal sign whatever the locale.
    std::from_chars(Text.data(), Text.data() + Text.size(), value);
    return value;
}

bool JsonValue::Has(std::string_view key) const
{
    for (const auto &member : Members) {
        if (member.first == key)
            return true;
    }
    return false;
}

// The result refers into this value and is valid as long as it is. A value that is no object has
// no members, so each key is missing from it.
const JsonValue &JsonValue::operator[](std::string_view key) const
{
    for (const auto &member : Members) {
        if (member.first == key)
            return member.second;
    }
    throw std::runtime_error("no member '" + std::string(key) + "'");
}

const JsonValue &JsonValue::operator[](size_t index) const
{
    if (index >= Items.size())
        throw std::runtime_error("no item " + std::to_string(index));
    return Items[index];
}

std::optional<JsonValue> ParseJson(std::string_view text, std::string *error)
{
    try {
        return Reader(text).Document();
    } catch (const std::runtime_error &failure) {
        // Set on failure alone; after a success the caller's string keeps what it held.
        if (error)
            *error = failure.what();
        return std::nullopt;
    }
}

// Made for comparing, not for parsing again: strings are not escaped and each element is followed
// by a comma. With "own" skipped, {"files":2,"own":true} gives {files:2,}. Numbers compare as
// written, so 1 and 1.0 differ.
std::string Canonical(const JsonValue &value, const std::set<std::string> &skip)
{
    switch (value.Type) {
    case JsonValue::Kind::Null:
        return "null";
    case JsonValue::Kind::Bool:
        return value.Boolean ? "true" : "false";
    case JsonValue::Kind::Number:
        return value.Text;
    case JsonValue::Kind::String:
        return "\"" + value.Text + "\"";
    case JsonValue::Kind::Array: {
        std::string out = "[";
        for (const JsonValue &item : value.Items)
            out += Canonical(item, skip) + ",";
        return out + "]";
    }
    case JsonValue::Kind::Object: {
        std::string out = "{";
        for (const auto &[key, member] : value.Members) {
            if (!skip.count(key))
                out += key + ":" + Canonical(member, skip) + ",";
        }
        return out + "}";
    }
    }
    return {};
}

} // namespace movra::testing
