/*
 * Renders a scan's extent figures in three forms: a text block for a terminal, members of the JSON
 * report, and the full object of a saved scan. The two report forms check DiskRead before they
 * touch Report.Disk and give a reason or a null in its place, while WriteDiskUse is handed the
 * figures and checks nothing. Text rows go through Line and so share one value column. Causes go
 * through CauseLine in the text, which drops empty ones, and through WriteCause in JSON, which
 * keeps them.
 */
#include "scan/diskreport.h"

#include "core/numberformat.h"
#include "core/textescape.h"
#include "scan/jsonwriter.h"

namespace movra {

namespace {

std::string Bytes(Int128 value, const TextStyle &style)
{
    return style.HumanReadable ? FormatBinarySize(value, style.Separators)
                               : Grouped(value, style.Separators.Thousands) + " bytes";
}

std::string Files(int64_t count, const TextStyle &style)
{
    return Grouped(count, style.Separators.Thousands) + (count == 1 ? " file" : " files");
}

void Line(std::string &out, std::string_view label, const std::string &value)
{
    out.append("  ").append(label);
    // Values start after 16 characters, two of them the indent: "Slack" gets 14 - 5 = 9 spaces. A
    // label of 14 or more gets one space, as the unsigned subtraction would otherwise wrap round
    // to a huge count.
    out.append(label.size() < 14 ? 14 - label.size() : 1, ' ');
    out.append(value).push_back('\n');
}

void CauseLine(std::string &out, std::string_view label, const DiskCause &cause,
    const TextStyle &style, std::string_view note = {})
{
    // Both figures must be zero to drop the row, so files that hold a cause of no bytes still
    // show.
    if (cause.Bytes == 0 && cause.Files == 0)
        return;
    Line(out, label,
        Bytes(cause.Bytes, style) + " in " + Files(cause.Files, style) + std::string(note));
}

// Zero causes are written too, so that the keys of the object do not depend on what the scan
// found.
void WriteCause(JsonWriter &json, std::string_view key, const DiskCause &cause)
{
    json.Key(key).BeginObject();
    json.Key("bytes").Number(cause.Bytes);
    json.Key("files").Number(cause.Files);
    json.EndObject();
}

} // namespace

bool SlackApplies(const ScanResult &result)
{
    // A false result implies that Geometry is set; FormatDiskText relies on this when it reads
    // WhyNot without a test of its own.
    return !result.Geometry || result.Geometry->Unit.SlackApplies;
}

std::string FormatDiskText(const ScanResult &result, const TextStyle &style)
{
    std::string out = "\nOn disk\n";
    if (!SlackApplies(result))
        Line(out, "Slack",
            "does not apply: this filesystem " + result.Geometry->Unit.WhyNot
                + "; no row is the waste that is real");
    const WalkReport &report = result.Report;
    // The heading and any slack row are already in out, so the block is never empty. The rows
    // below would print unread figures as if they were measured.
    if (!report.DiskRead) {
        Line(out, "Extents",
            result.List ? "not read (a list is counted, not the files)"
                        : "not read (the scan holds no figures of them)");
        return out;
    }
    const DiskUse &disk = report.Disk;
    if (result.Geometry)
        Line(out, "Unit",
            Bytes(result.Geometry->ClusterSize, style) + " (" + result.Geometry->Unit.Source + ")");
    std::string allocated = Bytes(disk.Allocated, style);
    // The unknown sizes cannot be part of the sum, so the row names the files they belong to
    // beside it.
    if (disk.CompressedUnknown > 0)
        allocated += " and the compressed extents of " + Files(disk.CompressedUnknown, style)
            + ", whose size on disk is unknown (it takes root to read)";
    Line(out, "Allocated", allocated);
    Line(out, "Slack", Bytes(disk.Slack, style));
    Line(out, "Held", Bytes(disk.Held, style) + " of the files' bytes, holes left out");
    CauseLine(out, "Holes", disk.Holes, style);
    CauseLine(out, "Unwritten", disk.Unwritten, style, " (allocated, never written)");
    CauseLine(out, "Past the end", disk.PastEnd, style);
    CauseLine(out, "Inline", disk.Inline, style, " (kept in the metadata)");
    CauseLine(out, "Shared", disk.Shared, style, " (counted once, under another file)");
    // Not a CauseLine, as this row has a second figure, the size on disk. One file in
    // CompressedUnknown is enough to withhold it, because the sum would then be partial.
    if (disk.Compressed.Files > 0) {
        std::string compressed =
            Bytes(disk.Compressed.Bytes, style) + " in " + Files(disk.Compressed.Files, style);
        if (disk.CompressedUnknown == 0)
            compressed += ", " + Bytes(disk.CompressedDisk, style) + " on disk";
        else
            compressed += ", size on disk unknown";
        Line(out, "Compressed", compressed);
    }
    std::string extents = "read for " + Files(disk.Measured, style);
    if (disk.Unmeasured > 0)
        extents += "; " + Files(disk.Unmeasured, style)
            + " could not be read and count by their block counts";
    Line(out, "Extents", extents);
    return out;
}

void DiskJsonMembers(JsonWriter &json, const ScanResult &result)
{
    // Written before the test of DiskRead, so a reader gets this answer even where disk is null.
    json.Key("slack_applies").Bool(SlackApplies(result));
    json.Key("disk");
    if (!result.Report.DiskRead) {
        json.Null();
        return;
    }
    const DiskUse &disk = result.Report.Disk;
    json.BeginObject();
    // Without a geometry the two unit members are left out, not set to null.
    if (result.Geometry) {
        json.Key("unit").Number(result.Geometry->ClusterSize);
        json.Key("unit_source").String(result.Geometry->Unit.Source);
    }
    json.Key("allocated").Number(disk.Allocated);
    json.Key("slack").Number(disk.Slack);
    json.Key("held").Number(disk.Held);
    WriteCause(json, "holes", disk.Holes);
    WriteCause(json, "unwritten", disk.Unwritten);
    WriteCause(json, "past_end", disk.PastEnd);
    WriteCause(json, "inline", disk.Inline);
    WriteCause(json, "shared", disk.Shared);
    WriteCause(json, "compressed", disk.Compressed);
    // Null where some compressed extent's size on disk could not be read.
    json.Key("compressed_on_disk")
        .Number(disk.CompressedUnknown > 0 ? std::optional<Int128>()
                                           : std::optional<Int128>(disk.CompressedDisk));
    // Any count above 0 here is what makes compressed_on_disk null.
    json.Key("compressed_unknown_files").Number(disk.CompressedUnknown);
    json.Key("measured_files").Number(disk.Measured);
    json.Key("unmeasured_files").Number(disk.Unmeasured);
    json.EndObject();
}

// Differs from the report's object in what it keeps: compressed_disk is written as a number even
// when some sizes are unknown, with the count of those files next to it, and there is no unit. The
// caller must have made sure that the extents were read, and must have put the writer where a
// value may stand.
void WriteDiskUse(JsonWriter &json, const DiskUse &disk)
{
    json.BeginObject();
    json.Key("allocated").Number(disk.Allocated);
    json.Key("slack").Number(disk.Slack);
    json.Key("held").Number(disk.Held);
    WriteCause(json, "holes", disk.Holes);
    WriteCause(json, "unwritten", disk.Unwritten);
    WriteCause(json, "past_end", disk.PastEnd);
    WriteCause(json, "inline", disk.Inline);
    WriteCause(json, "shared", disk.Shared);
    WriteCause(json, "compressed", disk.Compressed);
    json.Key("compressed_disk").Number(disk.CompressedDisk);
    json.Key("compressed_unknown_files").Number(disk.CompressedUnknown);
    json.Key("measured_files").Number(disk.Measured);
    json.Key("unmeasured_files").Number(disk.Unmeasured);
    json.EndObject();
}

} // namespace movra
