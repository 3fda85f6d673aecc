/*
 * Turns a finished or partial ScanResult into output: an aligned text report, a JSON object, or
 * messages about the directories that could not be read. The formatters take the result as const
 * and return a string, so its rows, own-row mark and modelled allocation must already be in place,
 * as PlaceRows leaves them. They share the helpers for padding and cause names and the result's
 * own queries on scope and capacity. A figure that has no value reads as a word or a dash in the
 * text and as null in the JSON.
 */
#include "cli/scanreport.h"

#include "cli/breakdownreport.h"
#include "core/numberformat.h"
#include "core/textescape.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace movra {

namespace {

// The shortest text that reads back as the same double, always with a fraction or exponent so
// that readers take it for a real number.
std::string JsonReal(double value)
{
    // The shortest form of a double is far below 64 characters. std::to_chars ignores the locale,
    // so the fraction mark is a point, which the search below relies on.
    std::array<char, 64> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), result.ptr);
    // 12 is written as "12" and becomes "12.0"; 0.5 and 1e+20 already hold one of the two
    // characters and stay as they are.
    if (text.find_first_of(".e") == std::string::npos)
        text.append(".0");
    return text;
}

std::string_view CauseName(DirFailure cause)
{
    // There is no default label, so compilers that check switches over enums can point out a cause
    // added later.
    switch (cause) {
    case DirFailure::AccessDenied:
        return "access denied";
    case DirFailure::Vanished:
        return "vanished";
    case DirFailure::Other:
        break;
    }
    return "other";
}

// With right set the padding goes before the text, which lines up numbers at their last digit;
// otherwise it follows the text, as for labels.
void AppendPadded(std::string &out, std::string_view text, size_t width, bool right)
{
    const auto length = static_cast<size_t>(Utf8Length(text));
    // The sizes are unsigned, so a plain subtraction would wrap for a text wider than the column.
    // Such a text gets no padding and is written in full: "Cluster size" in a width of 14 gets 2
    // spaces.
    const std::string padding(width > length ? width - length : 0, ' ');
    if (right)
        out.append(padding).append(text);
    else
        out.append(text).append(padding);
}

// A byte figure of the text report: exact and grouped, or in powers of 1024.
std::string Bytes(Int128 value, const TextStyle &style)
{
    return style.HumanReadable ? FormatBinarySize(value, style.Separators)
                               : Grouped(value, style.Separators.Thousands);
}

// The same with its unit where it is exact.
std::string BytesWithUnit(Int128 value, const TextStyle &style)
{
    return style.HumanReadable ? Bytes(value, style) : Bytes(value, style) + " bytes";
}

// All cells are made as text first, since a column's width is known only once its widest cell is;
// the heading is row 0 of the table and is measured with the rest.
std::string RowTable(const ScanResult &result, const TextStyle &style)
{
    const std::string_view sep = style.Separators.Thousands;
    using Cells = std::array<std::string, 5>;
    std::vector<Cells> table {{"Cluster size", "Clusters", "Allocated", "Slack", "Slack %"}};
    for (const ClusterRow &row : result.Rows) {
        const auto percent = SlackPercentOf(row);
        table.push_back({Bytes(row.ClusterSize, style), Grouped(row.Clusters, sep),
            Bytes(AllocatedBytesOf(row), style), Bytes(row.Slack, style),
            percent ? FormatPercent(*percent, 1, style.Separators.Decimal) + " %" : "-"});
    }
    std::array<size_t, 5> widths {};
    for (const Cells &cells : table) {
        for (size_t i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], static_cast<size_t>(Utf8Length(cells[i])));
    }
    std::string out;
    for (size_t r = 0; r < table.size(); ++r) {
        out.append(r > 0 && static_cast<int>(r - 1) == result.OwnRow ? "* " : "  ");
        for (size_t i = 0; i < widths.size(); ++i) {
            if (i > 0)
                out.append("  ");
            AppendPadded(out, table[r][i], widths[i], true);
        }
        out.push_back('\n');
    }
    // A negative OwnRow means that no row is marked, so the footnote goes too. PlaceRows leaves it
    // unset where files are not kept in whole units, even if a row has the volume's cluster size.
    if (result.OwnRow >= 0)
        out.append("* the volume's own cluster size\n");
    return out;
}

std::string ScopeNote(const ScanResult &result)
{
    // The folder case comes first because Volume can be set for a folder scan as well. A folder
    // that is itself a mount point does not get here as one: PrepareScan has cleared Folder for
    // it.
    if (result.Folder)
        return "  (this folder only)";
    if (result.WholeVolume())
        return "  (the whole volume)";
    if (result.Volume)
        return "  (the whole mount; it shows only " + EscapeName(result.Volume->FsRoot)
            + " of its volume)";
    return {};
}

} // namespace

bool ScanResult::WholeVolume() const
{
    // ExpectedInodes relies on this: true lets the volume's used inodes stand as the number of
    // entries the walk will meet. An unknown volume gives false.
    return !Folder && Volume && ShowsWholeFilesystem(*Volume);
}

std::optional<Int128> ScanResult::Capacity() const
{
    // Zero clusters is a valid answer and gives a capacity of 0; a negative count or a cluster
    // size of 0 or less counts as unknown.
    if (!Geometry || Geometry->ClusterSize <= 0 || Geometry->TotalClusters < 0)
        return std::nullopt;
    // Both factors are widened before the multiplication, so the product is formed in 128 bits.
    return Int128(Geometry->ClusterSize) * Int128(Geometry->TotalClusters);
}

// The pointer leads into Failures and holds only while that list is unchanged. Null does not prove
// that the root was read: a result from PartialScanResult carries failure counts without the list.
const FailedDirectory *ScanResult::RootFailure() const
{
    for (const FailedDirectory &failure : Failures) {
        if (failure.Path == Root)
            return &failure;
    }
    return nullptr;
}

std::string Grouped(Int128 value, std::string_view thousandsSeparator)
{
    return value == 0 ? "0" : FormatNumber(value, thousandsSeparator);
}

std::string FormatText(const ScanResult &result, const TextStyle &style)
{
    const std::string_view sep = style.Separators.Thousands;
    std::string out;
    // The label column is 14 wide; an empty label indents its value to the same column, as a
    // continuation of the line above.
    const auto line = [&out](std::string_view label, const std::string &value) {
        AppendPadded(out, label, 14, false);
        out.append(value).push_back('\n');
    };
    if (result.Report.Cancelled)
        out.append("PARTIAL: the scan was interrupted; the figures cover only what was walked.\n");
    if (const int64_t unreadable = result.Report.UnreadableDirs(); unreadable > 0)
        out.append("INCOMPLETE: " + Grouped(unreadable, sep)
            + (unreadable == 1 ? " directory could not be read; its files are"
                               : " directories could not be read; their files are")
            + " not in the figures.\n");
    if (result.Volume)
        line("Volume",
            EscapeName(result.Volume->Root) + "  (" + EscapeName(result.Volume->FsType) + " on "
                + EscapeName(result.Volume->Device) + ")");
    line("Scanned", EscapeName(result.Root) + ScopeNote(result));
    // Capacity() has a value only when Geometry is set, so the cluster size below can be read from
    // it without another test.
    if (const auto capacity = result.Capacity()) {
        line("Capacity", BytesWithUnit(*capacity, style));
        line("Cluster size", BytesWithUnit(result.Geometry->ClusterSize, style));
    } else {
        line("Capacity", "unknown (the volume could not be queried)");
    }
    line("Files", Grouped(result.Totals.FileCount, sep));
    line("Total bytes", Bytes(result.Totals.TotalBytes, style));
    line("Allocated",
        BytesWithUnit(result.Report.AllocatedMeasured, style)
            + " by the filesystem's block counts");
    // This does not depend on a marked row: PlaceRows also sets the modelled figure where it
    // leaves OwnRow alone.
    if (result.ModelledAllocation && result.Geometry) {
        const std::string clusters = style.HumanReadable
            ? Bytes(result.Geometry->ClusterSize, style) + " clusters"
            : Grouped(result.Geometry->ClusterSize, sep) + "-byte clusters";
        line("", BytesWithUnit(*result.ModelledAllocation, style) + " in the model at " + clusters);
    }
    out.push_back('\n');
    out.append(RowTable(result, style));
    return out;
}

std::string FormatJson(const ScanResult &result)
{
    std::string out = "{";
    bool first = true;
    // Puts the comma before each member but the first, so members written through it can be added
    // or reordered freely.
    const auto key = [&](std::string_view name) {
        if (!first)
            out.append(", ");
        first = false;
        out.append(JsonString(name)).append(": ");
    };
    const auto raw = [&](std::string_view name, std::string_view json) {
        key(name);
        out.append(json);
    };
    const auto number = [&](std::string_view name, Int128 value) { raw(name, value.ToString()); };
    // EscapeName runs before JsonString, so a reader that decodes the JSON gets the escaped name,
    // not the raw bytes of the path.
    const auto text = [&](std::string_view name, std::string_view value) {
        raw(name, JsonString(EscapeName(value)));
    };
    const auto flag = [&](std::string_view name, bool value) {
        raw(name, value ? "true" : "false");
    };
    const auto optionalNumber = [&](std::string_view name, std::optional<Int128> value) {
        raw(name, value ? value->ToString() : "null");
    };
    // Takes a pointer so that a missing volume gives null, distinct from an empty string.
    const auto optionalText = [&](std::string_view name, const std::string *value) {
        raw(name, value ? JsonString(EscapeName(*value)) : "null");
    };

    text("path", result.Path);
    text("root", result.Root);
    flag("folder", result.Folder);
    flag("whole_volume", result.WholeVolume());
    optionalText("mount_fs_root", result.Volume ? &result.Volume->FsRoot : nullptr);
    optionalText("fs_type", result.Volume ? &result.Volume->FsType : nullptr);
    optionalText("device", result.Volume ? &result.Volume->Device : nullptr);
    // Tied to Capacity() so that cluster_size and capacity are null together, even when Geometry
    // is set but its numbers are unusable.
    optionalNumber("cluster_size",
        result.Capacity() ? std::optional<Int128>(result.Geometry->ClusterSize) : std::nullopt);
    optionalNumber("capacity", result.Capacity());
    number("files", result.Totals.FileCount);
    number("total_bytes", result.Totals.TotalBytes);
    number("allocated_bytes_measured", result.Report.AllocatedMeasured);
    optionalNumber("allocated_bytes_modelled", result.ModelledAllocation);
    number("unreadable_dirs", result.Report.UnreadableDirs());
    number("access_denied", result.Report.AccessDenied);
    number("vanished", result.Report.Vanished);
    number("other_failures", result.Report.OtherFailures);
    flag("partial", result.Report.Cancelled);
    number("jobs", result.Jobs);
    number("walkers", result.Report.Walkers);

    // For a result from PartialScanResult this list is empty although the counts above may not be.
    key("failures");
    out.append("[");
    for (size_t i = 0; i < result.Failures.size(); ++i) {
        const FailedDirectory &failure = result.Failures[i];
        out.append(i ? ", " : "")
            .append("{\"path\": ")
            .append(JsonString(EscapeName(failure.Path)));
        out.append(", \"cause\": ").append(JsonString(CauseName(failure.Cause)));
        // The text of strerror can follow the locale, so "cause" is the member for programs to
        // compare. It is copied at once, since a later call may overwrite its buffer.
        out.append(", \"error\": ")
            .append(JsonString(EscapeName(std::strerror(failure.Error))))
            .append("}");
    }
    out.append("]");

    key("rows");
    out.append("[");
    for (size_t i = 0; i < result.Rows.size(); ++i) {
        const ClusterRow &row = result.Rows[i];
        const auto percent = SlackPercentOf(row);
        out.append(i ? ", " : "")
            .append("{\"cluster_size\": ")
            .append(std::to_string(row.ClusterSize));
        out.append(", \"clusters\": ").append(row.Clusters.ToString());
        out.append(", \"allocated\": ").append(AllocatedBytesOf(row).ToString());
        out.append(", \"slack\": ").append(row.Slack.ToString());
        // Written at full precision, while the text report rounds to one decimal.
        out.append(", \"slack_percent\": ").append(percent ? JsonReal(*percent) : "null");
        out.append(", \"own\": ")
            .append(static_cast<int>(i) == result.OwnRow ? "true" : "false")
            .append("}");
    }
    out.append("]");
    // These members bypass key(), so BreakdownJsonMembers has to supply the comma before its first
    // one.
    if (result.Breakdown)
        out.append(BreakdownJsonMembers(*result.Breakdown));
    out.append("}\n");
    return out;
}

std::string FormatFailures(const ScanResult &result)
{
    std::string out;
    for (const FailedDirectory &failure : result.Failures) {
        out.append("movra-scan: cannot read ").append(EscapeName(failure.Path)).append(": ");
        out.append(EscapeName(std::strerror(failure.Error)))
            .append(" (")
            .append(CauseName(failure.Cause))
            .append(")\n");
    }
    // The count comes from the report and not from the list's size, so the closing line appears
    // even when only counts were kept. With no failures the whole result is an empty string.
    const int64_t count = result.Report.UnreadableDirs();
    if (count > 0) {
        out.append("movra-scan: ").append(std::to_string(count));
        out.append(count == 1 ? " directory" : " directories")
            .append(" could not be read; the totals leave out what they hold\n");
    }
    return out;
}

} // namespace movra
