#include "scan/jsonwriter.h"

#include "core/textescape.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace movra {
namespace {

struct WriterCase
{
    const char *name;
    std::function<void(JsonWriter &)> write;
    const char *expected;
};

// The separators follow what came before: a container's first element and a member's value take
// no comma, whatever closed just before them does not hide the next comma.
TEST(JsonWriterTest, PlacesSeparatorsAndWritesEachKindOfValue)
{
    const std::vector<WriterCase> cases {
        {"empty object", [](JsonWriter &json) { json.BeginObject().EndObject(); }, "{}"},
        {"empty array", [](JsonWriter &json) { json.BeginArray().EndArray(); }, "[]"},
        {"members",
            [](JsonWriter &json) {
                json.BeginObject().Key("a").Number(1).Key("b").Bool(false).EndObject();
            },
            R"({"a": 1, "b": false})"},
        {"elements after nested containers",
            [](JsonWriter &json) {
                json.BeginArray().BeginObject().EndObject().BeginArray().EndArray().Null();
                json.EndArray();
            },
            "[{}, [], null]"},
        {"member after a nested array",
            [](JsonWriter &json) {
                json.BeginObject().Key("list").BeginArray().Number(1).Number(2).EndArray();
                json.Key("next").BeginObject().Key("x").Null().EndObject().EndObject();
            },
            R"({"list": [1, 2], "next": {"x": null}})"},
        {"members added to an open object",
            [](JsonWriter &json) {
                json.BeginObject().Key("first").Number(0);
                json.Key("second").Number(0).EndObject();
            },
            R"({"first": 0, "second": 0})"},
        {"numbers at the ends of their ranges",
            [](JsonWriter &json) {
                json.BeginArray().Number(std::numeric_limits<int64_t>::min());
                json.Number(Int128::Max()).Number(Int128::Min()).EndArray();
            },
            "[-9223372036854775808, 170141183460469231731687303715884105727, "
            "-170141183460469231731687303715884105728]"},
        {"absent values",
            [](JsonWriter &json) {
                json.BeginArray().Number(std::optional<Int128>()).Real(std::nullopt);
                json.Name(static_cast<const std::string *>(nullptr)).EndArray();
            },
            "[null, null, null]"},
        {"reals always read as reals",
            [](JsonWriter &json) {
                json.BeginArray().Real(2.0).Real(0.1).Real(1e300).Real(-0.5).EndArray();
            },
            "[2.0, 0.1, 1e+300, -0.5]"},
        {"an array of lines",
            [](JsonWriter &json) {
                json.BeginObject().Key("lines").BeginArrayOfLines();
                json.BeginObject().Key("a").BeginArray().Number(1).Number(2).EndArray().EndObject();
                json.BeginArray().EndArray().EndArray().Key("after").Number(3).EndObject();
            },
            "{\"lines\": [\n{\"a\": [1, 2]},\n[]\n], \"after\": 3}"},
        {"an empty array of lines, then an ordinary one",
            [](JsonWriter &json) {
                json.BeginArray().BeginArrayOfLines().EndArray().BeginArray().Null().Null();
                json.EndArray().EndArray();
            },
            "[[\n], [null, null]]"},
        {"elements written by another writer",
            [](JsonWriter &json) {
                std::string values;
                JsonWriter other(values);
                other.BeginObject().Key("a").Null().EndObject().Number(2);
                std::string none;
                json.BeginArray().Elements(none).Null().Elements(values).Elements(none);
                json.Number(3).EndArray();
            },
            R"([null, {"a": null}, 2, 3])"},
        {"strings and names",
            [](JsonWriter &json) {
                json.BeginArray().String("say \"hi\"").Name("a\nb\\c").Name("\xff").EndArray();
            },
            R"(["say \"hi\"", "a\\nb\\\\c", "\\xff"])"},
    };
    for (const WriterCase &c : cases) {
        std::string out = "prefix ";
        JsonWriter json(out);
        c.write(json);
        EXPECT_EQ(out, std::string("prefix ") + c.expected) << c.name;
    }
}

// Names, strings and keys that need no escaping skip the escapers; whatever path a text takes, the
// literal is the escapers' own, on both sides of every byte where escaping starts.
TEST(JsonWriterTest, WritesEveryTextAsTheEscapersDo)
{
    const std::vector<std::string> texts {"", "plain name.txt",
        " ~ !#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}", "say \"hi\"", "back\\slash", "tab\there",
        std::string("nul\0byte", 8), "del\x7f", "caf\xc3\xa9", "\xe2\x80\xa8line separator",
        "\xc2\x85next line", "\xff", "a\xc3", "\xf0\x9f\x98\x80 emoji", "x\x1b[31m"};
    for (const std::string &text : texts) {
        std::string out;
        JsonWriter json(out);
        json.BeginArray().Name(text).String(EscapeName(text)).BeginObject().Key(EscapeName(text));
        json.Null().EndObject().EndArray();
        const std::string name = JsonString(EscapeName(text));
        EXPECT_EQ(out, "[" + name + ", " + name + ", {" + name + ": null}]") << EscapeName(text);
    }
}

// Texts are checked for escapes in blocks of bytes: every byte value, at every place of a text
// shorter than a block, of whole blocks and of the bytes after them, is written as the escapers
// write it.
TEST(JsonWriterTest, FindsEveryByteThatNeedsEscapingWhereverItStands)
{
    for (const size_t length : {1, 8, 9, 15, 16, 17, 31, 32, 33}) {
        for (size_t at = 0; at < length; ++at) {
            for (int byte = 1; byte < 256; ++byte) {
                std::string text(length, 'a');
                text[at] = static_cast<char>(byte);
                std::string out;
                JsonWriter json(out);
                json.Name(text);
                ASSERT_EQ(out, JsonString(EscapeName(text)))
                    << "byte " << byte << " at " << at << " of " << length;
            }
        }
    }
}

// A writer that spills hands its text out in pieces of at least SpillBytes, each at a value's
// start, and what it keeps at the end completes the same document a writer without spills
// writes.
TEST(JsonWriterTest, SpillsALongDocumentInPiecesThatMakeTheSameText)
{
    // Half the list straight, half written apart and added as elements.
    const auto write = [](JsonWriter &json) {
        json.BeginObject().Key("list").BeginArray();
        std::string apart;
        JsonWriter other(apart);
        for (int i = 0; i < 20000; ++i) {
            JsonWriter &to = i < 10000 ? json : other;
            to.BeginObject().Key("path").Name("/some/folder/name " + std::to_string(i));
            to.Key("reason").String("symbolic link").EndObject();
        }
        json.Elements(apart).EndArray().Key("after").Number(1).EndObject();
    };
    std::string whole;
    JsonWriter plain(whole);
    write(plain);

    std::vector<std::string> pieces;
    std::string rest;
    JsonWriter spilling(rest, [&pieces](std::string &piece) { pieces.push_back(piece); });
    write(spilling);
    ASSERT_GT(pieces.size(), 10U);
    std::string joined;
    // Pieces of the writer's own come at SpillBytes, but the one that the added elements cut
    // short; those elements come whole, as the last piece.
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i + 2 < pieces.size()) {
            EXPECT_GE(pieces[i].size(), JsonWriter::SpillBytes) << i;
        }
        joined += pieces[i];
    }
    EXPECT_GT(pieces.back().size(), 10000U * 40);
    EXPECT_LT(rest.size(), JsonWriter::SpillBytes + 100);
    EXPECT_EQ(joined + rest, whole);
}

} // namespace
} // namespace movra
