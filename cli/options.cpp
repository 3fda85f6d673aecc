#include "options.h"

#include <charconv>

namespace movra {

namespace {

constexpr int64_t MaxClusterSize = int64_t(1) << 30;

std::optional<int> ParseCount(std::string_view text, int most)
{
    int count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc {} || end != text.data() + text.size() || count < 1 || count > most)
        return std::nullopt;
    return count;
}

std::optional<int> ParseJobs(std::string_view text)
{
    return ParseCount(text, MaxJobs);
}

} // namespace

std::optional<int32_t> ParseClusterSize(std::string_view text)
{
    int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc {} || end == text.data())
        return std::nullopt;
    const std::string_view unit = text.substr(static_cast<size_t>(end - text.data()));
    int64_t scale = 1;
    if (unit == "K" || unit == "k")
        scale = int64_t(1) << 10;
    else if (unit == "M" || unit == "m")
        scale = int64_t(1) << 20;
    else if (unit == "G" || unit == "g")
        scale = int64_t(1) << 30;
    else if (!unit.empty())
        return std::nullopt;
    if (number < 1 || number > MaxClusterSize / scale)
        return std::nullopt;
    return static_cast<int32_t>(number * scale);
}

std::optional<std::vector<int32_t>> ParseClusterSizes(std::string_view text)
{
    std::vector<int32_t> sizes;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const auto size = ParseClusterSize(
            text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (!size)
            return std::nullopt;
        sizes.push_back(*size);
        if (comma == std::string_view::npos)
            return sizes;
        start = comma + 1;
    }
}

ParsedOptions ParseOptions(const std::vector<std::string_view> &arguments)
{
    ParsedOptions parsed;
    ScanOptions &options = parsed.Options;
    bool havePath = false;
    bool optionsEnded = false;
    const auto fail = [&parsed](std::string message) {
        parsed.Error = std::move(message);
        return parsed;
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (!optionsEnded && argument.size() > 1 && argument.front() == '-') {
            if (argument == "--") {
                optionsEnded = true;
                continue;
            }
            std::string_view name = argument;
            std::optional<std::string_view> value;
            if (const size_t equals = argument.find('=');
                argument.starts_with("--") && equals != std::string_view::npos) {
                name = argument.substr(0, equals);
                value = argument.substr(equals + 1);
            }
            const auto takeValue = [&]() -> std::optional<std::string_view> {
                if (value)
                    return value;
                if (i + 1 < arguments.size())
                    return arguments[++i];
                return std::nullopt;
            };
            const auto noValue = [&]() { return !value; };
            if ((name == "--help" || name == "-h") && noValue()) {
                options.Help = true;
            } else if (name == "--folder" && noValue()) {
                options.Folder = true;
            } else if (name == "--json" && noValue()) {
                options.Json = true;
            } else if (name == "--jobs" || name == "-j") {
                const auto text = takeValue();
                if (!text)
                    return fail(std::string(name) + " needs a number");
                const auto jobs = ParseJobs(*text);
                if (!jobs)
                    return fail("bad number of jobs '" + std::string(*text) + "' (1 to "
                        + std::to_string(MaxJobs) + ")");
                options.Jobs = *jobs;
            } else if (name == "--cluster-sizes") {
                const auto text = takeValue();
                if (!text)
                    return fail("--cluster-sizes needs a list such as 4K,32K,128K,1M");
                const auto sizes = ParseClusterSizes(*text);
                if (!sizes)
                    return fail("bad cluster sizes '" + std::string(*text)
                        + "' (a list such as 4K,32K,128K,1M; each from 1 byte to 1G)");
                options.ClusterSizes = *sizes;
            } else if (name == "--top") {
                const auto text = takeValue();
                const auto top = text ? ParseCount(*text, MaxTop) : std::nullopt;
                if (!top)
                    return fail(
                        "--top needs a number of folders from 1 to " + std::to_string(MaxTop));
                options.Top = *top;
            } else if (name == "--subtrees" && noValue()) {
                options.Subtrees = true;
            } else if (name == "--by-type" && noValue()) {
                options.ByType = true;
            } else if (name == "--by-size" && noValue()) {
                options.BySize = true;
            } else if (name == "--at") {
                const auto text = takeValue();
                const auto size = text ? ParseClusterSize(*text) : std::nullopt;
                if (!size)
                    return fail("--at needs a cluster size such as 512, 4K or 1M (1 byte to 1G)");
                options.At = *size;
            } else {
                return fail("unknown option '" + std::string(argument) + "'");
            }
            continue;
        }
        if (havePath)
            return fail("only one path may be given");
        options.Path = std::string(argument);
        havePath = true;
    }
    if (options.Path.empty())
        return fail("the path is empty");
    return parsed;
}

std::string UsageText()
{
    return "Usage: movra-scan [OPTIONS] [PATH]\n"
           "Shows how much space the files of a volume lose to cluster slack at each cluster "
           "size.\n"
           "Scans the whole volume that holds PATH (default: the current directory) from its mount "
           "point.\n"
           "\n"
           "Options:\n"
           "  --folder              scan only the tree below PATH\n"
           "  --cluster-sizes LIST  rows for these cluster sizes instead of 512 to 64K (e.g. "
           "4K,32K,128K,1M)\n"
           "  --jobs N, -j N        walk with N threads (default: one per core); 1 walks in one "
           "thread\n"
           "  --top N               also list the N folders whose own files lose the most "
           "slack\n"
           "  --subtrees            with --top, rank whole subtrees too (alone: the top 20)\n"
           "  --by-type             also list slack per file extension (the top N types, default "
           "20)\n"
           "  --by-size             also show slack per file size, in powers of two\n"
           "  --at SIZE             the cluster size of those tables (default: the volume's "
           "own)\n"
           "  --json                write one JSON document to standard output\n"
           "  --help, -h            show this text\n"
           "\n"
           "Exit status: 0 when complete, 1 when some directories could not be read, 2 for bad "
           "usage\n"
           "or a missing path, 130 when interrupted (the figures printed are partial).\n";
}

} // namespace movra
