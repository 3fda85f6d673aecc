/*
 * Renders one ScanResult as aligned text, as a JSON document or as failure messages, and stamps a
 * scan with its time, host and random identity. The formatters only read the result and take
 * derived figures from the same members, such as Capacity() and WholeVolume(), so text and JSON
 * agree on them. Both judge what to print by which optional parts are set: the volume, the
 * geometry, the list, the merged names. StampScan() is the one function here that changes the
 * result.
 */
#include "scan/scanreport.h"

#include "core/numberformat.h"
#include "core/textescape.h"
#include "core/translate.h"
#include "scan/breakdownreport.h"
#include "scan/copyreport.h"
#include "scan/diskreport.h"
#include "scan/jsonwriter.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace movra {

namespace {

// Width is counted in display columns, not bytes, so names with multi-byte characters still line
// up. Text wider than the column goes out whole; the comparison keeps the unsigned subtraction
// from wrapping round to a huge padding.
void AppendPadded(std::string &out, std::string_view text, size_t width, bool right)
{
    const auto length = static_cast<size_t>(DisplayWidth(text));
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

// Works in two passes, since a column's width is known only once each of its cells has been
// formatted: first the cells, then the widest of each column, then the padded output.
std::string RowTable(const ScanResult &result, const TextStyle &style)
{
    const std::string_view sep = style.Separators.Thousands;
    using Cells = std::array<std::string, 5>;
    std::vector<Cells> table {{"Cluster size", "Clusters", "Allocated", "Slack", "Slack %"}};
    for (const ClusterRow &row : result.Rows) {
        const auto percent = SlackPercentOf(row);
        // A row without a percentage shows "-", so the column stays filled.
        table.push_back({Bytes(row.ClusterSize, style), Grouped(row.Clusters, sep),
            Bytes(AllocatedBytesOf(row), style), Bytes(row.Slack, style),
            percent ? FormatPercent(*percent, 1, style.Separators.Decimal) + " %" : "-"});
    }
    std::array<size_t, 5> widths {};
    for (const Cells &cells : table) {
        for (size_t i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], static_cast<size_t>(DisplayWidth(cells[i])));
    }
    std::string out;
    for (size_t r = 0; r < table.size(); ++r) {
        // The heading is table row 0, so table row r shows Rows[r - 1]: with OwnRow 2 the star
        // stands on table row 3. A negative OwnRow matches no row, and the footnote below is then
        // left out too.
        out.append(r > 0 && static_cast<int>(r - 1) == result.OwnRow ? "* " : "  ");
        for (size_t i = 0; i < widths.size(); ++i) {
            if (i > 0)
                out.append("  ");
            AppendPadded(out, table[r][i], widths[i], true);
        }
        out.push_back('\n');
    }
    if (result.OwnRow >= 0)
        out.append("* the volume's own cluster size\n");
    return out;
}

// The first test that holds decides, from the narrowest scope to the widest, so the order matters:
// a result with File set is called a single file whatever its Folder says.
std::string ScopeNote(const ScanResult &result)
{
    if (result.File)
        return "  (this file only)";
    if (result.Folder)
        return "  (this folder only)";
    if (result.WholeVolume())
        return "  (the whole volume)";
    // Folder is unset by now and WholeVolume() was false, so a volume that gets here is mounted
    // with only part of its filesystem in view, and FsRoot names that part.
    if (result.Volume)
        return "  (the whole mount; it shows only " + EscapeName(result.Volume->FsRoot)
            + " of its volume)";
    return "  (its filesystem, as far as it is seen from here)";
}

} // namespace

bool ScanResult::WholeVolume() const
{
    // Volume is tested before it is dereferenced; keep that order. A folder's scan never counts as
    // the whole volume.
    return !Folder && Volume && ShowsWholeFilesystem(*Volume);
}

std::optional<Int128> ScanResult::Capacity() const
{
    // A sum already worked out takes precedence over the geometry, which describes one cluster
    // size only.
    if (SummedCapacity)
        return SummedCapacity;
    // Zero clusters is accepted and gives a capacity of 0; a cluster size of zero or less, or a
    // negative count, means unknown.
    if (!Geometry || Geometry->ClusterSize <= 0 || Geometry->TotalClusters < 0)
        return std::nullopt;
    // Both factors are widened first, so the product is formed in 128 bits: 4096 times 1000000
    // gives 4096000000, already too large for 32 bits.
    return Int128(Geometry->ClusterSize) * Int128(Geometry->TotalClusters);
}

// Tells whether the scan's starting point itself could not be read, by an exact match of the path.
// The pointer leads into Failures, so it holds only while that list is unchanged; null means no
// entry for the root.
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
    // Zero is answered here and does not reach FormatNumber().
    return value == 0 ? "0" : FormatNumber(value, thousandsSeparator);
}

// Puts what limits the figures (interruption, unread directories, bad records, links counted
// repeatedly) ahead of the figures, then the labelled lines, the cluster size table and the disk
// section.
std::string FormatText(const ScanResult &result, const TextStyle &style)
{
    const std::string_view sep = style.Separators.Thousands;
    std::string out;
    // Values start at column 14. An empty label makes a continuation line under the value before
    // it, as the merged names and the modelled allocation use it.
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
    if (result.List && result.List->BadRecords > 0)
        out.append("INCOMPLETE: " + Grouped(result.List->BadRecords, sep)
            + (result.List->BadRecords == 1 ? " record of the list was bad; it is"
                                            : " records of the list were bad; they are")
            + " not in the figures.\n");
    if (result.List && !result.List->LinksToldApart)
        out.append(result.List->Export
                ? "NOTE: the export gives the inode of only some names of a file of several "
                  "links (as gdu writes it), so such a file may count once for each of its "
                  "names.\n"
                : "NOTE: the list has no device and inode columns (%D %i), so hard links could "
                  "not be told apart: a file counts once for each of its names.\n");
    if (!result.SavedIn.empty())
        line("Saved scan",
            EscapeName(result.SavedIn) + "  (taken " + EscapeName(result.Time)
                + (result.Host.empty() ? "" : " on " + EscapeName(result.Host)) + ")");
    // The absence of a volume is reported only where none of the other sources explains it: a
    // folder, a list or a merge goes without this line.
    if (result.Volume)
        line("Volume",
            EscapeName(result.Volume->Root) + "  (" + EscapeName(result.Volume->FsType) + " on "
                + EscapeName(result.Volume->Device) + ")");
    else if (!result.Folder && !result.List && result.MergedFrom.empty())
        line("Volume", EscapeName(result.Root) + "  (not in the mount table)");
    // Merged names are tested before the list, so a result that has both is described by what was
    // merged.
    if (!result.MergedFrom.empty()) {
        for (size_t i = 0; i < result.MergedFrom.size(); ++i)
            line(i == 0 ? "Merged" : "", EscapeName(result.MergedFrom[i]));
    } else if (result.List) {
        line("Scanned",
            "the list " + EscapeName(result.List->Name) + "  (" + Grouped(result.List->Records, sep)
                + (result.List->Records == 1 ? " record)" : " records)"));
    } else {
        line("Scanned", EscapeName(result.Root) + ScopeNote(result));
    }
    if (const auto capacity = result.Capacity()) {
        line("Capacity", BytesWithUnit(*capacity, style));
        // Capacity() yields a value without a geometry only from SummedCapacity, so this case is a
        // sum over volumes with no single cluster size to show.
        if (result.Geometry)
            line("Cluster size", BytesWithUnit(result.Geometry->ClusterSize, style));
        else
            line("Cluster size", "mixed (the volumes differ)");
    } else if (result.List) {
        line("Capacity", "unknown (a list names no volume)");
    } else {
        line("Capacity", "unknown (the volume could not be queried)");
    }
    line("Files", Grouped(result.Totals.FileCount, sep));
    line("Total bytes", Bytes(result.Totals.TotalBytes, style));
    // Without block counts AllocatedMeasured says nothing, so the line gives the reason in place
    // of a number.
    if (result.List && !result.List->BlocksKnown)
        line("Allocated", "unknown to the filesystem (the list has no %b column)");
    else
        line("Allocated",
            BytesWithUnit(result.Report.AllocatedMeasured, style)
                + " by the filesystem's block counts");
    // The geometry is needed as well because the line names the cluster size that the model used.
    if (result.ModelledAllocation && result.Geometry) {
        const std::string clusters = style.HumanReadable
            ? Bytes(result.Geometry->ClusterSize, style) + " clusters"
            : Grouped(result.Geometry->ClusterSize, sep) + "-byte clusters";
        line("", BytesWithUnit(*result.ModelledAllocation, style) + " in the model at " + clusters);
    }
    out.push_back('\n');
    out.append(RowTable(result, style));
    out.append(FormatDiskText(result, style));
    return out;
}

// Writes the members in a fixed order. Most figures that are unknown keep their key and pass an
// empty optional or a null pointer, while the saved scan, merge, list and breakdown parts are left
// out entirely when they do not apply.
std::string FormatJson(const ScanResult &result, const std::function<void(std::string &)> &spill)
{
    std::string out;
    JsonWriter json(out, spill);
    json.BeginObject();
    json.Key("path").Name(result.Path);
    json.Key("root").Name(result.Root);
    json.Key("folder").Bool(result.Folder);
    json.Key("whole_volume").Bool(result.WholeVolume());
    json.Key("mount_fs_root").Name(result.Volume ? &result.Volume->FsRoot : nullptr);
    json.Key("fs_type").Name(result.Volume ? &result.Volume->FsType : nullptr);
    json.Key("device").Name(result.Volume ? &result.Volume->Device : nullptr);
    // A volume that could not be queried has neither.
    const std::optional<Int128> capacity = result.Capacity();
    // Tied to the capacity, so a geometry with unusable numbers gives neither figure. A summed
    // capacity without a geometry gives a capacity but no cluster size.
    json.Key("cluster_size")
        .Number(
            capacity && result.Geometry ? result.Geometry->ClusterSize : std::optional<Int128>());
    json.Key("capacity").Number(capacity);
    json.Key("files").Number(result.Totals.FileCount);
    json.Key("total_bytes").Number(result.Totals.TotalBytes);
    // A list without a %b column says nothing of what the filesystem allocated.
    json.Key("allocated_bytes_measured")
        .Number(result.List && !result.List->BlocksKnown ? std::optional<Int128>()
                                                         : result.Report.AllocatedMeasured);
    json.Key("allocated_bytes_modelled").Number(result.ModelledAllocation);
    DiskJsonMembers(json, result);
    json.Key("unreadable_dirs").Number(result.Report.UnreadableDirs());
    json.Key("access_denied").Number(result.Report.AccessDenied);
    json.Key("vanished").Number(result.Report.Vanished);
    json.Key("other_failures").Number(result.Report.OtherFailures);
    json.Key("partial").Bool(result.Report.Cancelled);
    json.Key("jobs").Number(result.Jobs);
    json.Key("walkers").Number(result.Report.Walkers);
    // SavedIn decides, not Time or Host: a scan that was stamped but not loaded from a file shows
    // none of the three.
    if (!result.SavedIn.empty()) {
        json.Key("saved_scan").Name(result.SavedIn);
        json.Key("time").Name(result.Time);
        json.Key("host").Name(result.Host);
    }
    if (!result.MergedFrom.empty()) {
        json.Key("merged").BeginArray();
        for (const std::string &scan : result.MergedFrom)
            json.Name(scan);
        json.EndArray();
    }
    if (result.List) {
        // The key must come directly before the call, which writes the object that is its value.
        json.Key("list");
        WriteListSource(json, *result.List);
    }

    // The array is written even when nothing failed, so a reader finds it empty rather than
    // missing.
    json.Key("failures").BeginArray();
    for (const FailedDirectory &failure : result.Failures) {
        json.BeginObject();
        json.Key("path").Name(failure.Path);
        json.Key("cause").String(DirFailureName(failure.Cause));
        // The system's wording can follow the locale; "cause" above is the fixed name to compare
        // against.
        json.Key("error").Name(std::strerror(failure.Error));
        json.EndObject();
    }
    json.EndArray();

    json.Key("rows").BeginArray();
    for (size_t i = 0; i < result.Rows.size(); ++i) {
        const ClusterRow &row = result.Rows[i];
        json.BeginObject();
        json.Key("cluster_size").Number(row.ClusterSize);
        json.Key("clusters").Number(row.Clusters);
        json.Key("allocated").Number(AllocatedBytesOf(row));
        json.Key("slack").Number(row.Slack);
        json.Key("slack_percent").Real(SlackPercentOf(row));
        // OwnRow is an index into Rows, here without the heading's offset of the text table; a
        // negative one leaves each row false.
        json.Key("own").Bool(static_cast<int>(i) == result.OwnRow);
        json.EndObject();
    }
    json.EndArray();
    if (result.Breakdown)
        BreakdownJsonMembers(json, *result.Breakdown);
    CopyJsonMembers(json, result);
    json.EndObject();
    out.push_back('\n');
    return out;
}

// Writes one complete object and no key, so the caller has to have the writer at a place where a
// value may stand.
void WriteListSource(JsonWriter &json, const ScanResult::ListSource &list)
{
    json.BeginObject();
    json.Key("name").Name(list.Name);
    // Present only when true; a reader has to take its absence as false.
    if (list.Export)
        json.Key("export").Bool(true);
    json.Key("records").Number(list.Records);
    json.Key("not_files").Number(list.NotFiles);
    json.Key("extra_links").Number(list.ExtraLinks);
    json.Key("bad_records").Number(list.BadRecords);
    json.Key("links_told_apart").Bool(list.LinksToldApart);
    json.Key("blocks_known").Bool(list.BlocksKnown);
    json.EndObject();
}

namespace {

// The cause as a message tells it, in the user's language; the report's and the saved scan's
// names of it (DirFailureName) stay as they are.
const char *CauseText(DirFailure cause)
{
    // Without a default label the compiler can warn when a cause is added and not handled. Other,
    // and a value outside the enumeration, end at the return below.
    switch (cause) {
    case DirFailure::AccessDenied:
        return Tr("access denied");
    case DirFailure::Vanished:
        return Tr("vanished");
    case DirFailure::Other:
        break;
    }
    return Tr("other");
}

} // namespace

// One line for each listed failure, then a closing summary. The summary counts by UnreadableDirs()
// of the report, not by the length of Failures, so it does not depend on the list. With neither,
// the string is empty.
std::string FormatFailures(const ScanResult &result)
{
    std::string out;
    for (const FailedDirectory &failure : result.Failures) {
        out.append("movra-scan: ")
            .append(Fill(Tr("cannot read %1: %2 (%3)"),
                {EscapeName(failure.Path), EscapeName(std::strerror(failure.Error)),
                    CauseText(failure.Cause)}))
            .append("\n");
    }
    const int64_t count = result.Report.UnreadableDirs();
    // The test also keeps zero and negative counts away from the unsigned cast that picks the
    // plural form.
    if (count > 0) {
        out.append("movra-scan: ")
            .append(Fill(TrPlural("%1 directory could not be read; the totals leave out what they "
                                  "hold",
                             "%1 directories could not be read; the totals leave out what they "
                             "hold",
                             static_cast<unsigned long>(count)),
                {std::to_string(count)}))
            .append("\n");
    }
    return out;
}

// Fills in Time, Host and Id in place. If the clock or host name cannot be had, that field keeps
// its former value; Id is replaced in either case.
void StampScan(ScanResult &result)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    char text[32] = {};
    // In UTC, so stamps from different hosts compare directly. With a four-digit year the text
    // takes 20 characters and fits the buffer; strftime() returns 0 when it does not fit.
    if (::gmtime_r(&now, &utc) && std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) > 0)
        result.Time = text;
    char host[256] = {};
    // The last byte is held back and stays zero, so a name cut to the buffer's length is still
    // terminated.
    if (::gethostname(host, sizeof host - 1) == 0)
        result.Host = host;
    unsigned char bytes[16] = {};
    size_t got = 0;
    // getrandom() may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // goes on from what it has. Another error ends it with got below 16, which the last step
    // tests.
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    char id[33] = {};
    // Each byte becomes two digits plus a terminator that the next byte overwrites: byte 1 fills
    // positions 2 and 3 and puts its zero at 4. Byte 15 ends at position 32, the last of the 33.
    for (size_t i = 0; i < sizeof bytes; ++i)
        std::snprintf(id + 2 * i, 3, "%02x", bytes[i]);
    // Without randomness a scan goes without an identity rather than with a shared one.
    result.Id = got == sizeof bytes ? id : "";
}

} // namespace movra
