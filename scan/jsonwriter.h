#pragma once

#include "core/scantotals.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace movra {

// Writes one JSON text onto the end of a string as its parts are named, in the scanner's layout:
// ", " between members and between elements, ": " after a member's name, no other white space
// but the line breaks of an array of lines. The caller opens and closes objects and arrays in
// order and names each member of an object before its value; the writer places the commas, so
// that a member can be added anywhere without knowing what precedes it.
// Appends a file name, path or other text from outside as the string literal that
// JsonWriter::Name writes, for a caller that writes many of them in a form of its own.
void AppendJsonName(std::string &out, std::string_view name);

class JsonWriter
{
public:
    explicit JsonWriter(std::string &out)
        : m_out(out)
    { }
    // A writer that hands the text to spill whenever a piece of it is written, at a value's start
    // and so in pieces of SpillBytes or a little more, and empties the string: a long document
    // (every entry of a large tree) then needs no room of its own.
    static constexpr size_t SpillBytes = 64 * 1024;
    JsonWriter(std::string &out, std::function<void(std::string &)> spill)
        : m_out(out)
        , m_spill(std::move(spill))
    { }

    JsonWriter &BeginObject();
    JsonWriter &EndObject();
    JsonWriter &BeginArray();
    // An array whose elements each begin a line of their own, as its closing bracket does, so
    // that a reader's message about an element points to the element's line. Such arrays do not
    // nest.
    JsonWriter &BeginArrayOfLines();
    JsonWriter &EndArray();
    // The next member's name; its value follows.
    JsonWriter &Key(std::string_view name);

    JsonWriter &Number(int64_t value);
    // Exact at any size.
    JsonWriter &Number(Int128 value);
    // null when there is none.
    JsonWriter &Number(std::optional<Int128> value);
    // The shortest text that reads back as the same double, always with a fraction or an
    // exponent so that readers take it for a real number; null when there is none.
    JsonWriter &Real(std::optional<double> value);
    JsonWriter &Bool(bool value);
    JsonWriter &Null();
    // The text as it stands; it must be valid UTF-8.
    JsonWriter &String(std::string_view text);
    // A file name, path or other text from outside, escaped as it is printed everywhere else;
    // null for a null pointer.
    JsonWriter &Name(std::string_view name);
    JsonWriter &Name(const std::string *name);

    // Values written as JSON by another writer that began at no container (so "{...}, {...}"),
    // as the next elements of the open array; a spilling writer may hand the text on as it
    // stands and leave it empty.
    JsonWriter &Elements(std::string &values);

private:
    // The comma before a value or a member's name, unless it opens its container or follows its
    // member's name.
    void Separate();

    std::string &m_out;
    std::function<void(std::string &)> m_spill;
    bool m_needsComma = false;
    int m_depth = 0;
    // The depth of the elements of the open array of lines, 0 when none is open.
    int m_linesDepth = 0;
};

} // namespace movra
