/*
 * Matches two scans of files' cluster slack and reports what changed between them, as aligned text
 * or as JSON. CompareScans does all the matching: it joins the rows by cluster size, then the
 * folder and type tables made at one cluster size, and ranks the entries by how far their slack
 * moved. Both formatters only read the resulting Comparison, so a text report and a JSON document
 * made from it rest on the same figures. The Comparison points at the two scans instead of copying
 * them, so both must outlive it and every call that formats it.
 */
#include "cli/compare.h"

#include "core/numberformat.h"
#include "core/textescape.h"
#include "scan/jsonwriter.h"

#include <algorithm>
#include <map>

namespace movra {

namespace {

// Returns a pointer into the scan's own tables, the first one made at exactly this cluster size,
// or null where there is none. CompareScans relies on that null to skip the folders and types.
const BreakdownResult *TableAt(const ScanResult &scan, int64_t size)
{
    for (const BreakdownResult &table : scan.Tables) {
        if (table.Settings.ClusterSize == size)
            return &table;
    }
    return nullptr;
}

// The entries whose slack grew most and those whose slack shrank most, limit of each.
void Rank(std::map<std::string, Comparison::NamedChange> &changes, size_t limit, bool oldCut,
    bool newCut, size_t &leftOut, std::vector<Comparison::NamedChange> &grew,
    std::vector<Comparison::NamedChange> &shrank)
{
    for (auto &[name, change] : changes) {
        change.Name = name;
        // An entry missing from a table that was cut may still have been in that scan, below the
        // cut, so its change can't be known and it is only counted. Missing from a table that was
        // not cut, it really is new or gone, and it is ranked like the others.
        if ((!change.InOld && oldCut) || (!change.InNew && newCut)) {
            ++leftOut;
            continue;
        }
        // An entry whose slack did not change goes into neither list.
        if (change.SlackChange() > 0)
            grew.push_back(change);
        else if (change.SlackChange() < 0)
            shrank.push_back(change);
    }
    // Equal changes fall back to the name, which is unique as the map's key, so the same scans
    // always list in the same order. With most set, +500 comes before +200; without it, -900 comes
    // before -100.
    const auto byChange = [](bool most) {
        return [most](const Comparison::NamedChange &a, const Comparison::NamedChange &b) {
            const Int128 x = a.SlackChange();
            const Int128 y = b.SlackChange();
            if (x != y)
                return most ? x > y : x < y;
            return a.Name < b.Name;
        };
    };
    // The sorting has to come before the cut to limit, or the cut would drop entries in name order
    // instead of the smallest changes.
    std::sort(grew.begin(), grew.end(), byChange(true));
    std::sort(shrank.begin(), shrank.end(), byChange(false));
    if (grew.size() > limit)
        grew.resize(limit);
    if (shrank.size() > limit)
        shrank.resize(limit);
}

// Formats the magnitude and puts the sign in front itself, so a rise shows its plus and zero has
// no sign.
std::string Signed(Int128 value, const TextStyle &style)
{
    const Int128 size = value < 0 ? -value : value;
    const std::string text = style.HumanReadable ? FormatBinarySize(size, style.Separators)
                                                 : Grouped(size, style.Separators.Thousands);
    if (value == 0)
        return text;
    return std::string(1, value > 0 ? '+' : '-').append(text);
}

std::string Bytes(Int128 value, const TextStyle &style)
{
    return style.HumanReadable ? FormatBinarySize(value, style.Separators)
                               : Grouped(value, style.Separators.Thousands);
}

// The dash stands both for a scan without this row and for a row that has no percentage.
std::string Percent(const std::optional<ClusterRow> &row, const TextStyle &style)
{
    const auto percent = row ? SlackPercentOf(*row) : std::nullopt;
    return percent ? FormatPercent(*percent, 1, style.Separators.Decimal) + " %" : "-";
}

using Cells = std::vector<std::string>;

// Right-aligned columns but the last; two spaces before each.
std::string Columns(const std::vector<Cells> &rows)
{
    // The widths need a pass of their own over all the rows before any line can be padded. They
    // are counted with Utf8Length, not in bytes, since a name with multi-byte characters would
    // otherwise push its column out of line.
    std::vector<size_t> widths;
    for (const Cells &row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], static_cast<size_t>(Utf8Length(row[i])));
    }
    std::string out;
    for (const Cells &row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            // Can't go below zero, because the width is the largest length found in this column.
            // In a column 6 wide a cell of 4 characters gets 2 spaces here, after the 2 that
            // separate the columns.
            const std::string padding(widths[i] - static_cast<size_t>(Utf8Length(row[i])), ' ');
            line.append("  ");
            // The last column is left unpadded: it holds names of any length, and padding would
            // only move them away from the left edge of their column.
            if (i + 1 == row.size())
                line.append(row[i]);
            else
                line.append(padding).append(row[i]);
        }
        out.append(line).push_back('\n');
    }
    return out;
}

std::string ChangeTable(
    const std::vector<Comparison::NamedChange> &changes, const TextStyle &style, bool types)
{
    if (changes.empty())
        return "  (none)\n";
    // The headings are an ordinary first row, so they count towards the column widths.
    std::vector<Cells> rows {{"Change", "Before", "Now", types ? "Type" : "Folder"}};
    for (const Comparison::NamedChange &change : changes) {
        // Types are kept without their dot, which is added here; the empty type gets words of its
        // own, as a lone dot would say nothing. Names come from the scanned tree, so they are
        // escaped before they are shown.
        const std::string name = !types ? EscapeName(change.Name)
            : change.Name.empty()       ? std::string("(no extension)")
                                        : std::string(".").append(EscapeName(change.Name));
        rows.push_back({Signed(change.SlackChange(), style), Bytes(change.Old.Slack, style),
            Bytes(change.New.Slack, style), name});
    }
    return Columns(rows);
}

// A merged scan is described by the number of its parts, even if it also has a list or a root; a
// list comes before the root. A scan with no saved file is taken to be the current one and ends in
// "(now)".
std::string Describe(const ScanResult &scan)
{
    std::string where = !scan.MergedFrom.empty()
        ? std::to_string(scan.MergedFrom.size()) + " scans merged"
        : scan.List ? "the list " + EscapeName(scan.List->Name)
                    : EscapeName(scan.Root);
    if (!scan.SavedIn.empty())
        return EscapeName(scan.SavedIn) + ": " + where + "  (taken " + EscapeName(scan.Time)
            + (scan.Host.empty() ? "" : " on " + EscapeName(scan.Host)) + ")";
    return where + "  (now)";
}

void WriteTally(JsonWriter &json, const SlackTally &tally)
{
    json.BeginObject();
    json.Key("files").Number(tally.Files);
    json.Key("bytes").Number(tally.Bytes);
    json.Key("slack").Number(tally.Slack);
    json.EndObject();
}

// The change is written as null unless both sides have a figure, so a missing side is not mistaken
// for zero: 100 and 250 give 150, while null and 250 give null.
void WriteChange(JsonWriter &json, std::optional<Int128> old, std::optional<Int128> now)
{
    json.BeginObject();
    json.Key("old").Number(old);
    json.Key("new").Number(now);
    json.Key("change").Number(old && now ? std::optional<Int128>(*now - *old) : std::nullopt);
    json.EndObject();
}

// The caller has just written the key, and this object becomes its value; the same holds for the
// other Write helpers that take no key of their own.
void WriteSide(JsonWriter &json, const ScanResult &scan)
{
    json.BeginObject();
    json.Key("saved_scan").Name(scan.SavedIn.empty() ? nullptr : &scan.SavedIn);
    json.Key("time").Name(scan.Time);
    json.Key("host").Name(scan.Host);
    json.Key("path").Name(scan.Path);
    json.Key("root").Name(scan.Root);
    json.Key("partial").Bool(scan.Report.Cancelled);
    json.EndObject();
}

// Names are passed on as they are, without the text report's dot or its "(no extension)", so a
// file without an extension has the empty string as its type.
void WriteChanges(JsonWriter &json, std::string_view member,
    const std::vector<Comparison::NamedChange> &changes, std::string_view nameKey)
{
    json.Key(member).BeginArray();
    for (const Comparison::NamedChange &change : changes) {
        json.BeginObject();
        json.Key(nameKey).Name(change.Name);
        WriteTally(json.Key("old"), change.Old);
        WriteTally(json.Key("new"), change.New);
        json.Key("slack_change").Number(change.SlackChange());
        json.EndObject();
    }
    json.EndArray();
}

} // namespace

Comparison CompareScans(const ScanResult &old, const ScanResult &now, int64_t at, size_t limit)
{
    Comparison comparison;
    comparison.Old = &old;
    comparison.New = &now;
    comparison.At = at;
    // The map joins the rows by cluster size and puts them in ascending order. Sizes 4096 and 8192
    // before, and 4096 and 16384 now, give three rows: the one for 8192 has no New and the one for
    // 16384 no Old.
    std::map<int32_t, Comparison::RowChange> rows;
    for (const ClusterRow &row : old.Rows) {
        rows[row.ClusterSize].ClusterSize = row.ClusterSize;
        rows[row.ClusterSize].Old = row;
    }
    for (const ClusterRow &row : now.Rows) {
        rows[row.ClusterSize].ClusterSize = row.ClusterSize;
        rows[row.ClusterSize].New = row;
    }
    for (const auto &[size, change] : rows)
        comparison.Rows.push_back(change);

    const BreakdownResult *before = TableAt(old, at);
    const BreakdownResult *after = TableAt(now, at);
    // The rows are complete by now, so a comparison without tables still carries them;
    // TablesCompared tells the formatters that the rest was not filled in.
    if (!before || !after)
        return comparison;
    comparison.TablesCompared = true;
    // A table holds every folder with files of its own unless it lists as many as its depth.
    comparison.OldFoldersCut = before->Folders.size() >= before->Settings.FolderLimit;
    // A full table counts as cut even if it happens to hold everything, since the two cases look
    // the same here: with a limit of 20, 20 folders count as cut and 19 do not.
    comparison.NewFoldersCut = after->Folders.size() >= after->Settings.FolderLimit;
    // Types need no such guess, as their table records how many it left out.
    comparison.OldTypesCut = before->OtherTypeCount > 0;
    comparison.NewTypesCut = after->OtherTypeCount > 0;
    std::map<std::string, Comparison::NamedChange> folders;
    for (const FolderEntry &entry : before->Folders) {
        folders[entry.Path].Old = entry.Tally;
        folders[entry.Path].InOld = true;
    }
    for (const FolderEntry &entry : after->Folders) {
        folders[entry.Path].New = entry.Tally;
        folders[entry.Path].InNew = true;
    }
    Rank(folders, limit, comparison.OldFoldersCut, comparison.NewFoldersCut,
        comparison.FoldersLeftOut, comparison.FoldersGrew, comparison.FoldersShrank);
    std::map<std::string, Comparison::NamedChange> types;
    for (const TypeEntry &entry : before->Types) {
        types[entry.Type].Old = entry.Tally;
        types[entry.Type].InOld = true;
    }
    for (const TypeEntry &entry : after->Types) {
        types[entry.Type].New = entry.Tally;
        types[entry.Type].InNew = true;
    }
    Rank(types, limit, comparison.OldTypesCut, comparison.NewTypesCut, comparison.TypesLeftOut,
        comparison.TypesGrew, comparison.TypesShrank);
    return comparison;
}

std::string FormatComparisonText(const Comparison &comparison, const TextStyle &style)
{
    const ScanResult &old = *comparison.Old;
    const ScanResult &now = *comparison.New;
    const std::string_view sep = style.Separators.Thousands;
    std::string out;
    if (old.Report.Cancelled || now.Report.Cancelled)
        out.append("PARTIAL: a scan compared was interrupted; its figures cover only what was "
                   "walked.\n");
    const auto line = [&out](std::string_view label, const std::string &value) {
        // Values start at column 14: "Before" is followed by 8 spaces. A label of 14 characters or
        // more still gets one space.
        out.append(label).append(std::string(label.size() < 14 ? 14 - label.size() : 1, ' '));
        out.append(value).push_back('\n');
    };
    if (!old.Root.empty() && !now.Root.empty() && old.Root != now.Root)
        out.append("NOTE: the scans are of different trees (" + EscapeName(old.Root) + " and "
            + EscapeName(now.Root) + "); their folders are compared by their paths.\n");
    line("Before", Describe(old));
    line("Now", Describe(now));
    const auto change = [&](Int128 a, Int128 b, bool bytes) {
        const std::string from = bytes ? Bytes(a, style) : Grouped(a, sep);
        const std::string to = bytes ? Bytes(b, style) : Grouped(b, sep);
        // Grouped writes the minus of a falling count itself, so only the plus is added here; byte
        // figures get either sign from Signed.
        const std::string delta = bytes
            ? Signed(b - a, style)
            : std::string(b - a > 0 ? "+" : "").append(Grouped(b - a, sep));
        return from + " -> " + to + "  (" + delta + ")";
    };
    line("Files", change(old.Totals.FileCount, now.Totals.FileCount, false));
    line("Total bytes", change(old.Totals.TotalBytes, now.Totals.TotalBytes, true));
    // What the files take on the disk, where both scans read their extents.
    if (old.Report.DiskRead && now.Report.DiskRead) {
        line("On disk", change(old.Report.Disk.Allocated, now.Report.Disk.Allocated, true));
        line("Real slack", change(old.Report.Disk.Slack, now.Report.Disk.Slack, true));
    }
    out.push_back('\n');

    std::vector<Cells> rows {
        {"Cluster size", "Allocated", "Change", "Slack", "Change", "Slack % before -> now"}};
    for (const Comparison::RowChange &row : comparison.Rows) {
        // A row that one scan lacks counts as zero here, so its whole size shows as the change,
        // while its percentage shows as a dash. The JSON writes null for such a side instead.
        const Int128 allocatedOld = row.Old ? AllocatedBytesOf(*row.Old) : Int128(0);
        const Int128 allocatedNew = row.New ? AllocatedBytesOf(*row.New) : Int128(0);
        const Int128 slackOld = row.Old ? row.Old->Slack : Int128(0);
        const Int128 slackNew = row.New ? row.New->Slack : Int128(0);
        rows.push_back({Bytes(row.ClusterSize, style), Bytes(allocatedNew, style),
            Signed(allocatedNew - allocatedOld, style), Bytes(slackNew, style),
            Signed(slackNew - slackOld, style),
            Percent(row.Old, style) + " -> " + Percent(row.New, style)});
    }
    out.append(Columns(rows));

    const std::string at = ", at " + Grouped(comparison.At, sep) + "-byte clusters\n";
    if (!comparison.TablesCompared) {
        out.append("\nNo folders or types compared: not both scans have tables at "
            + Grouped(comparison.At, sep) + "-byte clusters.\n");
        return out;
    }
    // The last wording needs no test of its own: entries are left out only where at least one
    // table was cut, so if it was not the earlier one it was the later.
    const auto cut = [](bool old, bool now, const char *what) {
        return std::string(old && now ? "both scans' tables list"
                       : old          ? "the earlier scan's table lists"
                                      : "the later scan's table lists")
            + " only the top " + what + ", so their change is not known.\n";
    };
    if (comparison.FoldersLeftOut > 0)
        out.append("\nNOTE: " + Grouped(static_cast<int64_t>(comparison.FoldersLeftOut), sep)
            + " folders listed by one scan only were left out: "
            + cut(comparison.OldFoldersCut, comparison.NewFoldersCut, "folders (--top)"));
    if (comparison.TypesLeftOut > 0)
        out.append("\nNOTE: " + Grouped(static_cast<int64_t>(comparison.TypesLeftOut), sep)
            + " types listed by one scan only were left out: "
            + cut(comparison.OldTypesCut, comparison.NewTypesCut, "types"));
    out.append("\nFolders whose own files' slack grew most").append(at);
    out.append(ChangeTable(comparison.FoldersGrew, style, false));
    out.append("\nFolders whose own files' slack shrank most").append(at);
    out.append(ChangeTable(comparison.FoldersShrank, style, false));
    out.append("\nTypes whose slack grew most").append(at);
    out.append(ChangeTable(comparison.TypesGrew, style, true));
    out.append("\nTypes whose slack shrank most").append(at);
    out.append(ChangeTable(comparison.TypesShrank, style, true));
    return out;
}

std::string FormatComparisonJson(const Comparison &comparison)
{
    const ScanResult &old = *comparison.Old;
    const ScanResult &now = *comparison.New;
    std::string out;
    JsonWriter json(out);
    json.BeginObject().Key("compare").BeginObject();
    WriteSide(json.Key("old"), old);
    WriteSide(json.Key("new"), now);
    WriteChange(json.Key("files"), old.Totals.FileCount, now.Totals.FileCount);
    WriteChange(json.Key("total_bytes"), old.Totals.TotalBytes, now.Totals.TotalBytes);
    // null on the side whose extents were not read.
    const auto disk = [](const ScanResult &scan, Int128 DiskUse::*figure) {
        return scan.Report.DiskRead ? std::optional<Int128>(scan.Report.Disk.*figure)
                                    : std::nullopt;
    };
    WriteChange(
        json.Key("disk_allocated"), disk(old, &DiskUse::Allocated), disk(now, &DiskUse::Allocated));
    WriteChange(json.Key("disk_slack"), disk(old, &DiskUse::Slack), disk(now, &DiskUse::Slack));
    json.Key("rows").BeginArray();
    for (const Comparison::RowChange &row : comparison.Rows) {
        // Applies get only where the scan has the row; a side without it stays empty and reaches
        // WriteChange as such.
        const auto side = [](const std::optional<ClusterRow> &r, auto get) {
            return r ? std::optional<Int128>(get(*r)) : std::nullopt;
        };
        const auto member = [&](std::string_view name, auto get) {
            WriteChange(json.Key(name), side(row.Old, get), side(row.New, get));
        };
        json.BeginObject();
        json.Key("cluster_size").Number(row.ClusterSize);
        member("clusters", [](const ClusterRow &r) { return r.Clusters; });
        member("allocated", [](const ClusterRow &r) { return AllocatedBytesOf(r); });
        member("slack", [](const ClusterRow &r) { return r.Slack; });
        json.Key("slack_percent").BeginObject();
        json.Key("old").Real(row.Old ? SlackPercentOf(*row.Old) : std::nullopt);
        json.Key("new").Real(row.New ? SlackPercentOf(*row.New) : std::nullopt);
        json.EndObject();
        json.EndObject();
    }
    json.EndArray();
    json.Key("at").Number(comparison.At);
    // The members below are written even when this is false, with empty lists, so a reader must
    // check it before taking an empty list to mean that nothing changed.
    json.Key("tables_compared").Bool(comparison.TablesCompared);
    json.Key("left_out").BeginObject();
    json.Key("folders").Number(static_cast<int64_t>(comparison.FoldersLeftOut));
    json.Key("types").Number(static_cast<int64_t>(comparison.TypesLeftOut));
    json.Key("old_folders_cut").Bool(comparison.OldFoldersCut);
    json.Key("new_folders_cut").Bool(comparison.NewFoldersCut);
    json.Key("old_types_cut").Bool(comparison.OldTypesCut);
    json.Key("new_types_cut").Bool(comparison.NewTypesCut);
    json.EndObject();
    WriteChanges(json, "folders_grew", comparison.FoldersGrew, "path");
    WriteChanges(json, "folders_shrank", comparison.FoldersShrank, "path");
    WriteChanges(json, "types_grew", comparison.TypesGrew, "type");
    WriteChanges(json, "types_shrank", comparison.TypesShrank, "type");
    json.EndObject().EndObject();
    out.push_back('\n');
    return out;
}

} // namespace movra
