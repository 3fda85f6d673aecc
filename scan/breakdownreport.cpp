/*
 * Turns a finished breakdown into output of two kinds: tables for a terminal and members for an
 * open JSON object. Both consult the result's Settings to decide which sections appear, so the
 * conditions in the two have to be kept alike. For text, each table is built as rows of
 * ready-formatted cells, which Columns measures and pads into one string; the histogram then walks
 * that string line by line to add its bars. The JSON takes the plain figures, untouched by the
 * text style. No state is kept between calls.
 */
#include "scan/breakdownreport.h"

#include "core/numberformat.h"
#include "core/textescape.h"
#include "scan/scanreport.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace movra {

namespace {

// In terminal cells. The bars keep this much even where the table leaves less room, so on a narrow
// terminal a line may run past the edge.
constexpr int MinBarWidth = 10;

using Cells = std::vector<std::string>;

// Columns right-aligned except those marked left, padded by the columns their text takes on a
// terminal; two spaces between them and before the first. A row's last column carries no
// trailing spaces.
std::string Columns(const std::vector<Cells> &rows, const std::vector<bool> &left)
{
    // The length of left sets the number of columns: further cells of a row are dropped, and a
    // shorter row ends early. The first pass takes the widest cell of each column, header
    // included, so the unsigned subtraction in the second pass cannot wrap around.
    std::vector<size_t> widths(left.size(), 0);
    for (const Cells &row : rows) {
        for (size_t i = 0; i < row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], static_cast<size_t>(DisplayWidth(row[i])));
    }
    std::string out;
    for (const Cells &row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            const auto length = static_cast<size_t>(DisplayWidth(row[i]));
            const std::string padding(widths[i] - length, ' ');
            line.append("  ");
            if (left[i])
                line.append(row[i]).append(padding);
            else
                line.append(padding).append(row[i]);
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out.append(line).push_back('\n');
    }
    return out;
}

// Ends the heading line itself, so a table can be appended straight after it. A cluster size of
// 4096 with a comma as separator gives ", at 4,096-byte clusters".
std::string AtClusters(const BreakdownResult &result, const TextStyle &style)
{
    return ", at " + Grouped(result.Settings.ClusterSize, style.Separators.Thousands)
        + "-byte clusters\n";
}

// A byte figure: exact and grouped, or in powers of 1024.
std::string Bytes(Int128 value, const TextStyle &style)
{
    return style.HumanReadable ? FormatBinarySize(value, style.Separators)
                               : Grouped(value, style.Separators.Thousands);
}

std::string Count(int64_t value, const TextStyle &style)
{
    return Grouped(value, style.Separators.Thousands);
}

// Serves the folder and the subtree list alike, in the order the entries come; nothing is sorted
// here. Paths are escaped before Columns measures them, so the widths are those of the text that
// is printed. With the path last, a long one does not push the figures apart.
std::string FolderTable(const std::vector<FolderEntry> &folders, const TextStyle &style)
{
    if (folders.empty())
        return "  (no files)\n";
    std::vector<Cells> rows {{"Slack", "Files", "Bytes", "Folder"}};
    for (const FolderEntry &entry : folders) {
        rows.push_back({Bytes(entry.Tally.Slack, style), Count(entry.Tally.Files, style),
            Bytes(entry.Tally.Bytes, style), EscapeName(entry.Path)});
    }
    return Columns(rows, {false, false, false, true});
}

std::string TypeTableText(const BreakdownResult &result, const TextStyle &style)
{
    if (result.Types.empty())
        return "  (no files)\n";
    std::vector<Cells> rows {{"Type", "Files", "Bytes", "Slack"}};
    // Used for the listed types and for the remainder, so that both put their cells in the order
    // of the header above.
    const auto add = [&](std::string name, const SlackTally &tally) {
        rows.push_back({std::move(name), Count(tally.Files, style), Bytes(tally.Bytes, style),
            Bytes(tally.Slack, style)});
    };
    // A type is held without its dot: "jpg" is shown as ".jpg", and an empty type as "(no
    // extension)".
    for (const TypeEntry &entry : result.Types)
        add(entry.Type.empty() ? "(no extension)" : std::string(".").append(EscapeName(entry.Type)),
            entry.Tally);
    // The types beyond those listed share one row, such as "(1 other type)" or "(12 other types)";
    // with none left over there is no row.
    if (result.OtherTypeCount > 0) {
        add(std::string("(")
                .append(Count(result.OtherTypeCount, style))
                .append(result.OtherTypeCount == 1 ? " other type)" : " other types)"),
            result.OtherTypes);
    }
    return Columns(rows, {true, false, false, false});
}

// A bar of eighths of a character cell; any slack at all shows at least one eighth.
std::string Bar(Int128 value, Int128 largest, int width)
{
    static constexpr std::array<std::string_view, 8> Eighths {
        "", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};
    // Also keeps a zero divisor out of the ratio below.
    if (value <= 0 || largest <= 0 || width <= 0)
        return {};
    // No bar is wider than the width, whatever the figures.
    value = std::min(value, largest);
    // Rounded to the nearest eighth: 33 of 100 at width 10 is 26.4 eighths, so 26, drawn as three
    // full blocks and a quarter block. As the value is at most the largest, the result stays
    // within width * 8.
    const auto eighths = std::max<int64_t>(
        1, static_cast<int64_t>(value.ToLongDouble() / largest.ToLongDouble() * width * 8 + 0.5L));
    std::string bar;
    for (int64_t i = 0; i < eighths / 8; ++i)
        bar.append("█");
    bar.append(Eighths[static_cast<size_t>(eighths % 8)]);
    return bar;
}

std::string Histogram(const BreakdownResult &result, const TextStyle &style, int columns)
{
    // The start values are crossed, so that the first band with files sets both. If none has
    // files, last stays -1 and the loop over the slack does not run.
    int first = SizeBandCount;
    int last = -1;
    Int128 largest = 0;
    for (int band = 0; band < SizeBandCount; ++band) {
        if (result.Bands[band].Files == 0)
            continue;
        first = std::min(first, band);
        last = band;
    }
    // The bands between hold no files, so no slack, unless the figures are damaged.
    for (int band = first; band <= last; ++band)
        largest = std::max(largest, result.Bands[band].Slack);
    if (last < 0)
        return "  (no files)\n";
    std::vector<Cells> rows {{"Size", "Files", "Bytes", "Slack"}};
    // Empty bands are dropped at both ends only; one between two filled bands keeps its row, so
    // that the sizes run on without a gap.
    for (int band = first; band <= last; ++band) {
        const SlackTally &tally = result.Bands[band];
        rows.push_back({SizeBandLabel(band), Count(tally.Files, style), Bytes(tally.Bytes, style),
            Bytes(tally.Slack, style)});
    }
    const std::string table = Columns(rows, {true, false, false, false});
    // Every line of the table is as wide as its header; the bars follow two spaces further.
    const size_t headerEnd = table.find('\n');
    // For a table 38 columns wide, used is 40, and a terminal of 80 columns leaves bars of up to
    // 39 cells, with the last column kept free.
    const int used = Utf8Length(std::string_view(table).substr(0, headerEnd)) + 2;
    const int width = std::max(MinBarWidth, columns - used - 1);
    std::string out;
    size_t start = 0;
    // Row 0 is the header and gets no bar; row 1 belongs to band first, so with first at 3, row 2
    // takes the slack of band 4. Columns ends each line with a newline, so the search for one
    // succeeds while start is inside the table.
    for (size_t row = 0; start < table.size(); ++row) {
        const size_t end = table.find('\n', start);
        out.append(table, start, end - start);
        if (row > 0) {
            const std::string bar =
                Bar(result.Bands[static_cast<size_t>(first) + row - 1].Slack, largest, width);
            if (!bar.empty())
                out.append("  ").append(bar);
        }
        out.push_back('\n');
        start = end + 1;
    }
    return out;
}

// Adds its members to an object that the caller has opened and closes afterwards, so that members
// such as the path or the type can go before them.
void WriteTally(JsonWriter &json, const SlackTally &tally)
{
    json.Key("files").Number(tally.Files);
    json.Key("bytes").Number(tally.Bytes);
    json.Key("slack").Number(tally.Slack);
}

void WriteFolders(JsonWriter &json, std::string_view member, const std::vector<FolderEntry> &list)
{
    json.Key(member).BeginArray();
    for (const FolderEntry &entry : list) {
        json.BeginObject().Key("path").Name(entry.Path);
        WriteTally(json, entry.Tally);
        json.EndObject();
    }
    json.EndArray();
}

} // namespace

// Each section brings its own leading newline, which makes the empty line before it. Subtrees has
// no effect while FolderLimit is 0, since that limit governs both folder tables.
std::string FormatBreakdownText(const BreakdownResult &result, const TextStyle &style, int columns)
{
    const BreakdownSettings &settings = result.Settings;
    std::string out;
    if (settings.FolderLimit > 0) {
        out.append("\nFolders whose own files lose the most slack")
            .append(AtClusters(result, style));
        out.append(FolderTable(result.Folders, style));
    }
    if (settings.FolderLimit > 0 && settings.Subtrees) {
        out.append("\nSubtrees that lose the most slack").append(AtClusters(result, style));
        out.append(FolderTable(result.SubtreeFolders, style));
    }
    if (settings.TypeLimit > 0) {
        out.append("\nSlack by file type").append(AtClusters(result, style));
        out.append(TypeTableText(result, style));
    }
    if (settings.BySize) {
        out.append("\nSlack by file size").append(AtClusters(result, style));
        out.append(Histogram(result, style, columns));
    }
    return out;
}

void BreakdownJsonMembers(JsonWriter &json, const BreakdownResult &result)
{
    const BreakdownSettings &settings = result.Settings;
    json.Key("at").Number(settings.ClusterSize);
    if (settings.FolderLimit > 0)
        WriteFolders(json, "top_folders", result.Folders);
    if (settings.FolderLimit > 0 && settings.Subtrees)
        WriteFolders(json, "top_subtrees", result.SubtreeFolders);
    if (settings.TypeLimit > 0) {
        json.Key("by_type").BeginArray();
        for (const TypeEntry &entry : result.Types) {
            // The bare type, without the dot or the "(no extension)" of the text table; files
            // without an extension have an empty type here.
            json.BeginObject().Key("type").Name(entry.Type);
            WriteTally(json, entry.Tally);
            json.EndObject();
        }
        json.EndArray();
        // Written even when no type was left over, with "types" at 0, whereas the text table drops
        // the row.
        json.Key("by_type_rest").BeginObject().Key("types").Number(result.OtherTypeCount);
        WriteTally(json, result.OtherTypes);
        json.EndObject();
    }
    if (settings.BySize) {
        json.Key("by_size").BeginArray();
        // Covers all bands, empty ones too, so the array has the same length for every scan; the
        // text histogram trims its ends.
        for (int band = 0; band < SizeBandCount; ++band) {
            const int64_t to = SizeBandTo(band);
            json.BeginObject().Key("from").Number(SizeBandFrom(band));
            // A negative upper bound means there is none, and is passed on as an empty optional
            // instead of a number.
            json.Key("to").Number(to < 0 ? std::nullopt : std::optional<Int128>(to));
            WriteTally(json, result.Bands[static_cast<size_t>(band)]);
            json.EndObject();
        }
        json.EndArray();
    }
}

int TerminalColumns(int fd)
{
    winsize size {};
    // A terminal can report a width of 0 when its size is not known; that falls through to the
    // environment.
    if (::isatty(fd) && ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    if (const char *text = std::getenv("COLUMNS")) {
        int columns = 0;
        const char *end = text + std::strlen(text);
        // The whole text has to be a positive number that fits an int: "120" is taken, while
        // "120x", " 120", "0" and an empty text lead to the default.
        const auto [stop, error] = std::from_chars(text, end, columns);
        if (error == std::errc {} && stop == end && columns > 0)
            return columns;
    }
    return 80;
}

} // namespace movra
