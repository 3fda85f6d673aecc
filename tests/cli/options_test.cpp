#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace movra {
namespace {

ParsedOptions Parse(const std::vector<std::string_view> &arguments)
{
    return ParseOptions(arguments);
}

TEST(OptionsTest, GoodCommandLines)
{
    struct Case
    {
        std::vector<std::string_view> Arguments;
        std::string Path;
        bool Folder;
        bool Json;
        int Jobs;
        std::vector<int32_t> Sizes;
    };
    const Case cases[] = {
        {{}, ".", false, false, 0, {}},
        {{"/home"}, "/home", false, false, 0, {}},
        {{"--folder", "photos"}, "photos", true, false, 0, {}},
        {{"photos", "--folder", "--json"}, "photos", true, true, 0, {}},
        {{"--jobs", "1", "."}, ".", false, false, 1, {}},
        {{"--jobs=8"}, ".", false, false, 8, {}},
        {{"-j", "3"}, ".", false, false, 3, {}},
        {{"--cluster-sizes", "4K,32K,128K,1M"}, ".", false, false, 0,
            {4096, 32768, 131072, 1048576}},
        {{"--cluster-sizes=512,1k,2048,1G"}, ".", false, false, 0, {512, 1024, 2048, 1 << 30}},
        {{"--", "--folder"}, "--folder", false, false, 0, {}},
        {{"-"}, "-", false, false, 0, {}},
    };
    for (const Case &c : cases) {
        const ParsedOptions parsed = Parse(c.Arguments);
        SCOPED_TRACE(c.Path);
        ASSERT_EQ(parsed.Error, "");
        EXPECT_EQ(parsed.Options.Path, c.Path);
        EXPECT_EQ(parsed.Options.Folder, c.Folder);
        EXPECT_EQ(parsed.Options.Json, c.Json);
        EXPECT_EQ(parsed.Options.Jobs, c.Jobs);
        EXPECT_EQ(parsed.Options.ClusterSizes, c.Sizes);
    }
    EXPECT_TRUE(Parse({"--help"}).Options.Help);
    EXPECT_TRUE(Parse({"-h", "x"}).Options.Help);
}

TEST(OptionsTest, BadCommandLinesSayWhatIsWrong)
{
    const std::pair<std::vector<std::string_view>, std::string> cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--folder=yes"}, "unknown option '--folder=yes'"},
        {{"a", "b"}, "only one path may be given"},
        {{"--jobs"}, "--jobs needs a number"},
        {{"--jobs", "0"}, "bad number of jobs '0' (1 to 1024)"},
        {{"--jobs", "-2"}, "bad number of jobs '-2' (1 to 1024)"},
        {{"--jobs", "2x"}, "bad number of jobs '2x' (1 to 1024)"},
        {{"--jobs", "1025"}, "bad number of jobs '1025' (1 to 1024)"},
        {{"--cluster-sizes"}, "--cluster-sizes needs a list such as 4K,32K,128K,1M"},
        {{"--cluster-sizes", ""},
            "bad cluster sizes '' (a list such as 4K,32K,128K,1M; each from 1 byte to 1G)"},
        {{"--cluster-sizes", "4K,"},
            "bad cluster sizes '4K,' (a list such as 4K,32K,128K,1M; each from 1 byte to 1G)"},
        {{""}, "the path is empty"},
    };
    for (const auto &[arguments, message] : cases)
        EXPECT_EQ(Parse(arguments).Error, message);
}

TEST(OptionsTest, ClusterSizes)
{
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
    EXPECT_EQ(ParseClusterSizes("4K,32K"), (std::vector<int32_t> {4096, 32768}));
    EXPECT_FALSE(ParseClusterSizes(",4K").has_value());
    EXPECT_FALSE(ParseClusterSizes("4K,,8K").has_value());
}

} // namespace
} // namespace movra
