/*
 * Checks the command line parser, from accepted inputs to the exact text of its errors. The tests
 * hand lists of words to ParseOptions and compare the resulting options, error or warning with
 * rows of expected values; ParseClusterSize, UsageText and VersionText are called directly.
 * Messages are compared as whole strings, so a change of wording in the parser needs the same
 * change here. The help text is checked against OptionTable, so a row added there must also show
 * up in the help. The tests share no state and can run in any order.
 */
#include "cli/options.h"
#include "core/numberformat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace movra {
namespace {

// Taking a vector lets a test write the words as a brace list. The words are views, so the text
// behind them must live through the call: literals do, and the long list built below is a local
// that outlives it.
ParsedOptions Parse(const std::vector<std::string_view> &arguments)
{
    return ParseOptions(arguments);
}

TEST(OptionsTest, GoodCommandLines)
{
    // The rows fill these fields by position, so a new field belongs at the end with a default, as
    // Human has. Jobs 0 and empty Sizes stand for options that were not given; a typed 0 cannot be
    // confused with that, because it is refused as a bad number of jobs.
    struct Case
    {
        std::vector<std::string_view> Arguments;
        std::string Path;
        bool Folder;
        bool Json;
        int Jobs;
        std::vector<int32_t> Sizes;
        bool Human = false;
    };
    // In a group of short options the first one that takes a value uses up the rest of the word:
    // "-hj12 x" is -h, then -j with 12, and x is left as the path, which turns Folder on. In the
    // row of six sizes, 2048 and 2K are the same size and 512 comes twice, so four remain.
    const Case cases[] = {
        // No path: the volume of the current directory; a path: the tree below it.
        {{}, ".", false, false, 0, {}},
        {{"/home"}, "/home", true, false, 0, {}},
        {{"--volume", "/home"}, "/home", false, false, 0, {}},
        {{"/home", "--volume"}, "/home", false, false, 0, {}},
        {{"--folder"}, ".", true, false, 0, {}},
        {{"--folder", "photos"}, "photos", true, false, 0, {}},
        {{"photos", "--folder", "--json"}, "photos", true, true, 0, {}},
        // Of --folder and --volume, and of any repeated option, the last one holds.
        {{"--folder", "--volume", "x"}, "x", false, false, 0, {}},
        {{"--volume", "--folder", "x"}, "x", true, false, 0, {}},
        {{"--jobs", "2", "--jobs", "5"}, ".", false, false, 5, {}},
        {{"--cluster-sizes", "1M", "--cluster-sizes", "4K"}, ".", false, false, 0, {4096}},
        {{"--jobs", "1", "."}, ".", true, false, 1, {}},
        {{"--jobs=8"}, ".", false, false, 8, {}},
        {{"-j", "3"}, ".", false, false, 3, {}},
        {{"-j3"}, ".", false, false, 3, {}},
        {{"-hj", "4"}, ".", false, false, 4, {}, true},
        {{"-hj12", "x"}, "x", true, false, 12, {}, true},
        {{"-h"}, ".", false, false, 0, {}, true},
        {{"--human-readable", "--json"}, ".", false, true, 0, {}, true},
        {{"--cluster-sizes", "4K,32K,128K,1M"}, ".", false, false, 0,
            {4096, 32768, 131072, 1048576}},
        // Sorted, each size once.
        {{"--cluster-sizes=1G,512,2048,1k,512,2K"}, ".", false, false, 0,
            {512, 1024, 2048, 1 << 30}},
        {{"--", "--folder"}, "--folder", true, false, 0, {}},
        {{"-"}, "-", true, false, 0, {}},
    };
    for (const Case &c : cases) {
        const ParsedOptions parsed = Parse(c.Arguments);
        // The words are joined so that a failed check names the command line of its row.
        std::string trace;
        for (const std::string_view argument : c.Arguments)
            trace.append(argument).push_back(' ');
        SCOPED_TRACE(trace);
        // A row that fails to parse ends the whole test here, since its options would mean
        // nothing; the checks after it let the remaining rows run.
        ASSERT_EQ(parsed.Error, "");
        EXPECT_EQ(parsed.Options.Path, c.Path);
        EXPECT_EQ(parsed.Options.Folder, c.Folder);
        EXPECT_EQ(parsed.Options.Json, c.Json);
        EXPECT_EQ(parsed.Options.Jobs, c.Jobs);
        EXPECT_EQ(parsed.Options.ClusterSizes, c.Sizes);
        EXPECT_EQ(parsed.Options.HumanReadable, c.Human);
        // Guards the rows with -h: it asks for readable sizes and must not be taken as short for
        // --help.
        EXPECT_FALSE(parsed.Options.Help);
    }
    EXPECT_TRUE(Parse({"--help"}).Options.Help);
    EXPECT_TRUE(Parse({"x", "--help"}).Options.Help);
    EXPECT_TRUE(Parse({"--version"}).Options.Version);
}

TEST(OptionsTest, BadCommandLinesSayWhatIsWrong)
{
    const std::string hint = " (sizes such as 512, 4K or 1M, from 1 byte to 1G)";
    // An empty value after "=" still counts as the value: "--jobs=" followed by "4" reports '' and
    // does not take the 4. Likewise "-j-2" reads -2 as the value of -j, not as another option. In
    // a group such as "-hx" the message names only the letter that is unknown.
    const std::pair<std::vector<std::string_view>, std::string> cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-hx"}, "unknown option '-x'"},
        {{"--folder=yes"}, "option '--folder' takes no value"},
        {{"--json="}, "option '--json' takes no value"},
        {{"a", "b"}, "only one path may be given"},
        {{"--jobs"}, "option '--jobs' needs a value (N)"},
        {{"-j"}, "option '-j' needs a value (N)"},
        {{"-hj"}, "option '-j' needs a value (N)"},
        {{"--jobs", "0"}, "bad number of jobs '0' (1 to 1024)"},
        {{"--jobs=", "4"}, "bad number of jobs '' (1 to 1024)"},
        {{"-j-2"}, "bad number of jobs '-2' (1 to 1024)"},
        {{"--jobs", "2x"}, "bad number of jobs '2x' (1 to 1024)"},
        {{"--jobs", "1025"}, "bad number of jobs '1025' (1 to 1024)"},
        {{"--cluster-sizes"}, "option '--cluster-sizes' needs a value (LIST)"},
        {{"--cluster-sizes", ""}, "--cluster-sizes needs a list such as 4K,32K,128K,1M"},
        // The item that is wrong is named, not only the list.
        {{"--cluster-sizes", "4K,3X,8K"},
            "bad cluster size '3X', item 2 of --cluster-sizes" + hint},
        {{"--cluster-sizes", "4K,2G"}, "bad cluster size '2G', item 2 of --cluster-sizes" + hint},
        {{"--cluster-sizes", "4K,"}, "item 2 of --cluster-sizes is empty"},
        {{"--cluster-sizes", ",4K"}, "item 1 of --cluster-sizes is empty"},
        {{"--cluster-sizes", "4K,,8K"}, "item 2 of --cluster-sizes is empty"},
        {{""}, "the path is empty"},
        // What the user typed is echoed escaped: no control character reaches the terminal.
        {{"--jobs", "\x1b]0;x\a"}, "bad number of jobs '\\x1b]0;x\\x07' (1 to 1024)"},
        {{"--no\nsuch"}, "unknown option '--no\\nsuch'"},
        {{"--cluster-sizes", "4K,\xff"},
            "bad cluster size '\\xff', item 2 of --cluster-sizes" + hint},
    };
    for (const auto &[arguments, message] : cases)
        EXPECT_EQ(Parse(arguments).Error, message);

    // A bad item deep in a long list is named with its place, without the rest of the list.
    std::string list;
    // This makes 20000 good items, 60,000 characters in all, so the bad one added after the loop
    // is item 20001.
    for (int i = 0; i < 20000; ++i)
        list.append("4K,");
    list.append("4Q");
    const std::string error = Parse({"--cluster-sizes", list}).Error;
    EXPECT_EQ(error, "bad cluster size '4Q', item 20001 of --cluster-sizes" + hint);
}

// The warning depends on which options are present, not on their order: --at may come before or
// after the option that asks for a table. It is no error, so Error must stay empty in the rows
// that warn too.
TEST(OptionsTest, AtWithoutATableIsAWarning)
{
    const std::string warning = "--at sets the cluster size of the tables of --top, --subtrees, "
                                "--by-type and --by-size, and none was asked for";
    const std::pair<std::vector<std::string_view>, std::string> cases[] = {
        {{"--at", "32K"}, warning},
        {{"--at=32K", "--json", "/"}, warning},
        {{"--at", "32K", "--top", "5"}, ""},
        {{"--subtrees", "--at", "32K"}, ""},
        {{"--at", "32K", "--by-type"}, ""},
        {{"--by-size", "--at", "32K"}, ""},
        {{"--top", "5"}, ""},
    };
    for (const auto &[arguments, expected] : cases) {
        const ParsedOptions parsed = Parse(arguments);
        EXPECT_EQ(parsed.Error, "");
        // front() needs at least one word, so a row with an empty command line cannot be added to
        // this table.
        EXPECT_EQ(parsed.Warning, expected) << arguments.front();
    }
}

TEST(OptionsTest, ClusterSizes)
{
    // The upper end is 1 << 30, which is 1G: 1073741825 is one too many. The last two rows test
    // overflow: twenty nines do not fit in 64 bits, and 8388608K is 2^23 times 2^10, so 2^33,
    // which would come out as 0 if it were cut to 32 bits.
    const std::pair<std::string_view, std::optional<int32_t>> cases[] = {
        {"1", 1},
        {"512", 512},
        {"4K", 4096},
        {"4k", 4096},
        {"128K", 131072},
        {"1M", 1 << 20},
        {"1G", 1 << 30},
        {"1073741824", 1 << 30},
        {"0", std::nullopt},
        {"-4K", std::nullopt},
        {"2G", std::nullopt},
        {"1073741825", std::nullopt},
        {"4KB", std::nullopt},
        {"K", std::nullopt},
        {"4 K", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"8388608K", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(ParseClusterSize(text), expected) << text;
}

TEST(OptionsTest, HelpListsEveryOptionOfTheTable)
{
    const std::string help = UsageText();
    for (const OptionRow &row : OptionTable()) {
        EXPECT_NE(help.find(std::string(row.Long)), std::string::npos) << row.Long;
        // A row whose Short is zero has no short form. For the others the short form must stand
        // directly before the long one, parted by a comma and a space.
        if (row.Short) {
            EXPECT_NE(help.find(std::string("-") + row.Short + ", " + std::string(row.Long)),
                std::string::npos)
                << row.Long;
        }
    }
    EXPECT_NE(help.find("takes its last value"), std::string::npos);
    // Short of the last column, where some terminals wrap: no line shows as two on 80 columns.
    size_t start = 0;
    // Each turn takes the text up to the next line break and starts again just after it, so the
    // help has to end in a line break for its last line to be measured.
    for (size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LT(Utf8Length(help.substr(start, end - start)), 80)
            << help.substr(start, end - start);
    // rfind from position 0 can match only at the very start, so this tests the prefix and leaves
    // the version number open.
    EXPECT_EQ(VersionText().rfind("movra-scan ", 0), 0u);
}

} // namespace
} // namespace movra
