#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace movra {

// Appends the code point as UTF-8.
void AppendUtf8(std::string &out, unsigned code);

// A place in a text: line and column, both from 1, the column counted in bytes.
struct TextPlace
{
    size_t Line = 1;
    size_t Column = 1;

    std::string ToString() const;
};

// A fault in a JSON document, where it lies and what it is.
struct JsonDamage
{
    TextPlace Place;
    std::string What;
};

// The document passed the reader's limit of bytes; Limit is that limit.
struct JsonTooLarge
{
    uint64_t Limit = 0;
};

// The file could not be read; Error is the errno.
struct JsonReadError
{
    int Error = 0;
};

// A strict reader of one JSON document (RFC 8259) that pulls it value by value from a file
// descriptor through a small buffer, so that memory holds only what the caller keeps. It reads
// at most Limit bytes and throws JsonTooLarge at the first byte past them; a string it keeps
// is cut off at the caller's limit, a value it skips is kept nowhere. Raw bytes in strings must
// be UTF-8. Faults throw JsonDamage with the place where the reader stands.
class JsonStreamReader
{
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };

    JsonStreamReader(int fd, uint64_t limit, size_t maxDepth = 64);

    // A new limit of bytes, counted from the start of the document.
    void SetLimit(uint64_t limit) { m_limit = limit; }
    void SetMaxDepth(size_t depth) { m_maxDepth = depth; }
    // Takes raw bytes in strings as they are, UTF-8 or not, as some writers put file names.
    void KeepRawBytes() { m_rawBytes = true; }

    // The kind of the next value, after white space; fails where no value can begin.
    Kind Peek();
    // The place of the next byte (after Peek(): of the value).
    TextPlace Place() const { return m_place; }

    // After Peek() gave Object: enters it. NextMember() reads the next member's name (at most
    // keyLimit bytes) and the ':' after it, or the object's end, when it gives false.
    void BeginObject();
    bool NextMember(std::string &key, size_t keyLimit);
    // After Peek() gave Array: enters it. NextItem() gives false at the array's end.
    void BeginArray();
    bool NextItem();

    // The string, decoded; fails past limit bytes.
    std::string String(size_t limit);
    // The number's text as the document has it (at most 64 bytes).
    std::string Number();
    bool Bool();
    void Null();
    // Reads the next value whatever it is and keeps none of it.
    void Skip();
    // Fails unless only white space is left.
    void End();

    [[noreturn]] void Fail(std::string what) const;

private:
    // The next byte, or -1 at the end of the document.
    int Look()
    {
        if (m_at == m_end && !Fill())
            return -1;
        return static_cast<unsigned char>(m_buffer[m_at]);
    }
    void Advance()
    {
        if (m_buffer[m_at++] == '\n') {
            ++m_place.Line;
            m_place.Column = 1;
        } else {
            ++m_place.Column;
        }
    }
    bool Fill();
    void SkipSpace();
    void Expect(char c, const char *what);
    unsigned Hex4();
    // Reads a string; appends to out while it holds at most limit bytes (keep false: never).
    void ReadString(std::string *out, size_t limit);
    void Enter();
    // The next member (its name into key, unless null) or item, or the end of the value.
    bool Next(bool object, std::string *key, size_t keyLimit);

    int m_fd;
    uint64_t m_limit;
    size_t m_maxDepth;
    bool m_rawBytes = false;
    uint64_t m_read = 0;
    std::vector<char> m_buffer;
    size_t m_at = 0;
    size_t m_end = 0;
    TextPlace m_place;
    // For each open array or object, whether its first item is still to come.
    std::vector<bool> m_first;
};

} // namespace movra
