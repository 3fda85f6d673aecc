#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace movra::testing {

// A strict reader of one JSON document (RFC 8259): what it accepts any JSON reader accepts.
struct JsonValue
{
    enum class Kind { Null, Bool, Number, String, Array, Object };

    Kind Type = Kind::Null;
    bool Boolean = false;
    // A number's text as written, or a string's decoded UTF-8.
    std::string Text;
    std::vector<JsonValue> Items;
    std::vector<std::pair<std::string, JsonValue>> Members;

    bool IsNull() const { return Type == Kind::Null; }
    // A number written without fraction or exponent.
    bool IsInteger() const;
    int64_t Integer() const;
    double Real() const;
    bool Has(std::string_view key) const;
    // Throws for a missing key or index, which fails the test that asked.
    const JsonValue &operator[](std::string_view key) const;
    const JsonValue &operator[](size_t index) const;
};

// The document, or nothing with a message in error.
std::optional<JsonValue> ParseJson(std::string_view text, std::string *error = nullptr);

// The value as one text, members in their order, leaving out the members named in skip at any
// depth: two documents with the same figures give the same text.
std::string Canonical(const JsonValue &value, const std::set<std::string> &skip = {});

} // namespace movra::testing
