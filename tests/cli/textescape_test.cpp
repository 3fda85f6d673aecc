#include "core/textescape.h"

#include "tests/cli/json.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace movra {
namespace {

const std::pair<std::string, std::string> EscapeCases[] = {
    {"plain.txt", "plain.txt"}, {"", ""}, {"with space", "with space"}, {"new\nline", "new\\nline"},
    {"tab\there", "tab\\there"}, {"cr\rx", "cr\\rx"}, {"back\\slash", "back\\\\slash"},
    {"quote\"d", "quote\"d"}, {std::string("nul\0x", 5), "nul\\x00x"},
    {"bell\a\x1b\x7f", "bell\\x07\\x1b\\x7f"}, {"caf\xc3\xa9", "caf\xc3\xa9"}, // é stays
    {"\xe2\x80\xaf", "\xe2\x80\xaf"}, // U+202F stays
    {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"}, // U+1F600 stays
    {"bad\xff\xfe", "bad\\xff\\xfe"}, {"lone\x80", "lone\\x80"},
    {"cut\xc3", "cut\\xc3"}, // sequence cut by the end
    {"cut\xe2\x80x", "cut\\xe2\\x80x"}, // ... and by a plain byte
    {"overlong\xc0\xaf", "overlong\\xc0\\xaf"}, {"overlong\xe0\x80\xaf", "overlong\\xe0\\x80\\xaf"},
    {"surrogate\xed\xa0\x80", "surrogate\\xed\\xa0\\x80"},
    {"beyond\xf4\x90\x80\x80", "beyond\\xf4\\x90\\x80\\x80"},
    {"\\x41", "\\\\x41"}, // text that looks like an escape
    // Controls beyond ASCII: C1 (U+0085 is next-line), line and paragraph separators. Their
    // escapes name code points, never bytes, so they cannot be taken for broken UTF-8.
    {"next\xc2\x85line", "next\\u0085line"}, {"c1\xc2\x80\xc2\x9b", "c1\\u0080\\u009b"},
    {"line\xe2\x80\xa8para\xe2\x80\xa9", "line\\u2028para\\u2029"},
    {"lone\x85", "lone\\x85"}, // a stray byte stays a byte
    // Invisible and bidirectional format characters, with which one name reads as another:
    // "photos" and a zero-width space, an override that shows "gpj.exe" as "exe.jpg".
    {"photos\xe2\x80\x8b", "photos\\u200b"}, {"\xe2\x80\xaegpj.exe", "\\u202egpj.exe"},
    {"\xe2\x80\x8c\xe2\x80\x8d\xe2\x80\x8e\xe2\x80\x8f", "\\u200c\\u200d\\u200e\\u200f"},
    {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u202a\\u202b\\u202c\\u202d"},
    {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u2066\\u2067\\u2068\\u2069"},
    {"\xd8\x9cmark", "\\u061cmark"},
    {"\xef\xbb\xbf"
     "bom",
        "\\ufeffbom"},
    // Their neighbours stay: U+200A (hair space), U+2010 (hyphen), U+2065, U+206A, U+FEFE.
    {"\xe2\x80\x8a\xe2\x80\x90\xe2\x81\xa5\xe2\x81\xaa\xef\xbb\xbe",
        "\xe2\x80\x8a\xe2\x80\x90\xe2\x81\xa5\xe2\x81\xaa\xef\xbb\xbe"},
    {"\xd8\x9b\xd8\x9d", "\xd8\x9b\xd8\x9d"}, // U+061B and U+061D stay
    {"\xc2\xa0nbsp\xe2\x80\xa7", "\xc2\xa0nbsp\xe2\x80\xa7"}, // U+00A0 and U+2027 stay
};

TEST(TextEscapeTest, EscapeName)
{
    for (const auto &[name, expected] : EscapeCases)
        EXPECT_EQ(EscapeName(name), expected) << expected;
}

// Names are looked at in blocks of bytes: every byte value, at every place of a name shorter
// than a block, of whole blocks and of the bytes after them, comes out as the lone byte's escape
// between the printable bytes around it.
TEST(TextEscapeTest, EscapesEveryByteWhereverItStands)
{
    const auto lone = [](unsigned char byte) -> std::string {
        switch (byte) {
        case '\\':
            return "\\\\";
        case '\n':
            return "\\n";
        case '\t':
            return "\\t";
        case '\r':
            return "\\r";
        default:
            break;
        }
        if (byte >= 0x20 && byte < 0x7F)
            return std::string(1, static_cast<char>(byte));
        // Controls, DEL, and a byte beyond ASCII that begins or ends no sequence.
        static constexpr char Hex[] = "0123456789abcdef";
        return std::string("\\x") + Hex[byte >> 4] + Hex[byte & 15];
    };
    for (const size_t length : {1, 15, 16, 17, 31, 32, 33}) {
        for (size_t at = 0; at < length; ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string name(length, 'a');
                name[at] = static_cast<char>(byte);
                const std::string expected = std::string(at, 'a')
                    + lone(static_cast<unsigned char>(byte)) + std::string(length - at - 1, 'a');
                ASSERT_EQ(EscapeName(name), expected)
                    << "byte " << byte << " at " << at << " of " << length;
            }
        }
    }
}

TEST(TextEscapeTest, EscapedNamesStayDistinct)
{
    std::set<std::string> names;
    std::set<std::string> escaped;
    for (const auto &[name, expected] : EscapeCases) {
        names.insert(name);
        escaped.insert(EscapeName(name));
    }
    EXPECT_EQ(escaped.size(), names.size());
}

TEST(TextEscapeTest, JsonStringsOfEscapedNamesParseBack)
{
    for (const auto &[name, expected] : EscapeCases) {
        const std::string literal = JsonString(EscapeName(name));
        std::string error;
        const auto value = testing::ParseJson(literal, &error);
        ASSERT_TRUE(value.has_value()) << literal << ": " << error;
        EXPECT_EQ(value->Text, expected);
    }
    EXPECT_EQ(JsonString("a\"b\\c\x01\x1f"), "\"a\\\"b\\\\c\\u0001\\u001f\"");
    // Also raw text keeps every line break of Unicode out of the literal.
    EXPECT_EQ(JsonString("a\xc2\x85\xe2\x80\xa8\xe2\x80\xa9\x7f\xc3\xa9"),
        "\"a\\u0085\\u2028\\u2029\\u007f\xc3\xa9\"");
    // ... and every invisible or bidirectional format character out of sight.
    EXPECT_EQ(JsonString("\xe2\x80\xae\xe2\x80\x8b\xef\xbb\xbf\xd8\x9c"),
        "\"\\u202e\\u200b\\ufeff\\u061c\"");
}

TEST(TextEscapeTest, DisplayWidthCountsTerminalColumns)
{
    const std::pair<std::string, int> cases[] = {
        {"", 0}, {"plain.txt", 9}, {"caf\xc3\xa9", 4}, // é as one code point
        {"cafe\xcc\x81", 4}, // e and a combining acute accent
        {"\xe6\x97\xa5\xe6\x9c\xac", 4}, // two wide characters
        {"\xf0\x9f\x98\x80", 2}, // an emoji
        {"\xef\xbd\xb6", 1}, // a half-width katakana
        {"1\xe2\x80\xaf"
         "500",
            5}, // a narrow no-break space between digits
        {"bad\xff\xfe", 5}, // broken UTF-8 counts a column a byte
    };
    for (const auto &[text, width] : cases)
        EXPECT_EQ(DisplayWidth(text), width) << text;
}

} // namespace
} // namespace movra
