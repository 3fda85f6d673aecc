/*
 * Reports whether the scanned tree can be copied to a chosen destination, and how cluster sizes
 * compare on a fresh volume, as text, as JSON members and as an exit status. The two parts are
 * independent: each appears only if the result holds its optional, Copy or Recommend. The figures
 * arrive already worked out, and the code here words and lays them out. Text goes through the
 * style's separators and units, while JSON gets plain numbers.
 */
#include "scan/copyreport.h"

#include "core/numberformat.h"
#include "core/textescape.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace movra {

namespace {

std::string Bytes(Int128 value, const TextStyle &style)
{
    return style.HumanReadable ? FormatBinarySize(value, style.Separators)
                               : Grouped(value, style.Separators.Thousands);
}

// An exact figure needs the word "bytes" after it; a human-readable one is left as
// FormatBinarySize wrote it.
std::string BytesWithUnit(Int128 value, const TextStyle &style)
{
    return style.HumanReadable ? Bytes(value, style) : Bytes(value, style) + " bytes";
}

// Only a count of exactly 1 takes the singular, so 0 gives "0 clusters".
std::string Plural(
    int64_t count, std::string_view one, std::string_view many, std::string_view thousands)
{
    return Grouped(count, thousands) + " " + std::string(count == 1 ? one : many);
}

// Values start in column 15: "Fits" is followed by ten spaces, "Copy takes" by four. A label of 14
// characters or more still gets one space, so that it does not run into its value.
void Line(std::string &out, std::string_view label, const std::string &value)
{
    out.append(label);
    out.append(label.size() < 14 ? 14 - label.size() : 1, ' ');
    out.append(value).push_back('\n');
}

// A destination folder comes first, with format and cluster size in brackets after it, and returns
// before the volume size is looked at; that size is named only for a destination without a folder.
std::string DestinationText(const CopyDestination &destination)
{
    const CopyTarget &target = destination.Target;
    std::string text(CopyFormatName(target.Format));
    text.append(" with ").append(SizeText(target.ClusterSize)).append(" clusters");
    if (!destination.Folder.empty())
        return EscapeName(destination.Folder) + "  (" + text + ")";
    if (destination.VolumeBytes)
        text.append(", a fresh volume of ").append(SizeText(*destination.VolumeBytes));
    return text;
}

// Puts the section at the end of out.
void AppendTargetText(std::string &out, const ScanResult &result, const TextStyle &style)
{
    // Copy and Destination are both read without a check. FormatCopyText tests Copy alone, so a
    // result that has a Copy must have its Destination set too.
    const CopyAnswer &copy = *result.Copy;
    const std::string_view sep = style.Separators.Thousands;
    Line(out, "Copy to", DestinationText(*result.Destination));
    Line(out, "Copy takes",
        Plural(copy.Clusters, "cluster", "clusters", sep) + " (" + Grouped(copy.FileClusters, sep)
            + " for files, " + Grouped(copy.FolderClusters, sep)
            + " for folders): " + BytesWithUnit(copy.Bytes, style));
    // Without a figure for the free space there is no margin to work out, so both lines say
    // unknown.
    if (copy.Free) {
        Line(out, "Free", BytesWithUnit(*copy.Free, style));
        // A margin of 0 still fits, "with 0 bytes to spare". A negative one is turned round for
        // display: -512 reads "no, 512 bytes short".
        const int64_t margin = copy.Margin();
        Line(out, "Fits",
            margin >= 0 ? "yes, with " + BytesWithUnit(margin, style) + " to spare"
                        : "no, " + BytesWithUnit(-margin, style) + " short");
    } else {
        Line(out, "Free", "unknown (give the volume's size as FORMAT:CLUSTER:SIZE)");
        Line(out, "Fits", "unknown");
    }
    // The verb changes with the number as well as the noun, so the whole sentence is chosen here
    // instead of using Plural.
    if (copy.LinkedCopies > 0)
        Line(out, "Linked names",
            copy.LinkedCopies == 1 ? "1 name of a file with several links becomes a copy of its own"
                                   : Grouped(copy.LinkedCopies, sep)
                    + " names of files with several links become copies of their own");
    if (!copy.CannotCopy.empty()) {
        Line(out, "Cannot copy",
            Plural(static_cast<int64_t>(copy.CannotCopy.size()), "entry", "entries", sep)
                + ", not counted:");
        for (const UncopyableEntry &entry : copy.CannotCopy) {
            out.append("  '");
            AppendEscapedName(out, entry.Path);
            out.append("'  (").append(CopyBlockText(entry.Reason)).append(")\n");
        }
    }
    // Comes last because it qualifies all the figures above: after unreadable folders or a
    // cancelled scan they cover only part of the tree.
    if (result.Report.UnreadableDirs() > 0 || result.Report.Cancelled)
        out.append("The answer leaves out what the scan could not read.\n");
}

std::string RecommendText(const ScanResult &result, const TextStyle &style)
{
    const RecommendOption &recommend = *result.Recommend;
    std::string out = "Cluster sizes for " + std::string(CopyFormatName(recommend.Format))
        + " on a fresh volume of " + SizeText(recommend.VolumeBytes) + ":\n";
    using Cells = std::array<std::string, 6>;
    // The sixth column holds remarks and has no heading. Each row must keep to the order of these
    // cells.
    std::vector<Cells> table {{"Cluster", "Copy takes", "Free", "Left", "Slack", ""}};
    for (const ClusterChoice &choice : result.Recommendation) {
        // The remarks can occur together and are joined by commas, as in "mkfs default, most
        // room".
        std::string note;
        if (choice.Default)
            note = "mkfs default";
        if (choice.Best)
            note.append(note.empty() ? "" : ", ").append("most room");
        if (!choice.Fits)
            note.append(note.empty() ? "" : ", ").append("does not fit");
        // A negative remainder is written as a minus sign and the size of its opposite, so that
        // Bytes formats a positive figure: -1536 becomes "-" followed by the text for 1536.
        table.push_back(
            {SizeText(choice.ClusterSize), Bytes(choice.Bytes, style), Bytes(choice.Free, style),
                choice.Left < 0 ? std::string("-").append(Bytes(-choice.Left, style))
                                : Bytes(choice.Left, style),
                Bytes(choice.Slack, style), note});
    }
    std::array<size_t, 6> widths {};
    for (const Cells &cells : table) {
        for (size_t i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], static_cast<size_t>(Utf8Length(cells[i])));
    }
    for (const Cells &cells : table) {
        std::string row = " ";
        // Stops before the remark, which is appended unpadded and only when there is one, so that
        // rows without a remark, the header among them, have no trailing spaces.
        for (size_t i = 0; i + 1 < cells.size(); ++i) {
            const auto length = static_cast<size_t>(Utf8Length(cells[i]));
            row.append(2 + widths[i] - length, ' ').append(cells[i]);
        }
        if (!cells.back().empty())
            row.append("  ").append(cells.back());
        out.append(row).push_back('\n');
    }
    return out;
}

// Writes the list's entries as the elements of the open array: a long list (every link of a
// large tree) in batches of objects put together here, which a spilling writer hands on as they
// come, so that the text of every entry is not held at once.
void WriteCannotCopy(JsonWriter &json, const UncopyableList &list)
{
    constexpr size_t BatchBytes = 32 * 1024;
    std::string batch;
    // The extra room is for the entry that carries the batch past its limit, since the size is
    // checked only after an entry has been added whole.
    batch.reserve(BatchBytes + 4096);
    for (const UncopyableEntry &entry : list) {
        // Commas are placed only between the objects of one batch, so joining one batch to the
        // next is left to Elements.
        if (!batch.empty())
            batch.append(", ");
        batch.append("{\"path\": ");
        AppendJsonName(batch, entry.Path);
        // The reason goes between the quotes as it is, unlike the path, so the texts of
        // CopyBlockText must not need JSON escaping.
        batch.append(", \"reason\": \"").append(CopyBlockText(entry.Reason)).append("\"}");
        if (batch.size() >= BatchBytes) {
            json.Elements(batch);
            batch.clear();
        }
    }
    // Hands on the remainder. The text is empty if the list was empty or its last entry just
    // filled a batch, so Elements has to accept that.
    json.Elements(batch);
}

} // namespace

// Gives 3 if the copy does not fit or some entry cannot be copied, else 0. An unknown fit counts
// as fitting, so missing free space alone does not fail the run, while a single uncopyable entry
// does, even with room to spare. Recommendations have no influence.
int CopyExitStatus(const ScanResult &result)
{
    if (!result.Copy)
        return 0;
    const bool fits = result.Copy->Fits.value_or(true);
    return fits && result.Copy->CannotCopy.empty() ? 0 : 3;
}

// Each part starts with an empty line; with neither part present the text is empty.
std::string FormatCopyText(const ScanResult &result, const TextStyle &style)
{
    std::string out;
    if (result.Copy)
        AppendTargetText(out.append("\n"), result, style);
    if (result.Recommend)
        out.append("\n").append(RecommendText(result, style));
    return out;
}

void CopyJsonMembers(JsonWriter &json, const ScanResult &result)
{
    if (result.Copy) {
        const CopyAnswer &copy = *result.Copy;
        json.Key("target").BeginObject();
        json.Key("format").String(CopyFormatName(copy.Format));
        json.Key("cluster_size").Number(copy.ClusterSize);
        json.Key("clusters").Number(copy.Clusters);
        json.Key("file_clusters").Number(copy.FileClusters);
        json.Key("folder_clusters").Number(copy.FolderClusters);
        json.Key("bytes").Number(copy.Bytes);
        // The keys "free" and "fits" are written in either case, with null for unknown, so that a
        // reader can tell an unknown fit from false.
        if (copy.Free)
            json.Key("free").Number(*copy.Free);
        else
            json.Key("free").Null();
        if (copy.Fits)
            json.Key("fits").Bool(*copy.Fits);
        else
            json.Key("fits").Null();
        json.Key("linked_copies").Number(copy.LinkedCopies);
        json.Key("cannot_copy").BeginArray();
        WriteCannotCopy(json, copy.CannotCopy);
        json.EndArray();
        json.EndObject();
    }
    if (result.Recommend) {
        json.Key("recommend").BeginArray();
        for (const ClusterChoice &choice : result.Recommendation) {
            json.BeginObject();
            json.Key("cluster_size").Number(choice.ClusterSize);
            json.Key("bytes").Number(choice.Bytes);
            json.Key("free").Number(choice.Free);
            // Stays a signed number: a negative value is the shortfall at that cluster size.
            json.Key("left").Number(choice.Left);
            json.Key("slack").Number(choice.Slack);
            json.Key("fits").Bool(choice.Fits);
            json.Key("default").Bool(choice.Default);
            json.Key("best").Bool(choice.Best);
            json.EndObject();
        }
        json.EndArray();
    }
}

} // namespace movra
