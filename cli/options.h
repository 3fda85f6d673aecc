#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace movra {

struct ScanOptions
{
    // The path whose volume is scanned; with Folder, the tree that is scanned.
    std::string Path = ".";
    bool Folder = false;
    bool Json = false;
    bool Help = false;
    // Worker threads; 0 until the caller puts in the number of cores.
    int Jobs = 0;
    // Rows to show in place of the seven standard cluster sizes; empty for those.
    std::vector<int32_t> ClusterSizes;
    // Where the slack is: the folders (0: none), whole subtrees too, file types, size bands, all
    // at the cluster size At (empty: the volume's own).
    int Top = 0;
    bool Subtrees = false;
    bool ByType = false;
    bool BySize = false;
    std::optional<int32_t> At;
};

struct ParsedOptions
{
    ScanOptions Options;
    // Empty when the command line is good.
    std::string Error;
};

ParsedOptions ParseOptions(const std::vector<std::string_view> &arguments);

// A size such as "512", "4K", "128k" or "1M" (units of 1024 bytes), from 1 byte to 1 GiB.
std::optional<int32_t> ParseClusterSize(std::string_view text);
// A comma-separated list of sizes, at least one.
std::optional<std::vector<int32_t>> ParseClusterSizes(std::string_view text);

// The help text, ending in a newline.
std::string UsageText();

inline constexpr int MaxJobs = 1024;
inline constexpr int MaxTop = 100000;

} // namespace movra
