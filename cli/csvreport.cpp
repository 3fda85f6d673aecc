/*
 * Turns one table of a finished scan into CSV text. FormatCsv picks the table by its name and
 * builds the fields of each record as strings; Record joins and escapes them, so commas, quoting
 * and line ends are settled in one place. Each call starts from an empty string and keeps no
 * state. A table name it does not know gives an empty string, without a header.
 */
#include "cli/csvreport.h"

#include "core/textescape.h"

#include <array>
#include <charconv>

namespace movra {

namespace {

constexpr std::string_view LineEnd = "\r\n";

// A record whose first field is a name when named is true.
void Record(std::string &out, std::initializer_list<std::string> fields, bool named = false)
{
    bool first = true;
    for (const std::string &field : fields) {
        // Only the first field can be a name. Later fields take the plain CsvField path even when
        // named is true, so a name has to stay in the first column.
        out.append(first ? "" : ",").append(first && named ? CsvNameField(field) : CsvField(field));
        first = false;
    }
    out.append(LineEnd);
}

std::string Real(std::optional<double> value)
{
    // A missing value becomes an empty field, which keeps it apart from a real 0.
    if (!value)
        return {};
    std::array<char, 64> buffer {};
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // whatever the locale. Such text fits in 64 characters, so the result's error code is not
    // looked at.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *value);
    return std::string(buffer.data(), result.ptr);
}

// The field order has to match the folders header: path, files, bytes, slack.
void TallyRecord(std::string &out, const std::string &name, const SlackTally &tally)
{
    Record(out, {name, std::to_string(tally.Files), tally.Bytes.ToString(), tally.Slack.ToString()},
        true);
}

} // namespace

std::string FormatCsv(const ScanResult &result, std::string_view table, bool subtrees)
{
    std::string out;
    if (table == "rows") {
        Record(out, {"cluster_size", "clusters", "allocated", "slack", "slack_percent", "own"});
        // The index is needed for the last column: OwnRow is a position in Rows, and if it matches
        // none, every record says false.
        for (size_t i = 0; i < result.Rows.size(); ++i) {
            const ClusterRow &row = result.Rows[i];
            Record(out,
                {std::to_string(row.ClusterSize), row.Clusters.ToString(),
                    AllocatedBytesOf(row).ToString(), row.Slack.ToString(),
                    Real(SlackPercentOf(row)),
                    static_cast<int>(i) == result.OwnRow ? "true" : "false"});
        }
        return out;
    }
    // The rows table has returned by now. The others need the breakdown, and without it not even a
    // header is written.
    if (!result.Breakdown)
        return out;
    const BreakdownResult &breakdown = *result.Breakdown;
    if (table == "folders") {
        Record(out, {"path", "files", "bytes", "slack"});
        for (const FolderEntry &entry : subtrees ? breakdown.SubtreeFolders : breakdown.Folders)
            TallyRecord(out, entry.Path, entry.Tally);
    } else if (table == "types") {
        // A type is written with its dot, so that neither the files without an extension ("")
        // nor the rest can be taken for one.
        Record(out, {"type", "types", "files", "bytes", "slack"});
        // The count fills the "types" column: 1 for a listed type, and the number of types summed
        // up for the rest.
        const auto type = [&](const std::string &name, int64_t count, const SlackTally &tally) {
            Record(out,
                {name, std::to_string(count), std::to_string(tally.Files), tally.Bytes.ToString(),
                    tally.Slack.ToString()},
                true);
        };
        for (const TypeEntry &entry : breakdown.Types)
            type(entry.Type.empty() ? std::string() : "." + entry.Type, 1, entry.Tally);
        if (breakdown.OtherTypeCount > 0)
            type("(other types)", breakdown.OtherTypeCount, breakdown.OtherTypes);
    } else if (table == "sizes") {
        Record(out, {"from", "to", "files", "bytes", "slack"});
        for (int band = 0; band < SizeBandCount; ++band) {
            const SlackTally &tally = breakdown.Bands[static_cast<size_t>(band)];
            // A negative upper end means the band has none, and its "to" field is left empty.
            const int64_t to = SizeBandTo(band);
            Record(out,
                {std::to_string(SizeBandFrom(band)), to < 0 ? std::string() : std::to_string(to),
                    std::to_string(tally.Files), tally.Bytes.ToString(), tally.Slack.ToString()});
        }
    }
    return out;
}

} // namespace movra
