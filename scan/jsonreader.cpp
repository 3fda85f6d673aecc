/*
 * Pulls JSON values one at a time from a file descriptor, checking the grammar as it goes and
 * holding one buffer of input. A caller may ask Peek for the kind of the next value; the reading
 * methods peek again themselves and fail on a mismatch. Bytes are seen through Look, which refills
 * a spent buffer, and consumed by Advance, which also moves the place that faults report. A
 * container is walked by a Begin call, then NextMember or NextItem until it gives false, with the
 * value read or skipped between calls. Enter pushes a flag on m_first for each open container and
 * Next pops it.
 */
#include "scan/jsonreader.h"

#include "core/translate.h"

#include <unistd.h>

#include <cerrno>

namespace movra {

namespace {

constexpr size_t BufferSize = 1 << 16;
// Bounds number text even in Skip, which reads numbers through Number and drops the result.
constexpr size_t MaxNumberLength = 64;

} // namespace

// The code is not checked here: ReadString rejects lone surrogates and joins pairs before calling.
void AppendUtf8(std::string &out, unsigned code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        // 0xE9 shifted right by 6 is 3, giving 0xC3; its low six bits, 0x29, give 0xA9.
        out.push_back(static_cast<char>(0xC0 | code >> 6));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | code >> 12));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | code >> 18));
        out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::string TextPlace::ToString() const
{
    return Fill(Tr("line %1, column %2"), {std::to_string(Line), std::to_string(Column)});
}

JsonStreamReader::JsonStreamReader(int fd, uint64_t limit, size_t maxDepth)
    : m_fd(fd)
    , m_limit(limit)
    , m_maxDepth(maxDepth)
    , m_buffer(BufferSize)
{ }

// Overwrites the buffer from its start, so it may run only when m_at has reached m_end, as Look
// ensures.
bool JsonStreamReader::Fill()
{
    for (;;) {
        const ssize_t n = ::read(m_fd, m_buffer.data(), m_buffer.size());
        // A signal can interrupt the read before any byte arrives; that is no fault, and the read
        // is repeated.
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw JsonReadError {errno};
        }
        if (n == 0)
            return false;
        // Counts bytes read, not bytes parsed: a document of exactly m_limit bytes passes, while a
        // longer one throws when the piece that crosses the limit arrives, before any of that
        // piece is parsed.
        if (m_read + static_cast<uint64_t>(n) > m_limit)
            throw JsonTooLarge {m_limit};
        m_read += static_cast<uint64_t>(n);
        m_at = 0;
        m_end = static_cast<size_t>(n);
        return true;
    }
}

// The place is that of the next unread byte, so a check made before Advance points at the
// offending byte, and one made after a whole escape points just behind it.
void JsonStreamReader::Fail(std::string what) const
{
    // what is English, the key of its translation (a text built with Fill is taken as it is).
    throw JsonDamage {m_place, Tr(what.c_str())};
}

void JsonStreamReader::SkipSpace()
{
    for (int c = Look(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = Look())
        Advance();
}

void JsonStreamReader::Expect(char c, const char *what)
{
    SkipSpace();
    // Look gives 0 to 255 or -1, hence the cast; the end of the document matches no character and
    // fails with the same message.
    if (Look() != static_cast<unsigned char>(c))
        Fail(what);
    Advance();
}

// Consumes only white space, so it can be repeated. The first byte alone decides: "tru" counts as
// Bool here and fails later in Bool.
JsonStreamReader::Kind JsonStreamReader::Peek()
{
    SkipSpace();
    switch (Look()) {
    // Fail never returns, so this case does not run on into the next.
    case -1:
        Fail(N_("the document ends where a value should be"));
    case '{':
        return Kind::Object;
    case '[':
        return Kind::Array;
    case '"':
        return Kind::String;
    case 't':
    case 'f':
        return Kind::Bool;
    case 'n':
        return Kind::Null;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        return Kind::Number;
    default:
        Fail(N_("a value was expected"));
    }
}

void JsonStreamReader::Enter()
{
    // Tested before Advance, so that the fault points at the bracket. With a depth of 64, the 65th
    // open container fails.
    if (m_first.size() >= m_maxDepth)
        Fail(N_("values nested too deep"));
    Advance();
    m_first.push_back(true);
}

void JsonStreamReader::BeginObject()
{
    if (Peek() != Kind::Object)
        Fail(N_("an object was expected"));
    Enter();
}

bool JsonStreamReader::NextMember(std::string &key, size_t keyLimit)
{
    // ReadString appends and measures the limit against what the string already holds, so an
    // earlier name must go first.
    key.clear();
    return Next(true, &key, keyLimit);
}

// Needs an open container, as it reads the top of m_first. For an item it stops before the value;
// for a member it also consumes the name and the colon.
bool JsonStreamReader::Next(bool object, std::string *key, size_t keyLimit)
{
    SkipSpace();
    // The closing bracket is looked for only before a comma. In "[1,]" the comma is consumed and
    // true returned, so the caller's next Peek fails at the bracket.
    if (Look() == (object ? '}' : ']')) {
        Advance();
        // Uncovers the flag of the enclosing container, which was cleared before this one was
        // entered, so a comma is expected there next.
        m_first.pop_back();
        return false;
    }
    if (Look() < 0)
        Fail(object ? N_("the document ends inside an object")
                    : N_("the document ends inside a list"));
    // The first entry takes no comma and every later one must have it; a value the caller left
    // unread fails here too.
    if (!m_first.back()) {
        if (Look() != ',')
            Fail(object ? N_("',' or '}' was expected") : N_("',' or ']' was expected"));
        Advance();
    }
    m_first.back() = false;
    if (!object)
        return true;
    SkipSpace();
    if (Look() != '"')
        Fail(N_("a member's name in quotes was expected"));
    ReadString(key, keyLimit);
    Expect(':', N_("':' was expected after a member's name"));
    return true;
}

void JsonStreamReader::BeginArray()
{
    if (Peek() != Kind::Array)
        Fail(N_("a list was expected"));
    Enter();
}

bool JsonStreamReader::NextItem()
{
    return Next(false, nullptr, 0);
}

std::string JsonStreamReader::String(size_t limit)
{
    if (Peek() != Kind::String)
        Fail(N_("a string was expected"));
    std::string out;
    ReadString(&out, limit);
    return out;
}

// Follows the grammar byte by byte and returns the text unconverted, so no precision is lost. It
// stops at the first byte that cannot continue the number: "12x" gives "12", and the x is left for
// the next call to reject.
std::string JsonStreamReader::Number()
{
    if (Peek() != Kind::Number)
        Fail(N_("a number was expected"));
    std::string text;
    // The limit is tested before each character is added. The free Fill needs its namespace
    // because the member Fill hides it.
    const auto take = [&](int c) {
        if (text.size() >= MaxNumberLength)
            Fail(movra::Fill(
                Tr("a number longer than %1 characters"), {std::to_string(MaxNumberLength)}));
        text.push_back(static_cast<char>(c));
        Advance();
    };
    const auto digits = [&] {
        size_t count = 0;
        for (int c = Look(); c >= '0' && c <= '9'; c = Look(), ++count)
            take(c);
        return count;
    };
    if (Look() == '-')
        take('-');
    // A leading zero stands alone: "012" gives "0" and leaves "12", where the following Next or
    // End fails.
    if (Look() == '0') {
        take('0');
    } else if (digits() == 0) {
        Fail(N_("a digit was expected"));
    }
    if (Look() == '.') {
        take('.');
        if (digits() == 0)
            Fail(N_("a digit was expected after the decimal point"));
    }
    if (Look() == 'e' || Look() == 'E') {
        take(Look());
        if (Look() == '+' || Look() == '-')
            take(Look());
        if (digits() == 0)
            Fail(N_("a digit was expected in the exponent"));
    }
    return text;
}

bool JsonStreamReader::Bool()
{
    if (Peek() != Kind::Bool)
        Fail(N_("true or false was expected"));
    const bool value = Look() == 't';
    // Peek saw only the first letter, so the whole word is compared here.
    for (const char c : std::string_view(value ? "true" : "false")) {
        if (Look() != static_cast<unsigned char>(c))
            Fail(N_("true or false was expected"));
        Advance();
    }
    return value;
}

void JsonStreamReader::Null()
{
    if (Peek() != Kind::Null)
        Fail(N_("null was expected"));
    for (const char c : std::string_view("null")) {
        if (Look() != static_cast<unsigned char>(c))
            Fail(N_("null was expected"));
        Advance();
    }
}

// Skipped text is checked by the same methods as text that is read. For {"a": [1]} it enters the
// object, takes the name, enters the list, drops the 1, then closes both through Next.
void JsonStreamReader::Skip()
{
    // Iterative, so that only the depth limit bounds nesting; for each value open here,
    // whether it is an object.
    std::vector<bool> objects;
    for (;;) {
        if (!objects.empty()) {
            const bool more = objects.back() ? Next(true, nullptr, 0) : Next(false, nullptr, 0);
            if (!more) {
                objects.pop_back();
                // The value that Skip began with has just closed; containers the caller opened are
                // not in this vector and stay open.
                if (objects.empty())
                    return;
                // A nested container that ended was an entry of its parent, so the parent is asked
                // for its next one.
                continue;
            }
        }
        switch (Peek()) {
        case Kind::Object:
            Enter();
            objects.push_back(true);
            continue;
        case Kind::Array:
            Enter();
            objects.push_back(false);
            continue;
        case Kind::String:
            ReadString(nullptr, 0);
            break;
        case Kind::Number:
            Number();
            break;
        case Kind::Bool:
            Bool();
            break;
        case Kind::Null:
            Null();
            break;
        }
        // A plain value with nothing open here was the whole value to skip.
        if (objects.empty())
            return;
    }
}

void JsonStreamReader::End()
{
    // Reads on to the end of the input, so trailing white space counts towards the byte limit as
    // well.
    SkipSpace();
    if (Look() != -1)
        Fail(N_("text after the end of the document"));
}

unsigned JsonStreamReader::Hex4()
{
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        const int c = Look();
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= static_cast<unsigned>(c - 'A' + 10);
        else if (c < 0)
            Fail(N_("the document ends inside an escape"));
        else
            Fail(N_("a hex digit was expected in a \\u escape"));
        Advance();
    }
    return value;
}

// The reader must stand at the opening quote, which is dropped unchecked. With a null out the
// string is checked in full, but nothing is kept and the limit does not apply.
void JsonStreamReader::ReadString(std::string *out, size_t limit)
{
    Advance();
    const auto keep = [&](std::string_view bytes) {
        if (!out)
            return;
        // The limit counts decoded bytes and is tested before appending. A character is kept whole
        // or not at all: with a limit of 3 and "ab" held, a two-byte character fails.
        if (out->size() + bytes.size() > limit)
            Fail(movra::Fill(Tr("a string longer than %1 bytes"), {std::to_string(limit)}));
        out->append(bytes);
    };
    for (;;) {
        const int c = Look();
        if (c < 0)
            Fail(N_("the document ends inside a string"));
        if (c == '"') {
            Advance();
            return;
        }
        // The end of the document, -1, would also pass this test, so it is handled above.
        if (c < 0x20)
            Fail(N_("a control character inside a string"));
        if (c == '\\') {
            Advance();
            const int e = Look();
            if (e < 0)
                Fail(N_("the document ends inside an escape"));
            const char plain = e == '"' ? '"'
                : e == '\\'             ? '\\'
                : e == '/'              ? '/'
                : e == 'b'              ? '\b'
                : e == 'f'              ? '\f'
                : e == 'n'              ? '\n'
                : e == 'r'              ? '\r'
                : e == 't'              ? '\t'
                                        : '\0';
            if (plain != '\0') {
                Advance();
                keep(std::string_view(&plain, 1));
                continue;
            }
            if (e != 'u')
                Fail(N_("an unknown escape in a string"));
            Advance();
            unsigned code = Hex4();
            if (code >= 0xD800 && code <= 0xDBFF) {
                if (Look() != '\\')
                    Fail(N_("a lone surrogate in a \\u escape"));
                Advance();
                if (Look() != 'u')
                    Fail(N_("a lone surrogate in a \\u escape"));
                Advance();
                const unsigned low = Hex4();
                if (low < 0xDC00 || low > 0xDFFF)
                    Fail(N_("a lone surrogate in a \\u escape"));
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else if (code >= 0xDC00 && code <= 0xDFFF) {
                Fail(N_("a lone surrogate in a \\u escape"));
            }
            std::string bytes;
            AppendUtf8(bytes, code);
            keep(bytes);
            continue;
        }
        // With m_rawBytes, bytes past ASCII are kept one by one without a look at their sequence;
        // the checks above on quotes, escapes and control characters still hold.
        if (c < 0x80 || m_rawBytes) {
            const char plain = static_cast<char>(c);
            Advance();
            keep(std::string_view(&plain, 1));
            continue;
        }
        // A raw byte past ASCII begins a UTF-8 sequence: its length, and the range its second
        // byte may take so that no sequence is overlong, a surrogate or past U+10FFFF.
        int length = 0;
        int low = 0x80;
        int high = 0xBF;
        // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could begin only overlong ones,
        // so all of these fall to the last branch.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            low = c == 0xE0 ? 0xA0 : 0x80;
            // ED A0 80 would decode to the surrogate 0xD800.
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            low = c == 0xF0 ? 0x90 : 0x80;
            // F4 90 80 80 would decode to 0x110000.
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            Fail(N_("invalid UTF-8 in a string"));
        }
        char sequence[4] = {static_cast<char>(c)};
        Advance();
        for (int i = 1; i < length; ++i) {
            const int next = Look();
            // The narrowed range applies to the second byte alone. The end of the document, -1,
            // lies below either lower bound, so a sequence cut short fails here.
            if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
                Fail(N_("invalid UTF-8 in a string"));
            sequence[i] = static_cast<char>(next);
            Advance();
        }
        keep(std::string_view(sequence, static_cast<size_t>(length)));
    }
}

} // namespace movra
