#pragma once

#include "scan/scanoptions.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace movra {

struct ScanOptions : TableOptions
{
    // The path given, or "." when none was.
    std::string Path = ".";
    bool PathGiven = false;
    // True to walk the tree below Path, false to walk the whole volume that holds it. A path
    // given on the command line means its tree, no path means the volume of the current
    // directory; --folder and --volume say it outright.
    bool Folder = false;
    // --folder or --volume was given.
    bool ScopeGiven = false;
    bool Json = false;
    // Byte figures of the text report in powers of 1024 (du -h); counts stay exact.
    bool HumanReadable = false;
    bool Help = false;
    bool Version = false;
    // Worker threads; 0 until the caller puts in the number of cores.
    int Jobs = 0;
    // Rows to show in place of the seven standard cluster sizes, ascending and without
    // duplicates; empty for those.
    std::vector<int32_t> ClusterSizes;
    // Where the slack is (Top, Subtrees, ByType, BySize, At) comes with TableOptions.
    // Every path given, in order: with --merge, the saved scans to merge.
    std::vector<std::string> Paths;
    // --from-list: a file list to count in place of a walk ("-" for standard input), its records
    // separated by NUL with Null, its columns named by ListFormat (find's printf directives).
    std::string FromList;
    bool Null = false;
    std::string ListFormat;
    // The list's paths are percent-encoded (--percent-decode).
    bool PercentDecode = false;
    // The table to write as CSV in place of the report: "rows", "folders", "types" or "sizes".
    std::string Csv;
    // --save FILE, --load FILE, --compare OLD, --merge.
    std::string Save;
    std::string Load;
    std::string Compare;
    bool Merge = false;
    // Whether the tree fits a target, and the cluster sizes a volume could be made with.
    std::optional<TargetOption> Target;
    std::optional<RecommendOption> Recommend;
};

// One option of the command line. Every option is one row of OptionTable(): the parser and the
// help text both read it, so a new option is one new row and its Apply function.
struct OptionRow
{
    // "--jobs"; every option has a long name.
    std::string_view Long;
    // 'j' for "-j", or 0 for none.
    char Short = 0;
    // What the value stands for in the help ("N", "LIST"); empty for an option without value.
    std::string_view Value;
    std::string_view Help;
    // Stores the option in the options; an error message for a bad value, empty when good.
    // value is empty for an option without value.
    std::string (*Apply)(ScanOptions &options, std::string_view value) = nullptr;
};

// The options in the order the help lists them.
std::span<const OptionRow> OptionTable();

struct ParsedOptions
{
    ScanOptions Options;
    // Empty when the command line is good.
    std::string Error;
    // Something given that has no effect, for standard error; empty when there is none.
    std::string Warning;
};

// Reads the arguments as du does: long options as "--name VALUE" or "--name=VALUE", short ones
// as "-j 4" or "-j4" and bundled ("-hj4"), "--" ends the options, "-" is a path. An option
// given twice takes the last value.
ParsedOptions ParseOptions(const std::vector<std::string_view> &arguments);

// A size such as "512", "4K", "128k" or "1M" (units of 1024 bytes), from 1 byte to 1 GiB.
std::optional<int32_t> ParseClusterSize(std::string_view text);

struct ParsedClusterSizes
{
    // Ascending, without duplicates.
    std::vector<int32_t> Sizes;
    // Empty when the list is good; otherwise names the first item that is wrong.
    std::string Error;
};
// A comma-separated list of sizes, at least one, in any order.
ParsedClusterSizes ParseClusterSizes(std::string_view text);

// A volume's size such as "64G", "512M" or "1000000000" (units of 1024 up to T), from 1 byte to
// 1024T.
std::optional<int64_t> ParseVolumeSize(std::string_view text);

struct ParsedTarget
{
    TargetOption Target;
    // Empty when the text is good.
    std::string Error;
};
// FORMAT:CLUSTER[:SIZE] (exfat:128K:64G) or, when it does not begin with a format and a colon,
// the path of a folder; a size must allow the cluster size in that format.
ParsedTarget ParseTarget(std::string_view text);

struct ParsedRecommend
{
    RecommendOption Recommend;
    std::string Error;
};
// FORMAT:SIZE (exfat:64G), a size at which the format allows some cluster size.
ParsedRecommend ParseRecommend(std::string_view text);

// The help text, ending in a newline.
std::string UsageText();
// The version line, ending in a newline.
std::string VersionText();

inline constexpr int MaxJobs = 1024;
inline constexpr int MaxTop = 100000;

} // namespace movra
