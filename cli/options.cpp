/*
 * Turns the command line into a ScanOptions and writes the help text, both from one table of
 * option rows. ParseOptions finds the row of each option and calls its Apply function, which
 * stores the value and returns an empty string, or returns a message for the user and leaves the
 * option as it was. Values with a syntax of their own, such as sizes and targets, go through
 * parsers that report failure by an Error field or an empty optional. Once all arguments are read,
 * CheckCombination refuses options that exclude each other, and the default scope is filled in.
 */
#include "cli/options.h"

#include "core/textescape.h"
#include "core/translate.h"

#include <algorithm>
#include <charconv>

namespace movra {

namespace {

// "a fat32", "an exfat": the format's name after its article.
std::string WithArticle(CopyFormat format)
{
    // ParseTarget and ParseRecommend use only the article, to choose between two whole sentences,
    // so that a translator never has to join an article to a name.
    const std::string_view name = CopyFormatName(format);
    return (name.starts_with('e') ? "an " : "a ") + std::string(name);
}

// 2^30 still fits the int32_t that ParseClusterSize returns; 2^31 would not.
constexpr int64_t MaxClusterSize = int64_t(1) << 30;
// N_ only marks the text for translation. The messages that use it pass it through Tr when they
// are made, by which time main has set the locale.
const char *const SizeHint = N_("sizes such as 512, 4K or 1M, from 1 byte to 1G");

// What the user typed, escaped so that no control character or broken UTF-8 reaches the
// terminal with the message.
std::string ApplyFolder(ScanOptions &options, std::string_view)
{
    // --folder and --volume write the same field, so the last one given holds. ScopeGiven keeps
    // ParseOptions from replacing the choice by its default.
    options.Folder = true;
    options.ScopeGiven = true;
    return {};
}

std::string ApplyVolume(ScanOptions &options, std::string_view)
{
    options.Folder = false;
    options.ScopeGiven = true;
    return {};
}

std::string ApplyJson(ScanOptions &options, std::string_view)
{
    options.Json = true;
    return {};
}

std::string ApplyHuman(ScanOptions &options, std::string_view)
{
    options.HumanReadable = true;
    return {};
}

std::string ApplyHelp(ScanOptions &options, std::string_view)
{
    options.Help = true;
    return {};
}

std::string ApplyVersion(ScanOptions &options, std::string_view)
{
    options.Version = true;
    return {};
}

std::string ApplyJobs(ScanOptions &options, std::string_view text)
{
    // The number must take up the whole text: from_chars stops at the first character that is no
    // digit, so "4x" leaves end short of the text's end and is refused. Empty text and a number
    // too large for an int come back as errors. The lowest value is 1 because 0 in Jobs means that
    // none was asked for, and main then takes DefaultJobs.
    int jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    if (error != std::errc {} || end != text.data() + text.size() || jobs < 1 || jobs > MaxJobs)
        return Fill(Tr("bad number of jobs %1 (1 to %2)"), {Quoted(text), std::to_string(MaxJobs)});
    options.Jobs = jobs;
    return {};
}

std::string ApplyClusterSizes(ScanOptions &options, std::string_view text)
{
    ParsedClusterSizes parsed = ParseClusterSizes(text);
    if (!parsed.Error.empty())
        return parsed.Error;
    // The list replaces an earlier one as a whole, so a second --cluster-sizes does not add to the
    // first.
    options.ClusterSizes = std::move(parsed.Sizes);
    return {};
}

std::string ApplyTop(ScanOptions &options, std::string_view text)
{
    // Parsed as strictly as the number of jobs. A Top of 0 stands for "not given" in ParseOptions
    // and in the report, so 0 cannot be accepted from the user.
    int top = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), top);
    if (error != std::errc {} || end != text.data() + text.size() || top < 1 || top > MaxTop)
        return Fill(
            Tr("bad number of folders %1 (1 to %2)"), {Quoted(text), std::to_string(MaxTop)});
    options.Top = top;
    return {};
}

std::string ApplySubtrees(ScanOptions &options, std::string_view)
{
    options.Subtrees = true;
    return {};
}

std::string ApplyByType(ScanOptions &options, std::string_view)
{
    options.ByType = true;
    return {};
}

std::string ApplyBySize(ScanOptions &options, std::string_view)
{
    options.BySize = true;
    return {};
}

std::string ApplyAt(ScanOptions &options, std::string_view text)
{
    // Takes a single size with the same syntax as an item of --cluster-sizes, so 4K and 4096 both
    // store 4096. It need not be a power of two here.
    const auto size = ParseClusterSize(text);
    if (!size)
        return Fill(Tr("bad cluster size %1 (%2)"), {Quoted(text), Tr(SizeHint)});
    options.At = *size;
    return {};
}

std::string ApplyFromList(ScanOptions &options, std::string_view text)
{
    // An empty file name would look like an option not given, as the rest of the program tells by
    // FromList being empty whether a list is to be read. The same holds for the other options kept
    // as strings.
    if (text.empty())
        return Tr("--from-list needs a file, or - for standard input");
    options.FromList = std::string(text);
    return {};
}

std::string ApplyNull(ScanOptions &options, std::string_view)
{
    options.Null = true;
    return {};
}

std::string ApplyPercentDecode(ScanOptions &options, std::string_view)
{
    options.PercentDecode = true;
    return {};
}

std::string ApplyListFormat(ScanOptions &options, std::string_view text)
{
    if (text.empty())
        return Tr("--list-format needs a format such as '%s %p'");
    options.ListFormat = std::string(text);
    return {};
}

std::string ApplyCsv(ScanOptions &options, std::string_view text)
{
    // The table's name is checked here, so that a misspelt one is refused before the scan rather
    // than after it.
    if (text != "rows" && text != "folders" && text != "types" && text != "sizes")
        return Fill(Tr("bad table %1 for --csv (rows, folders, types or sizes)"), {Quoted(text)});
    options.Csv = std::string(text);
    return {};
}

// The option's file, which must not be empty.
std::string ApplyFile(std::string &into, std::string_view option, std::string_view text)
{
    // The callers' fields mean "not given" when empty, so --save= with nothing after it has to be
    // an error; otherwise the scan would run and save nothing.
    if (text.empty())
        return Fill(Tr("%1 needs a file"), {option});
    into = std::string(text);
    return {};
}

std::string ApplySave(ScanOptions &options, std::string_view text)
{
    return ApplyFile(options.Save, "--save", text);
}

std::string ApplyLoad(ScanOptions &options, std::string_view text)
{
    return ApplyFile(options.Load, "--load", text);
}

std::string ApplyCompare(ScanOptions &options, std::string_view text)
{
    return ApplyFile(options.Compare, "--compare", text);
}

std::string ApplyMerge(ScanOptions &options, std::string_view)
{
    options.Merge = true;
    return {};
}

std::string ApplyTarget(ScanOptions &options, std::string_view text)
{
    // Only the syntax and the sizes are checked at this point; a text that names no format is
    // taken as a folder without looking at the disk.
    ParsedTarget parsed = ParseTarget(text);
    if (!parsed.Error.empty())
        return parsed.Error;
    options.Target = std::move(parsed.Target);
    return {};
}

std::string ApplyRecommend(ScanOptions &options, std::string_view text)
{
    ParsedRecommend parsed = ParseRecommend(text);
    if (!parsed.Error.empty())
        return parsed.Error;
    options.Recommend = parsed.Recommend;
    return {};
}

std::string ClusterRange(CopyFormat format)
{
    // The range is worded for the message only; whether a size is accepted is decided by
    // ClusterSizeAllowed. The two have to be kept in step.
    return Fill(Tr("clusters of %1 are powers of two from 512 to %2"),
        {CopyFormatName(format), format == CopyFormat::ExFat ? "32M" : "64K"});
}

// The format before the first colon, if the text starts with one.
std::optional<CopyFormat> LeadingFormat(std::string_view text, std::string_view &rest)
{
    // For "exfat:128K:64G" the rest is "128K:64G". It is written only when a format was
    // recognised, so callers must not read it otherwise. A text without a colon has no format,
    // even if it is a format's name alone.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto format = ParseCopyFormat(text.substr(0, colon));
    if (format)
        rest = text.substr(colon + 1);
    return format;
}

// Translators: an option's help goes on in a column of its own: keep each of its lines under
// 52 columns, and the option names and the capital placeholders as they are.
constexpr OptionRow Options[] = {
    {"--folder", 0, {}, N_("scan the tree below PATH (the default with a PATH)"), ApplyFolder},
    {"--volume", 0, {},
        N_("scan the whole volume that holds PATH, from its\n"
           "mount point (the default without a PATH)"),
        ApplyVolume},
    {"--cluster-sizes", 0, "LIST",
        N_("rows for these cluster sizes in place of 512 to\n"
           "64K, such as 4K,32K,128K,1M"),
        ApplyClusterSizes},
    {"--jobs", 'j', "N", N_("walk with N threads (default: one per core)"), ApplyJobs},
    {"--human-readable", 'h', {},
        N_("sizes in powers of 1024 with one decimal (68.4K),\n"
           "rounded up as by du -h"),
        ApplyHuman},
    {"--top", 0, "N", N_("also list the N folders whose own files lose\nthe most slack"), ApplyTop},
    {"--subtrees", 0, {}, N_("with --top, rank whole subtrees too (without\n--top: the top 20)"),
        ApplySubtrees},
    {"--by-type", 0, {},
        N_("also list the slack per file extension (the\ntop N types, default 20)"), ApplyByType},
    {"--by-size", 0, {}, N_("also show the slack per file size, in powers\nof two"), ApplyBySize},
    {"--at", 0, "SIZE", N_("the cluster size of those tables (default: the\nvolume's own)"),
        ApplyAt},
    {"--target", 0, "TARGET",
        N_("also tell whether a copy of the tree fits on a FAT\n"
           "or exFAT volume, and what it takes there: TARGET is\n"
           "FORMAT:CLUSTER[:SIZE] (fat12, fat16, fat32 or\n"
           "exfat; SIZE a fresh volume's, e.g. exfat:128K:64G)\n"
           "or a folder on a mounted FAT or exFAT volume"),
        ApplyTarget},
    {"--recommend", 0, "FMT:SIZE",
        N_("also list every cluster size format FMT allows on\n"
           "a fresh volume of SIZE, with what the copy takes,\n"
           "what is left and the slack (e.g. exfat:64G)"),
        ApplyRecommend},
    {"--json", 0, {}, N_("write one JSON document with exact figures"), ApplyJson},
    {"--csv", 0, "TABLE",
        N_("write one table as CSV: rows, folders, types or\n"
           "sizes"),
        ApplyCsv},
    {"--from-list", 0, "FILE",
        N_("count the files of a list (- for standard input)\n"
           "in place of a walk, one record a line"),
        ApplyFromList},
    {"--null", 0, {}, N_("the list's records end in NUL, not newline"), ApplyNull},
    {"--list-format", 0, "FORMAT",
        N_("the list's columns as find's printf directives\n"
           "%s %b %k %D %i %n %y %p, %* to skip a column\n(default '%s %p')"),
        ApplyListFormat},
    {"--percent-decode", 0, {},
        N_("the list's paths are percent-encoded (%XX), as\na policy engine's LIST writes them"),
        ApplyPercentDecode},
    {"--save", 0, "FILE", N_("also save the scan, with its tables at every\nrow's cluster size"),
        ApplySave},
    {"--load", 0, "FILE", N_("report a saved scan in place of a walk"), ApplyLoad},
    {"--compare", 0, "OLD",
        N_("compare a saved scan with a scan of PATH, or\n"
           "with the saved scan --load names"),
        ApplyCompare},
    {"--merge", 0, {}, N_("report the saved scans given as FILEs as one"), ApplyMerge},
    {"--help", 0, {}, N_("show this text"), ApplyHelp},
    {"--version", 0, {}, N_("show the version"), ApplyVersion},
};

const OptionRow *FindLong(std::string_view name)
{
    // The name is compared whole and with its dashes, so a shortened option such as --sub is
    // unknown.
    for (const OptionRow &row : OptionTable()) {
        if (row.Long == name)
            return &row;
    }
    return nullptr;
}

const OptionRow *FindShort(char name)
{
    for (const OptionRow &row : OptionTable()) {
        // Rows without a short form hold 0 in Short, which must not count as a match.
        if (row.Short != 0 && row.Short == name)
            return &row;
    }
    return nullptr;
}

std::string OptionName(const OptionRow &row)
{
    return std::string(row.Long);
}

// What the options ask for together, or why they cannot be had together.
std::string CheckCombination(const ScanOptions &options)
{
    // The copy's model is gathered from the names a walk meets, which neither a list's records
    // nor a saved scan keep.
    if ((options.Target || options.Recommend)
        && (options.Merge || !options.Load.empty() || !options.Compare.empty()
            || !options.FromList.empty() || !options.Csv.empty()))
        return Fill(Tr("%1 needs a walk of the tree: not with --from-list, --load, --merge, "
                       "--compare or --csv"),
            {options.Target ? "--target" : "--recommend"});
    // A merge takes its several files from Paths, so it is settled here, ahead of the check that
    // allows a single path.
    if (options.Merge) {
        if (!options.ClusterSizes.empty())
            return Tr("--cluster-sizes cannot change the rows of a saved scan");
        if (options.Paths.empty())
            return Tr("--merge needs the saved scans to merge (FILE...)");
        if (!options.Load.empty() || !options.FromList.empty() || !options.Compare.empty())
            return Tr("--merge takes only saved scans, not --load, --from-list or --compare");
        return {};
    }
    if (!options.ClusterSizes.empty() && (options.Merge || !options.Load.empty()))
        return Tr("--cluster-sizes cannot change the rows of a saved scan");
    if (options.Paths.size() > 1)
        return Tr("only one path may be given");
    if (!options.FromList.empty() && !options.Load.empty())
        return Tr("--from-list and --load cannot be given together");
    // PathGiven is asked, not Path: only the flag tells a path the user typed from the one used
    // without any.
    if (!options.Load.empty() && options.PathGiven)
        return Tr("--load reads a saved scan: no PATH may be given with it");
    if (!options.FromList.empty() && options.PathGiven)
        return Tr("--from-list reads a list: no PATH may be given with it");
    // The report is written in one format. It looks at Csv before Json, so without this check
    // --json would be dropped without a word.
    if (options.Json && !options.Csv.empty())
        return Tr("--json and --csv cannot be given together");
    // A comparison is reported before Csv is looked at, so the CSV table asked for would never be
    // written.
    if (!options.Compare.empty() && !options.Csv.empty())
        return Tr("--compare writes no CSV table");
    // These three only say how a list's records are read. When several are given without a list,
    // the message names one of them: --null first, then --percent-decode, then --list-format.
    if ((options.Null || !options.ListFormat.empty() || options.PercentDecode)
        && options.FromList.empty())
        return Fill(Tr("%1 needs --from-list"),
            {options.Null                   ? "--null"
                    : options.PercentDecode ? "--percent-decode"
                                            : "--list-format"});
    return {};
}

} // namespace

// Both lookups and UsageText go through this table, so a new row is recognised and shown in the
// help at once, in the order of the rows. The rows have static storage, so the span and pointers
// to its rows stay valid for the whole run.
std::span<const OptionRow> OptionTable()
{
    return Options;
}

// Reads a whole number with at most one unit letter, K, M or G in either case, in powers of 1024:
// "4K" gives 4096. Signs, fractions and longer units fail: "-4K" parses as -4 and is below 1,
// "1.5M" leaves ".5M" as its unit, and "4KB" leaves "KB".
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
    // The limit is divided rather than the number multiplied, so a huge number cannot overflow.
    // With G the quotient is 1, so 1G passes and 2G is refused; with K it is 1048576.
    if (number < 1 || number > MaxClusterSize / scale)
        return std::nullopt;
    return static_cast<int32_t>(number * scale);
}

// Like ParseClusterSize, but for whole volumes: it also knows T and returns 64 bits. Empty text,
// an unknown unit or a size out of range gives nullopt.
std::optional<int64_t> ParseVolumeSize(std::string_view text)
{
    int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc {} || end == text.data())
        return std::nullopt;
    const std::string_view unit = text.substr(static_cast<size_t>(end - text.data()));
    constexpr std::string_view units = "KMGT";
    int shift = 0;
    if (unit.size() == 1) {
        const char letter = unit[0] >= 'a' && unit[0] <= 'z' ? unit[0] - 'a' + 'A' : unit[0];
        const size_t at = units.find(letter);
        if (at == std::string_view::npos)
            return std::nullopt;
        // The letter's place in units gives the power of 1024: G is at index 2, so the shift is 30
        // and "64G" becomes 64 << 30 = 68719476736.
        shift = 10 * static_cast<int>(at + 1);
    } else if (!unit.empty()) {
        return std::nullopt;
    }
    // The limit is 1024T. Shifting it down before the comparison keeps number << shift from
    // overflowing: with T, shift 40, the largest number allowed is 1024.
    constexpr int64_t Largest = int64_t(1) << 50;
    if (number < 1 || number > (Largest >> shift))
        return std::nullopt;
    return number << shift;
}

// Reads FORMAT:CLUSTER[:SIZE], or takes the text as a folder when it does not start with a known
// format and a colon, so "/mnt/a:b" is a folder although it has a colon. A folder whose name
// begins like a format can still be given with "./" before it. Target is meant to be used only
// when Error is empty.
ParsedTarget ParseTarget(std::string_view text)
{
    ParsedTarget parsed;
    std::string_view rest;
    const auto format = LeadingFormat(text, rest);
    if (!format) {
        if (text.empty())
            parsed.Error = Tr("--target needs FORMAT:CLUSTER[:SIZE] or a folder");
        parsed.Target.Folder = std::string(text);
        return parsed;
    }
    const size_t colon = rest.find(':');
    // Without a second colon, colon is npos and substr takes all of the rest: "exfat:128K" gives
    // "128K". With one, "128K:64G" is cut to "128K".
    const std::string_view clusterText = rest.substr(0, colon);
    const auto cluster = ParseClusterSize(clusterText);
    if (!cluster || !ClusterSizeAllowed(*format, *cluster)) {
        parsed.Error = Fill(Tr("bad cluster size %1 in --target (%2)"),
            {Quoted(clusterText), ClusterRange(*format)});
        return parsed;
    }
    parsed.Target.Format = *format;
    parsed.Target.ClusterSize = *cluster;
    // Without a size VolumeBytes stays unset. A colon with nothing after it is not the same: the
    // empty size then fails to parse.
    if (colon == std::string_view::npos)
        return parsed;
    const std::string_view sizeText = rest.substr(colon + 1);
    const auto size = ParseVolumeSize(sizeText);
    if (!size) {
        parsed.Error = Fill(Tr("bad volume size %1 in --target (sizes such as 256M, 64G or 2T)"),
            {Quoted(sizeText)});
        return parsed;
    }
    // The cluster size is already known to suit the format; this asks whether it suits a volume of
    // that size as well, since the number of clusters has limits too.
    if (!FormatVolume(*format, *size, *cluster)) {
        // English takes "an" before "exfat": two texts, which other languages may word alike.
        const bool an = WithArticle(*format).starts_with("an ");
        parsed.Error = Fill(an ? Tr("an %1 volume of %2 cannot have clusters of %3 (too few or too "
                                    "many of them for the format)")
                               : Tr("a %1 volume of %2 cannot have clusters of %3 (too few or too "
                                    "many of them for the format)"),
            {CopyFormatName(*format), SizeText(*size), SizeText(*cluster)});
        return parsed;
    }
    parsed.Target.VolumeBytes = size;
    return parsed;
}

ParsedRecommend ParseRecommend(std::string_view text)
{
    ParsedRecommend parsed;
    std::string_view rest;
    const auto format = LeadingFormat(text, rest);
    // An unknown format and a bad size both leave size empty and share one message, which shows
    // the full syntax. rest is read only when there is a format, as LeadingFormat leaves it unset
    // otherwise.
    const auto size = format ? ParseVolumeSize(rest) : std::nullopt;
    if (!size) {
        parsed.Error = Fill(Tr("bad --recommend %1 (FORMAT:SIZE with FORMAT fat12, fat16, fat32 "
                               "or exfat, such as exfat:64G)"),
            {Quoted(text)});
        return parsed;
    }
    // Tries the powers of two from the first shift to the last and stops at the first that makes a
    // volume. A size for which none does is refused now, rather than after a walk that would have
    // nothing to list.
    bool any = false;
    for (int shift = CopyClusterShiftFirst; shift <= CopyClusterShiftLast && !any; ++shift)
        any = FormatVolume(*format, *size, int64_t(1) << shift).has_value();
    if (!any) {
        const bool an = WithArticle(*format).starts_with("an ");
        parsed.Error = Fill(an ? Tr("no cluster size makes an %1 volume of %2")
                               : Tr("no cluster size makes a %1 volume of %2"),
            {CopyFormatName(*format), SizeText(*size)});
        return parsed;
    }
    parsed.Recommend = {*format, *size};
    return parsed;
}

// Reads a comma-separated list into sizes in rising order without duplicates: "32K,4K,4096" gives
// 4096 and 32768. One bad item fails the whole list, and Sizes is then empty; on success it holds
// at least one size.
ParsedClusterSizes ParseClusterSizes(std::string_view text)
{
    ParsedClusterSizes parsed;
    if (text.empty()) {
        parsed.Error = Tr("--cluster-sizes needs a list such as 4K,32K,128K,1M");
        return parsed;
    }
    size_t start = 0;
    for (int item = 1;; ++item) {
        // After a trailing comma start equals the text's length, which find and substr both
        // accept. "4K," therefore gives an empty second item, reported as such, and not a list of
        // one.
        const size_t comma = text.find(',', start);
        const std::string_view part =
            text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const auto size = ParseClusterSize(part);
        if (!size) {
            // The item and its place only: the whole list may be long.
            const std::string number = std::to_string(item);
            parsed.Error = part.empty()
                ? Fill(Tr("item %1 of --cluster-sizes is empty"), {number})
                : Fill(Tr("bad cluster size %1, item %2 of --cluster-sizes (%3)"),
                    {Quoted(part), number, Tr(SizeHint)});
            parsed.Sizes.clear();
            return parsed;
        }
        parsed.Sizes.push_back(*size);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    // unique drops only neighbours that are equal, so the sort has to come first.
    std::sort(parsed.Sizes.begin(), parsed.Sizes.end());
    parsed.Sizes.erase(std::unique(parsed.Sizes.begin(), parsed.Sizes.end()), parsed.Sizes.end());
    return parsed;
}

// Stops at the first error, with Error set and the options filled only up to there, so a caller
// has to look at Error before using them. --help and --version are stored like other flags and
// acted on by the caller, which means that a mistake elsewhere on the line is reported in their
// place.
ParsedOptions ParseOptions(const std::vector<std::string_view> &arguments)
{
    ParsedOptions parsed;
    ScanOptions &options = parsed.Options;
    bool optionsEnded = false;
    // Returns a copy of parsed with the message stored, so that an error can be returned in one
    // statement.
    const auto fail = [&parsed](std::string message) {
        parsed.Error = std::move(message);
        return parsed;
    };
    // Runs the option with its value, taking the value from the next argument when it has none
    // of its own; false with the error stored when it fails.
    size_t i = 0;
    const auto apply = [&](const OptionRow &row, std::string_view shownName, bool hasValue,
                           std::string_view value) {
        // An empty Value in the row marks an option without a value. Giving it one, as in
        // --json=1, is an error rather than being ignored.
        if (row.Value.empty()) {
            if (hasValue) {
                parsed.Error = Fill(Tr("option %1 takes no value"), {Quoted(shownName)});
                return false;
            }
        } else if (!hasValue) {
            if (i + 1 >= arguments.size()) {
                parsed.Error =
                    Fill(Tr("option %1 needs a value (%2)"), {Quoted(shownName), row.Value});
                return false;
            }
            // The next argument is taken whatever it looks like, so "--from-list -" gets its dash,
            // and "--save --json" saves to a file named --json. Moving i, which the loop below
            // shares, keeps that argument from being read again as an option or a path.
            value = arguments[++i];
        }
        parsed.Error = row.Apply(options, value);
        return parsed.Error.empty();
    };
    for (; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // A lone "-" and an empty argument are too short to be options and count as paths. The
        // first path goes into Path and all of them into Paths, from which a merge reads its files
        // and CheckCombination sees that there are too many.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            if (!options.PathGiven)
                options.Path = std::string(argument);
            options.Paths.emplace_back(argument);
            options.PathGiven = true;
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument.starts_with("--")) {
            // Only the first "=" divides name and value, so a value may hold others. "--save=" has
            // a value, an empty one, and does not take the next argument.
            const size_t equals = argument.find('=');
            const std::string_view name = argument.substr(0, equals);
            const OptionRow *row = FindLong(name);
            if (!row)
                return fail(Fill(Tr("unknown option %1"), {Quoted(name)}));
            const bool hasValue = equals != std::string_view::npos;
            if (!apply(*row, name, hasValue, hasValue ? argument.substr(equals + 1) : ""))
                return parsed;
            continue;
        }
        // One or more short options; the first that takes a value takes the rest as its value.
        for (size_t at = 1; at < argument.size(); ++at) {
            // "-hj4" sets -h and then gives -j the value 4, while "-j 4" has nothing left in its
            // argument and takes the next one. "-jh" hands "h" to -j, which refuses it as a
            // number.
            const OptionRow *row = FindShort(argument[at]);
            const std::string shownName = std::string("-") + argument[at];
            if (!row)
                return fail(Fill(Tr("unknown option %1"), {Quoted(shownName)}));
            const bool rest = !row->Value.empty() && at + 1 < argument.size();
            if (!apply(*row, shownName, rest, rest ? argument.substr(at + 1) : ""))
                return parsed;
            // The value has used up the rest of the argument, so its characters must not be read
            // as further options.
            if (!row->Value.empty())
                break;
        }
    }
    // Combinations are checked only after the whole line is read, so the order in which options
    // are given does not matter.
    if (const std::string error = CheckCombination(options); !error.empty())
        return fail(error);
    if (options.Path.empty())
        return fail(Tr("the path is empty"));
    // The default scope waits until here because a path may come after all the options: with a
    // path it is the folder, without one the whole volume.
    if (!options.ScopeGiven)
        options.Folder = options.PathGiven;
    // CSV tables, a comparison and a saved scan can use the size as well, so they silence the
    // warning. It does not stop the run.
    if (options.At && options.Top == 0 && !options.Subtrees && !options.ByType && !options.BySize
        && options.Csv.empty() && options.Compare.empty() && options.Save.empty())
        parsed.Warning = Tr("--at sets the cluster size of the tables of --top, --subtrees, "
                            "--by-type and --by-size, and none was asked for");
    return parsed;
}

std::string UsageText()
{
    // Translators: keep the lines under 80 columns, and the option names and the capital
    // placeholders (PATH, FILE, OLD, NEW) as they are.
    std::string text =
        Tr("Usage: movra-scan [OPTIONS] [PATH]\n"
           "       movra-scan [OPTIONS] --from-list FILE\n"
           "       movra-scan [OPTIONS] --load FILE\n"
           "       movra-scan [OPTIONS] --compare OLD [PATH | --load NEW]\n"
           "       movra-scan [OPTIONS] --merge FILE...\n"
           "Shows how much space files lose to cluster slack at each cluster size.\n"
           "Scans the tree below PATH, or without a PATH the whole volume that holds\n"
           "the current directory.\n"
           "\n"
           "Options:\n");
    // Names in a column of their own; a help text of several lines goes on below itself.
    constexpr size_t column = 25;
    for (const OptionRow &row : OptionTable()) {
        // Four spaces stand in for "-j, " where there is no short form, so that the long names
        // line up.
        std::string names = row.Short ? std::string("-") + row.Short + ", " : "    ";
        names.append(OptionName(row));
        if (!row.Value.empty())
            names.append(" ").append(row.Value);
        text.append("  ").append(names);
        // "-j, --jobs N" is 12 characters long and gets 13 spaces. Names that reach the column's
        // width still get one space, so that they do not run into the help.
        text.append(names.size() < column ? column - names.size() : 1, ' ');
        // Tr gets a bare pointer without a length, so Help must view a whole string literal, up to
        // its terminating zero.
        for (const char c : std::string_view(Tr(row.Help.data()))) {
            text.push_back(c);
            // The two extra spaces are the indent before the names: help text starts after 27
            // characters on its first line and on those that follow.
            if (c == '\n')
                text.append(column + 2, ' ');
        }
        text.push_back('\n');
    }
    text.append("\n");
    text.append(Tr("An option given more than once takes its last value; of --folder and --volume\n"
                   "the last one given holds.\n"
                   "\n"
                   "Exit status: 0 when the scan is complete; 1 when some directories could not\n"
                   "be read or a list had bad records; 2 for bad usage, a path or saved scan that\n"
                   "cannot be read, or a report or saved scan that could not be written in full;\n"
                   "3 with --target when the tree does not fit or something in it cannot be\n"
                   "copied (1 goes first: the answer is then incomplete); 128 + the signal when\n"
                   "interrupted by Ctrl-C (130), SIGHUP (129) or SIGTERM (143), with the figures\n"
                   "printed marked partial.\n"));
    return text;
}

std::string VersionText()
{
    // The three parts are joined as adjacent literals, so MOVRA_VERSION has to be defined as a
    // quoted string.
    return "movra-scan " MOVRA_VERSION "\n";
}

} // namespace movra
