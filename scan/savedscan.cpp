/*
 * Writes a scan as a JSON document, reads such a document back with its figures checked, and
 * merges several scans into one. Writing forms the head first and then the tables on threads of
 * their own, joined in their order. Reading streams: ScanReader walks the members in whatever
 * order they come and fills the ScanResult as it goes, and the checks that compare figures run
 * once the whole object is in. Damage found while reading is thrown as JsonDamage and becomes a
 * message in LoadSavedScan. MergeScans refuses repeated or mismatched scans and adds up the rest.
 */
#include "scan/savedscan.h"

#include "core/textescape.h"
#include "core/translate.h"
#include "scan/diskreport.h"
#include "scan/exportreader.h"
#include "scan/jsonreader.h"
#include "scan/jsonwriter.h"
#include "scan/tables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace movra {

namespace {

// LoadSavedScan compares the first member's value with this text byte for byte, so a changed name
// would turn away the files saved before the change.
constexpr std::string_view FormatName = "movra-scan saved scan";

// --- Writing -----------------------------------------------------------------------------

void WriteTally(JsonWriter &json, const SlackTally &tally)
{
    // Writes into an object the caller has already opened and will close. FilesOf, BytesOf and
    // SlackOf read these three members back and require all of them.
    json.Key("files").Number(tally.Files);
    json.Key("bytes").Number(tally.Bytes);
    json.Key("slack").Number(tally.Slack);
}

void WriteFolders(JsonWriter &json, const std::vector<FolderEntry> &folders)
{
    // The caller has just written the key, so the array becomes that key's value. An empty list
    // still gives an empty array, because the reader requires the member.
    json.BeginArray();
    for (const FolderEntry &entry : folders) {
        json.BeginObject().Key("path").Name(entry.Path);
        WriteTally(json, entry.Tally);
        json.EndObject();
    }
    json.EndArray();
}

void WriteTable(JsonWriter &json, const BreakdownResult &table)
{
    json.BeginObject();
    // One number stands for the folder and the type limit together: ReadTable gives the saved
    // depth to both, and CheckTable then holds all three lists to it.
    json.Key("at").Number(table.Settings.ClusterSize);
    json.Key("depth").Number(static_cast<int64_t>(table.Settings.FolderLimit));
    WriteFolders(json.Key("top_folders"), table.Folders);
    WriteFolders(json.Key("top_subtrees"), table.SubtreeFolders);
    json.Key("by_type").BeginArray();
    for (const TypeEntry &entry : table.Types) {
        json.BeginObject().Key("type").Name(entry.Type);
        WriteTally(json, entry.Tally);
        json.EndObject();
    }
    json.EndArray();
    // Types that did not make the list are saved as one sum with their number. CheckTable needs
    // that sum, since only the listed types and the rest together give the scan's totals.
    json.Key("by_type_rest").BeginObject().Key("types").Number(table.OtherTypeCount);
    WriteTally(json, table.OtherTypes);
    json.EndObject();
    // A band is known by its position alone; its range is not saved. ReadTable insists on exactly
    // SizeBandCount bands, so another set of bands would make earlier saves unreadable.
    json.Key("by_size").BeginArray();
    for (const SlackTally &band : table.Bands) {
        json.BeginObject();
        WriteTally(json, band);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

// --- Reading -----------------------------------------------------------------------------

// The bounds of what a saved scan may hold, drawn from what the scanner itself can write and
// count. The largest save it writes keeps, at --top 100000, up to 100,000 folders, subtrees and
// types in each of its tables, one table a row: at the seven usual rows and paths of 200 bytes
// about 600 MB. A document past MaxDocumentSize is refused at its first byte beyond.
constexpr uint64_t MaxDocumentSize = uint64_t(1) << 30;
// The most folders or types a table keeps, as --top allows.
constexpr int64_t MaxTableDepth = 100'000;
// 2^20 bytes, counted after unescaping. Name() lets the escaped text run to four times that before
// it looks at the real length.
constexpr size_t MaxNameBytes = size_t(1) << 20;
// A host name as gethostname() gives it at most.
constexpr size_t MaxHostBytes = 255;
// Bounds the short texts: time, identity, cause and unit source. A "v1-" identity is 35 characters
// long and fits.
constexpr size_t MaxWordBytes = 64;
// 2^30 also fits an int32_t, which ReadScan relies on when it casts a row's cluster size down.
constexpr int64_t MaxClusterSize = int64_t(1) << 30;
// Far above the files, inodes and clusters of any volume, and low enough that the sums of a
// merge of many scans cannot wrap.
constexpr int64_t MaxCount = int64_t(1) << 48;
// Two values at this bound add up to 2^62, which an int64_t still holds, so a merge can add one
// scan's figure and compare the sum afterwards.
constexpr int64_t MaxMeasured = int64_t(1) << 61;
// 2^100. Twice this, the most that ReadScan lets clusters times cluster size reach, still lies
// well inside the range of Int128.
constexpr Int128 MaxBytes = Int128(int64_t(1) << 50) * Int128(int64_t(1) << 50);

// Takes both letter cases and gives -1 for any other character, which UnescapeName treats as a
// damaged escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The name that EscapeName() turned into text, byte for byte; none for an escape it never
// writes.
std::optional<std::string> UnescapeName(std::string_view text)
{
    std::string out;
    // An escape is longer than the bytes it stands for, so the text's own length is room enough.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        // A backslash at the very end has nothing to escape, so the text is refused before text[i]
        // is read past its end.
        if (++i >= text.size())
            return std::nullopt;
        const char e = text[i];
        if (e == '\\') {
            out.push_back('\\');
        } else if (e == 'n') {
            out.push_back('\n');
        } else if (e == 't') {
            out.push_back('\t');
        } else if (e == 'r') {
            out.push_back('\r');
        } else if (e == 'x' || e == 'u') {
            // With \x41 and i on the x, two digits are read: 4, then 4 << 4 | 1 = 0x41. Then i
            // moves on by 2 to the last digit, and the loop's own ++i steps past it.
            const size_t digits = e == 'x' ? 2 : 4;
            unsigned value = 0;
            for (size_t d = 1; d <= digits; ++d) {
                // The index is tested before the character is read, so an escape cut off by the
                // end of the text counts as a bad digit.
                const int hex = i + d < text.size() ? HexValue(text[i + d]) : -1;
                if (hex < 0)
                    return std::nullopt;
                value = value << 4 | static_cast<unsigned>(hex);
            }
            i += digits;
            if (e == 'x')
                out.push_back(static_cast<char>(value));
            else
                AppendUtf8(out, value);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Reads a saved scan's members straight into the scan as the stream gives them, naming each
// value by the members that lead to it ("tables[2].by_size[5].files") in messages.
class ScanReader
{
public:
    using Kind = JsonStreamReader::Kind;

    // One member an object may hold. Name is only a view, so it must point at text that outlives
    // the reading, as the literals used here do. Read must consume the value from the stream, or
    // the next member would be looked for in the wrong place.
    struct Member
    {
        std::string_view Name;
        std::function<void()> Read;
        // A member that some saves leave out sets this to false; its target then keeps the value
        // it had.
        bool Required = true;
    };

    explicit ScanReader(JsonStreamReader &in)
        : m_in(in)
    { }

    // Never returns. The name built by Push and PushIndex goes into the message, so it must still
    // be that of the faulty value when this is called.
    [[noreturn]] void Fail(TextPlace place, const std::string &what) const
    {
        // what is English, the key of its translation (a text built with Fill is taken as it is).
        throw JsonDamage {place, "'" + m_name + "' " + Tr(what.c_str())};
    }
    // The place of the value about to be read.
    TextPlace Here()
    {
        // The place is taken after Peek(), so that it is that of the value itself and not of what
        // was read before it.
        m_in.Peek();
        return m_in.Place();
    }

    // The members of an object in any order, each once, those not named here skipped unread;
    // seen marks members already read (by their index).
    void Object(std::initializer_list<Member> members)
    {
        if (m_in.Peek() != Kind::Object)
            Fail(m_in.Place(), N_("is not an object"));
        // Kept from before the brace is consumed: a missing member has no place of its own, so the
        // message points at the object's start.
        const TextPlace start = m_in.Place();
        m_in.BeginObject();
        Members(start, members, 0);
    }
    // Expects the object to be open already. LoadSavedScan uses this directly, having read the
    // first two members itself, and passes their bits in seen.
    void Members(TextPlace start, std::initializer_list<Member> members, uint64_t seen)
    {
        std::string key;
        while (m_in.NextMember(key, MaxNameBytes)) {
            const auto found = std::find_if(members.begin(), members.end(),
                [&](const Member &member) { return member.Name == key; });
            if (found == members.end()) {
                // The value has to be consumed even though nobody wants it, since the stream can
                // only go on to the next member after it.
                m_in.Skip();
                continue;
            }
            // The bit is the member's position in the list, so a list may have at most 64 entries.
            // The longest, in ReadScan, has 28.
            const uint64_t bit = uint64_t(1) << (found - members.begin());
            // Pushed before the check for a repeat, so that the message names the member that came
            // twice.
            Push(key);
            if (seen & bit)
                Fail(Here(), N_("appears twice"));
            seen |= bit;
            found->Read();
            // Skipped when Read() throws. The name then stays as it was, which does no harm as the
            // reading ends there.
            Pop();
        }
        for (const Member &member : members) {
            // The shift binds tighter than the &, so this tests the member's own bit. Only the
            // first missing member in list order is reported.
            if (member.Required && !(seen & uint64_t(1) << (&member - members.begin()))) {
                Push(member.Name);
                throw JsonDamage {start, Fill(Tr("%1 is missing"), {"'" + m_name + "'"})};
            }
        }
    }
    // Each item of a list, at most most of them.
    void Items(const std::function<void()> &read, size_t most = SIZE_MAX)
    {
        // The kind is checked before BeginArray(), so a wrong kind is reported under the value's
        // name.
        if (m_in.Peek() != Kind::Array)
            Fail(m_in.Place(), N_("is not a list"));
        m_in.BeginArray();
        for (size_t i = 0; m_in.NextItem(); ++i) {
            // Tested once a further item is known to exist: with most at 2, items 0 and 1 are read
            // and a third one fails at its own place, before read() can store it.
            if (i >= most)
                Fail(Here(), Fill(Tr("holds more than %1 items"), {std::to_string(most)}));
            PushIndex(i);
            read();
            Pop();
        }
    }
    // True, having read it, when the value is null.
    bool Null()
    {
        // A value that is not null is left unread, for the caller to read next.
        if (m_in.Peek() != Kind::Null)
            return false;
        m_in.Null();
        return true;
    }

    // Reads a whole number between least and most, both included. The digits are checked one by
    // one, so 1.0 and 1e3 are refused although JSON allows them.
    Int128 Whole(Int128 least, Int128 most)
    {
        const TextPlace place = Here();
        if (m_in.Peek() != Kind::Number)
            Fail(place, N_("is not a number"));
        const std::string number = m_in.Number();
        std::string_view text = number;
        const bool negative = text.starts_with('-');
        if (negative)
            text.remove_prefix(1);
        // Int128 holds values up to about 1.7 times 10^38, which has 39 digits, so 38 digits of
        // any value fit and the sum below cannot overflow. A lone minus sign leaves an empty text
        // and fails here too.
        if (text.empty() || text.size() > 38
            || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            Fail(place, N_("is not a whole number"));
        Int128 value = 0;
        for (const char c : text)
            value = value * 10 + (c - '0');
        // The sign is applied last; "-0" therefore gives 0 and passes a lower bound of 0.
        if (negative)
            value = -value;
        if (value < least)
            Fail(place, Fill(Tr("is below %1"), {least.ToString()}));
        if (value > most)
            Fail(place, Fill(Tr("is above %1"), {most.ToString()}));
        // Set only for a number that was accepted. LoadSavedScan asks for it through Last() to
        // point at a version it cannot read.
        m_last = place;
        return value;
    }
    int64_t Count(int64_t least = 0, int64_t most = MaxCount)
    {
        // Both bounds are int64_t values and Whole() has already enforced them, so the conversion
        // is exact.
        return Whole(least, most).SaturatedInt64();
    }
    Int128 Bytes() { return Whole(0, MaxBytes); }
    bool Flag()
    {
        if (m_in.Peek() != Kind::Bool)
            Fail(m_in.Place(), N_("is not true or false"));
        return m_in.Bool();
    }
    // Reads a string of at most limit bytes, before UnescapeName() has turned its escapes into
    // bytes. Use Name() for values that were escaped when saved.
    std::string Text(size_t limit)
    {
        const TextPlace place = Here();
        if (m_in.Peek() != Kind::String)
            Fail(place, N_("is not a string"));
        // Set before the string is read, because Name() and Identity() look at the content
        // afterwards and report trouble at the string's start.
        m_last = place;
        try {
            return m_in.String(limit);
        } catch (const JsonDamage &damage) {
            // Damage inside the string is thrown again with the value's name added, but at the
            // stream's own place, which is closer to the trouble than the start of the string.
            Fail(damage.Place, Fill(Tr("holds %1"), {damage.What}));
        }
    }
    // A name as EscapeName() wrote it: at most limit bytes once unescaped, and no NUL.
    std::string Name(size_t limit = MaxNameBytes)
    {
        // An escape writes a byte as at most four characters.
        const std::string text = Text(limit * 4);
        auto name = UnescapeName(text);
        if (!name)
            Fail(m_last, N_("holds a damaged escape"));
        // The limit on the escaped text is four times as large, so an unescaped name of, say,
        // limit + 1 plain bytes gets past Text() and is stopped here.
        if (name->size() > limit)
            Fail(m_last, Fill(Tr("is longer than %1 bytes"), {std::to_string(limit)}));
        // The volume key in VolumeKeyOf uses NUL as its separator, which is unambiguous only while
        // names have none.
        if (name->find('\0') != std::string::npos)
            Fail(m_last, N_("holds a NUL byte"));
        return std::move(*name);
    }

    // A scan's identity as StampScan() makes it, or as a merge gives one that had none.
    std::string Identity()
    {
        std::string id = Text(MaxWordBytes);
        // The "v1-" prefix is what IdentityOf puts before a hash it had to compute. It is left out
        // of the check but stays in the returned text, so the two kinds of identity cannot be
        // equal.
        const std::string_view hex = std::string_view(id).substr(id.starts_with("v1-") ? 3 : 0);
        if (hex.size() != 32 || !std::all_of(hex.begin(), hex.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            }))
            Fail(m_last, N_("is not an identity of 32 hex digits"));
        return id;
    }

    // The place of the last number or string read.
    TextPlace Last() const { return m_last; }
    // The name of the value being read.
    const std::string &Name() const { return m_name; }

    // Each Push or PushIndex needs one Pop. The old length is all that is remembered: "tables",
    // then index 2, then "by_size" gives "tables[2].by_size" with marks 0, 6 and 9, and a Pop cuts
    // the name back to 9 characters, "tables[2]".
    void Push(std::string_view key)
    {
        m_marks.push_back(m_name.size());
        // No dot at the top level, where the name starts with the key itself.
        if (!m_name.empty())
            m_name.push_back('.');
        m_name.append(key);
    }
    void PushIndex(size_t index)
    {
        m_marks.push_back(m_name.size());
        m_name.append("[").append(std::to_string(index)).append("]");
    }
    void Pop()
    {
        m_name.resize(m_marks.back());
        m_marks.pop_back();
    }

private:
    // The stream is the caller's and must outlive the reader. LoadSavedScan reads from it directly
    // as well, before and between calls to this class.
    JsonStreamReader &m_in;
    // The path of the value being read, empty at the top of the document.
    std::string m_name;
    // The lengths of m_name before each open Push, the innermost last.
    std::vector<size_t> m_marks;
    TextPlace m_last;
};

// A value's name and place, kept for the checks that need the whole document.
struct Spot
{
    std::string Name;
    TextPlace Place;
};

// Does for a remembered place what ScanReader::Fail does for the current one, with the same
// wording, so that late checks read like early ones.
[[noreturn]] void FailAt(const Spot &spot, const std::string &what)
{
    throw JsonDamage {spot.Place, "'" + spot.Name + "' " + Tr(what.c_str())};
}

Spot SpotOf(const ScanReader &reader, TextPlace place)
{
    // The name is copied, since the reader's own changes as soon as it moves on.
    return {reader.Name(), place};
}

// Where the values lie that a table's checks point at.
struct TableSpots
{
    // The table's "at" value, used when two tables name the same cluster size.
    Spot At;
    Spot Folders;
    Spot Subtrees;
    Spot Types;
    Spot Bands;
    // One for each band in the order read. CheckTable indexes it by band number.
    std::vector<Spot> BandSpots;
};

// The returned member keeps references to in and tally, so both must stay where they are until
// Object() has returned.
ScanReader::Member FilesOf(ScanReader &in, SlackTally &tally)
{
    return {"files", [&] { tally.Files = in.Count(); }};
}
ScanReader::Member BytesOf(ScanReader &in, SlackTally &tally)
{
    return {"bytes", [&] { tally.Bytes = in.Bytes(); }};
}
ScanReader::Member SlackOf(ScanReader &in, SlackTally &tally)
{
    return {"slack", [&] { tally.Slack = in.Bytes(); }};
}

void ReadFolders(ScanReader &in, std::vector<FolderEntry> &folders, Spot &spot)
{
    // Taken before the list is read, so that it names the list as a whole and not one of its
    // items.
    spot = SpotOf(in, in.Here());
    in.Items(
        [&] {
            // The reference holds only until the next emplace_back, which may move the entries. It
            // is used up within this one item.
            FolderEntry &entry = folders.emplace_back();
            in.Object({{"path", [&] { entry.Path = in.Name(); }}, FilesOf(in, entry.Tally),
                BytesOf(in, entry.Tally), SlackOf(in, entry.Tally)});
        },
        static_cast<size_t>(MaxTableDepth));
}

void ReadTable(ScanReader &in, BreakdownResult &table, TableSpots &spots)
{
    // The two are gathered apart and put into Settings at the end, because the members may come in
    // any order.
    int64_t at = 0;
    int64_t depth = 0;
    in.Object({
        {"at",
            [&] {
                spots.At = SpotOf(in, in.Here());
                at = in.Count(1, MaxClusterSize);
            }},
        {"depth", [&] { depth = in.Count(0, MaxTableDepth); }},
        {"top_folders", [&] { ReadFolders(in, table.Folders, spots.Folders); }},
        {"top_subtrees", [&] { ReadFolders(in, table.SubtreeFolders, spots.Subtrees); }},
        {"by_type",
            [&] {
                spots.Types = SpotOf(in, in.Here());
                in.Items(
                    [&] {
                        TypeEntry &entry = table.Types.emplace_back();
                        in.Object(
                            {{"type", [&] { entry.Type = in.Name(); }}, FilesOf(in, entry.Tally),
                                BytesOf(in, entry.Tally), SlackOf(in, entry.Tally)});
                    },
                    static_cast<size_t>(MaxTableDepth));
            }},
        {"by_type_rest",
            [&] {
                in.Object({{"types", [&] { table.OtherTypeCount = in.Count(); }},
                    FilesOf(in, table.OtherTypes), BytesOf(in, table.OtherTypes),
                    SlackOf(in, table.OtherTypes)});
            }},
        {"by_size",
            [&] {
                spots.Bands = SpotOf(in, in.Here());
                size_t band = 0;
                in.Items(
                    [&] {
                        // Items() refuses an item beyond SizeBandCount before calling this, so the
                        // index stays inside Bands.
                        SlackTally &tally = table.Bands[band];
                        spots.BandSpots.push_back(SpotOf(in, in.Here()));
                        in.Object({FilesOf(in, tally), BytesOf(in, tally), SlackOf(in, tally)});
                        ++band;
                    },
                    SizeBandCount);
                // Items() only limits the number from above; too few bands are caught here.
                // CheckTable depends on it when it indexes BandSpots.
                if (band != SizeBandCount)
                    FailAt(spots.Bands,
                        Fill(Tr("does not have %1 size bands"), {std::to_string(SizeBandCount)}));
            }},
    });
    const auto size = static_cast<size_t>(depth);
    table.Settings = {at, size, true, size, true, {}};
}

// Turns a cause's name back into its value by comparing with what DirFailureName writes. A new
// cause has to be added to this list as well, or saves that hold it would be refused.
DirFailure CauseOf(ScanReader &in)
{
    const std::string text = in.Text(MaxWordBytes);
    for (const DirFailure cause :
        {DirFailure::AccessDenied, DirFailure::Vanished, DirFailure::Other}) {
        if (text == DirFailureName(cause))
            return cause;
    }
    in.Fail(in.Last(), N_("is not a known cause"));
}

// Puts a tally into words for the messages of CheckTable, which show the figures that did not fit.
std::string TallyText(const SlackTally &tally)
{
    return Fill(Tr("%1 files of %2 bytes with %3 bytes of slack"),
        {std::to_string(tally.Files), tally.Bytes.ToString(), tally.Slack.ToString()});
}

// The checks that a scan's figures agree with one another, as those of a walk always do.
void CheckTable(const ScanResult &result, const BreakdownResult &table, const TableSpots &spots)
{
    const int64_t at = table.Settings.ClusterSize;
    const auto row = std::find_if(result.Rows.begin(), result.Rows.end(),
        [&](const ClusterRow &r) { return r.ClusterSize == at; });
    // The scan may have no row for the table's cluster size. Its slack is then unknown, marked as
    // -1, and the comparisons below leave slack out, while files and bytes are still compared.
    const SlackTally whole {result.Totals.FileCount, result.Totals.TotalBytes,
        row != result.Rows.end() ? row->Slack : Int128(-1)};
    // A scan cut short may have stopped its tables and its totals at different files.
    const auto agrees = [&](const SlackTally &sum) {
        if (result.Report.Cancelled)
            return true;
        return sum.Files == whole.Files && sum.Bytes == whole.Bytes
            && (whole.Slack < 0 || sum.Slack == whole.Slack);
    };
    const auto within = [&](const SlackTally &part) {
        if (result.Report.Cancelled)
            return true;
        return part.Files <= whole.Files && part.Bytes <= whole.Bytes
            && (whole.Slack < 0 || part.Slack <= whole.Slack);
    };
    // No file loses a whole cluster.
    const auto plausible = [&](const SlackTally &tally) {
        // The most a file can waste is one byte less than a cluster, when its last cluster holds a
        // single byte: at 4096, three files can have at most 3 * 4095 = 12285 bytes of slack.
        return tally.Slack <= Int128(tally.Files) * Int128(at - 1);
    };
    if (table.Folders.size() > table.Settings.FolderLimit)
        FailAt(spots.Folders, N_("holds more folders than the table's depth"));
    if (table.SubtreeFolders.size() > table.Settings.FolderLimit)
        FailAt(spots.Subtrees, N_("holds more folders than the table's depth"));
    if (table.Types.size() > table.Settings.TypeLimit)
        FailAt(spots.Types, N_("holds more types than the table's depth"));

    // The bands cover all files, so their sum must equal the scan's totals exactly, unlike the
    // folder lists, which are only held to stay within them.
    SlackTally sum;
    for (int band = 0; band < SizeBandCount; ++band) {
        const SlackTally &tally = table.Bands[band];
        const int64_t to = SizeBandTo(band);
        // The files of a band bound its bytes from both sides: were a band to run from 4096 to
        // 8192, two files in it would hold between 8192 and 16384 bytes. A negative upper end
        // means the band is open and only the lower side is tested. In a closed band without
        // files, the bytes must be 0.
        if (tally.Bytes < Int128(tally.Files) * SizeBandFrom(band)
            || (to >= 0 && tally.Bytes > Int128(tally.Files) * to) || !plausible(tally))
            FailAt(spots.BandSpots[static_cast<size_t>(band)],
                Fill(Tr("holds figures no files of its sizes have (%1)"), {TallyText(tally)}));
        sum.Add(tally);
    }
    if (!agrees(sum))
        FailAt(
            spots.Bands, Fill(Tr("does not add up to the scan's figures (%1)"), {TallyText(sum)}));

    // Starts from the types left off the list, so that adding the listed ones gives the whole
    // scan.
    SlackTally types = table.OtherTypes;
    // Holds views into the table's own strings, which stay unchanged during the check.
    std::unordered_set<std::string_view> names;
    for (const TypeEntry &entry : table.Types) {
        if (!names.insert(entry.Type).second)
            FailAt(spots.Types,
                Fill(Tr("names the type %1 twice"), {"'" + EscapeName(entry.Type) + "'"}));
        types.Add(entry.Tally);
    }
    if (!agrees(types))
        FailAt(spots.Types,
            Fill(Tr("does not add up with by_type_rest to the scan's figures (%1)"),
                {TallyText(types)}));

    for (const auto &[list, spot] : {std::pair {&table.Folders, &spots.Folders},
             std::pair {&table.SubtreeFolders, &spots.Subtrees}}) {
        // The set is used again for each list, and a folder may well stand in both, so the types
        // or the other list's folders must be gone first.
        names.clear();
        SlackTally folders;
        for (const FolderEntry &entry : *list) {
            // Merges of nested trees once listed a folder of both twice.
            if (!names.insert(entry.Path).second && result.MergedFrom.empty())
                FailAt(*spot,
                    Fill(Tr("names the folder %1 twice"), {"'" + EscapeName(entry.Path) + "'"}));
            // A single folder can hold no more than the scan does; this holds for subtrees too.
            if (!within(entry.Tally) || !plausible(entry.Tally))
                FailAt(*spot,
                    Fill(Tr("holds a folder with more than the scan has (%1: %2)"),
                        {"'" + EscapeName(entry.Path) + "'", TallyText(entry.Tally)}));
            // The sum is compared for the plain folder list only. Subtrees may overlap: with 10
            // files under /a, 4 of them in /a/b, the two entries add up to 14.
            folders.Add(entry.Tally);
        }
        // Each folder's own files are apart from every other's.
        if (list == &table.Folders && !within(folders))
            FailAt(*spot, Fill(Tr("holds more than the scan has (%1)"), {TallyText(folders)}));
    }
}

// What the files took on the disk, as WriteDiskUse saved it.
void ReadDiskUse(ScanReader &in, WalkReport &report)
{
    DiskUse &disk = report.Disk;
    // Makes the member for one cause, an object of bytes and files. The inner closure takes into
    // by reference, which refers to a field of the report and so outlives this call.
    const auto cause = [&](std::string_view key, DiskCause &into) {
        return ScanReader::Member {key, [&] {
                                       in.Object({{"bytes", [&] { into.Bytes = in.Bytes(); }},
                                           {"files", [&] { into.Files = in.Count(); }}});
                                   }};
    };
    in.Object({{"allocated", [&] { disk.Allocated = in.Bytes(); }},
        {"slack", [&] { disk.Slack = in.Bytes(); }}, {"held", [&] { disk.Held = in.Bytes(); }},
        cause("holes", disk.Holes), cause("unwritten", disk.Unwritten),
        cause("past_end", disk.PastEnd), cause("inline", disk.Inline), cause("shared", disk.Shared),
        cause("compressed", disk.Compressed),
        {"compressed_disk", [&] { disk.CompressedDisk = in.Bytes(); }},
        {"compressed_unknown_files", [&] { disk.CompressedUnknown = in.Count(); }},
        {"measured_files", [&] { disk.Measured = in.Count(); }},
        {"unmeasured_files", [&] { disk.Unmeasured = in.Count(); }}});
    // A save without this object, or with null in its place, leaves the flag alone, which tells
    // the later code that there are no figures on disk to use.
    report.DiskRead = true;
}

// Reads the rest of a document whose object is already open. The member list must begin with
// format and version, in this order, since the caller's seen bits refer to them by position.
ScanResult ReadScan(ScanReader &in, TextPlace start, uint64_t seen)
{
    ScanResult result;
    // The spots are kept beside the result, by the same index as the rows and tables they belong
    // to, because the checks at the end run when the stream has long passed them.
    std::vector<Spot> rowSpots;
    std::vector<TableSpots> tableSpots;
    Spot rows;
    Spot geometrySpot;
    // Wraps a reader so that null leaves its target untouched. The inner closure copies read,
    // since it is called after optional() has returned.
    const auto optional = [&](auto read) {
        return [&in, read] {
            if (!in.Null())
                read();
        };
    };
    in.Members(start,
        {
            {"format", [] {}},
            {"version", [] {}},
            {"time", [&] { result.Time = in.Text(MaxWordBytes); }},
            {"host", [&] { result.Host = in.Name(MaxHostBytes); }},
            {"id", [&] { result.Id = in.Identity(); }, false},
            {"merged_ids", [&] { in.Items([&] { result.MergedIds.push_back(in.Identity()); }); },
                false},
            {"partial", [&] { result.Report.Cancelled = in.Flag(); }},
            {"path", [&] { result.Path = in.Name(); }},
            {"root", [&] { result.Root = in.Name(); }},
            {"folder", [&] { result.Folder = in.Flag(); }},
            {"volume", optional([&] {
                 // Reached only for a value that is not null, so an empty optional in the result
                 // means the scan knew no volume.
                 MountedVolume &volume = result.Volume.emplace();
                 in.Object({{"root", [&] { volume.Root = in.Name(); }},
                     {"device", [&] { volume.Device = in.Name(); }},
                     {"fs_type", [&] { volume.FsType = in.Name(); }},
                     {"fs_root", [&] { volume.FsRoot = in.Name(); }}});
             })},
            {"geometry", optional([&] {
                 VolumeGeometry &geometry = result.Geometry.emplace();
                 in.Object({{"cluster_size",
                                [&] { geometry.ClusterSize = in.Count(1, MaxClusterSize); }},
                     {"total_clusters",
                         [&] {
                             geometrySpot = SpotOf(in, in.Here());
                             geometry.TotalClusters = in.Count();
                         }},
                     {"used_inodes", [&] { geometry.UsedInodes = in.Count(); }},
                     // Scans saved before the unit was looked into say nothing of it.
                     {"slack_applies", [&] { geometry.Unit.SlackApplies = in.Flag(); }, false},
                     {"unit_source", [&] { geometry.Unit.Source = in.Text(MaxWordBytes); }, false},
                     {"why_not", [&] { geometry.Unit.WhyNot = in.Text(MaxNameBytes); }, false}});
                 // The unit's size is not saved on its own; it is the cluster size.
                 geometry.Unit.Bytes = geometry.ClusterSize;
             })},
            {"summed_capacity", optional([&] { result.SummedCapacity = in.Bytes(); })},
            {"merged", [&] { in.Items([&] { result.MergedFrom.push_back(in.Name()); }); }},
            {"list", optional([&] {
                 ScanResult::ListSource &source = result.List.emplace();
                 in.Object({{"name", [&] { source.Name = in.Name(); }},
                     {"records", [&] { source.Records = in.Count(); }},
                     {"not_files", [&] { source.NotFiles = in.Count(); }},
                     {"extra_links", [&] { source.ExtraLinks = in.Count(); }},
                     {"bad_records", [&] { source.BadRecords = in.Count(); }},
                     {"links_told_apart", [&] { source.LinksToldApart = in.Flag(); }},
                     {"blocks_known", [&] { source.BlocksKnown = in.Flag(); }},
                     {"export", [&] { source.Export = in.Flag(); }, false}});
             })},
            {"files", [&] { result.Totals.FileCount = in.Count(); }},
            {"total_bytes", [&] { result.Totals.TotalBytes = in.Bytes(); }},
            {"allocated_bytes_measured",
                [&] { result.Report.AllocatedMeasured = in.Count(0, MaxMeasured); }},
            {"allocated_bytes_modelled", optional([&] { result.ModelledAllocation = in.Bytes(); })},
            {"disk", optional([&] { ReadDiskUse(in, result.Report); }), false},
            {"access_denied", [&] { result.Report.AccessDenied = in.Count(); }},
            {"vanished", [&] { result.Report.Vanished = in.Count(); }},
            {"other_failures", [&] { result.Report.OtherFailures = in.Count(); }},
            {"failures",
                [&] {
                    in.Items([&] {
                        FailedDirectory &failure = result.Failures.emplace_back();
                        in.Object({{"path", [&] { failure.Path = in.Name(); }},
                            {"cause", [&] { failure.Cause = CauseOf(in); }},
                            {"errno",
                                [&] { failure.Error = static_cast<int>(in.Count(0, 4095)); }}});
                    });
                }},
            {"jobs", [&] { result.Jobs = static_cast<int>(in.Count(1, 1 << 20)); }},
            {"walkers", [&] { result.Report.Walkers = static_cast<int>(in.Count(0, 1 << 20)); }},
            {"rows",
                [&] {
                    rows = SpotOf(in, in.Here());
                    in.Items([&] {
                        ClusterRow &row = result.Rows.emplace_back();
                        bool own = false;
                        Spot ownSpot;
                        in.Object({{"cluster_size",
                                       [&] {
                                           row.ClusterSize =
                                               static_cast<int32_t>(in.Count(1, MaxClusterSize));
                                       }},
                            {"clusters", [&] { row.Clusters = in.Bytes(); }},
                            {"slack",
                                [&] {
                                    // Slack is a required member and may come only once, so this
                                    // adds exactly one spot for each row, and rowSpots[i] belongs
                                    // to Rows[i].
                                    rowSpots.push_back(SpotOf(in, in.Here()));
                                    row.Slack = in.Bytes();
                                }},
                            {"own", [&] {
                                 ownSpot = SpotOf(in, in.Here());
                                 own = in.Flag();
                             }}});
                        if (own) {
                            // A mark is counted only where own is true. At most one row may carry
                            // it, as OwnRow is a single index; WriteHead writes the flag by
                            // comparing with that index.
                            if (result.OwnRow >= 0)
                                FailAt(ownSpot, N_("marks a second row as the volume's own"));
                            result.OwnRow = static_cast<int>(result.Rows.size() - 1);
                        }
                    });
                }},
            {"tables",
                [&] {
                    in.Items([&] {
                        ReadTable(in, result.Tables.emplace_back(), tableSpots.emplace_back());
                    });
                }},
        },
        seen);

    // What the files hold on the disk, where the scan read it; else their sizes, as before.
    result.Totals.HeldBytes =
        result.Report.DiskRead ? result.Report.Disk.Held : result.Totals.TotalBytes;
    // Without rows nothing could be reported by cluster size, so an empty list is refused although
    // it is well-formed JSON.
    if (result.Rows.empty())
        FailAt(rows, N_("holds no rows"));
    for (size_t i = 0; i < result.Rows.size(); ++i) {
        const ClusterRow &row = result.Rows[i];
        // Strictly rising sizes also rule out two rows of one size, so looking a row up by its
        // cluster size finds at most one.
        if (i > 0 && row.ClusterSize <= result.Rows[i - 1].ClusterSize)
            FailAt(
                rowSpots[i], N_("belongs to a row whose cluster size is not above the row before"));
        // Every file's slack is what its clusters hold beyond its bytes.
        if (row.Clusters > MaxBytes * 2 / Int128(row.ClusterSize))
            FailAt(rowSpots[i], N_("belongs to a row of more clusters than a volume holds"));
        // The bound just tested keeps the product at or below 2^101. As an example, 3 clusters of
        // 4096 bytes are 12288 bytes; with total_bytes at 6000, the slack has to be 6288.
        const Int128 allocated = row.Clusters * Int128(row.ClusterSize);
        if (allocated - result.Totals.TotalBytes != row.Slack)
            FailAt(rowSpots[i],
                Fill(Tr("is not clusters times cluster size less total_bytes (%1)"),
                    {(allocated - result.Totals.TotalBytes).ToString()}));
    }
    if (result.Geometry
        && Int128(result.Geometry->ClusterSize) * Int128(result.Geometry->TotalClusters) > MaxBytes)
        FailAt(geometrySpot, N_("is above what a volume holds"));
    // Each cluster size may have one table only. MergeScans takes the first table of a size it
    // finds and would overlook a second.
    std::set<int64_t> sizes;
    for (size_t i = 0; i < result.Tables.size(); ++i) {
        const BreakdownResult &table = result.Tables[i];
        if (!sizes.insert(table.Settings.ClusterSize).second)
            FailAt(tableSpots[i].At, N_("names a cluster size a table before it has"));
        // Runs last, because it compares with the totals, the rows, the partial flag and the merge
        // list, any of which may follow the tables in the document.
        CheckTable(result, table, tableSpots[i]);
    }
    return result;
}

// The most scans one call of MergeScans takes.
constexpr size_t MaxMergedScans = 32768;

// A scan's identity: its own, or for one saved before saves had one, a hash of what makes it
// that scan (host, time, path and figures), which a copy of its file shares.
std::string IdentityOf(const ScanResult &scan)
{
    if (!scan.Id.empty())
        return scan.Id;
    // Two hashes run side by side over the same bytes, 64 bits each, which together fill the 32
    // hex digits. The parts, their order and the constants must stay as they are: a merge saves
    // the result among its merged_ids, and a change would keep CheckDistinct from recognising
    // those scans.
    uint64_t first = 14695981039346656037ull;
    uint64_t second = 0x9e3779b97f4a7c15ull;
    const auto feed = [&](std::string_view text) {
        for (const char c : text) {
            first = (first ^ static_cast<unsigned char>(c)) * 1099511628211ull;
            second = (second ^ static_cast<unsigned char>(c)) * 0x100000001b3ull + 1;
        }
        // A closing mark after each part keeps the borders apart; otherwise host "ab" with time
        // "c" would hash like host "a" with time "bc".
        first = (first ^ 0xff) * 1099511628211ull;
        second = (second ^ 0xff) * 0x100000001b3ull + 1;
    };
    for (const std::string &part : {scan.Host, scan.Time, scan.Path, scan.Root,
             std::to_string(scan.Totals.FileCount), scan.Totals.TotalBytes.ToString()})
        feed(part);
    // Room for the prefix of 3, two times 16 digits and the closing NUL, 36 in all.
    char text[40];
    std::snprintf(text, sizeof text, "v1-%016llx%016llx", static_cast<unsigned long long>(first),
        static_cast<unsigned long long>(second));
    return text;
}

// The volume a scan walked, as host, mount point and device; none for a merge, a list, or a
// scan that knew no volume, which never share one.
std::optional<std::string> VolumeKeyOf(const ScanResult &scan)
{
    // A merge may span several volumes and a list was not walked from a mount, so neither can be
    // said to share a volume with another scan.
    if (!scan.Volume || !scan.MergedFrom.empty() || scan.List)
        return std::nullopt;
    // The NUL between the parts keeps different triples from running together into one key.
    return scan.Host + '\0' + scan.Volume->Root + '\0' + scan.Volume->Device;
}

// Refuses a scan merged twice; warns of a scan whose tree lies inside another's on the same
// volume, whose files are then counted twice.
std::string CheckDistinct(const std::vector<ScanResult> &scans, std::vector<std::string> *warnings)
{
    // From an identity to the index of the scan that brought it first.
    std::map<std::string, size_t> owners;
    for (size_t i = 0; i < scans.size(); ++i) {
        const ScanResult &scan = scans[i];
        // A merge is taken apart into the scans it was made of. If A and B were merged and saved,
        // and that file is now merged with A, the parts are {A, B} and {A}, and the second A is
        // found.
        const std::vector<std::string> parts =
            scan.MergedIds.empty() ? std::vector<std::string> {IdentityOf(scan)} : scan.MergedIds;
        for (const std::string &id : parts) {
            const auto [at, added] = owners.emplace(id, i);
            // If the earlier owner is this same scan, the repeat lies inside one file and the
            // message names one file instead of two.
            if (!added)
                return at->second == i
                    ? Fill(Tr("the saved scan %1 holds the same scan twice (%2): merged twice, its "
                              "files would count twice"),
                        {Quoted(scan.SavedIn), id})
                    : Fill(
                        Tr("the saved scans %1 and %2 hold the same scan (%3): merged twice, its "
                           "files would count twice"),
                        {Quoted(scans[at->second].SavedIn), Quoted(scan.SavedIn), id});
        }
    }
    // Only a repeated scan stops a merge; what follows merely warns, so without a place for
    // warnings there is nothing left to do.
    if (!warnings)
        return {};
    // From a volume's key to its roots, and from a root to the first scan of it. The transparent
    // std::less<> lets the search further down look up a string_view without building a string.
    std::map<std::string, std::map<std::string, size_t, std::less<>>> trees;
    for (size_t i = 0; i < scans.size(); ++i) {
        const auto key = VolumeKeyOf(scans[i]);
        if (!key || scans[i].Root.empty())
            continue;
        // The first scan of a root stays in the map, and a later one is reported against it.
        const auto [at, added] = trees[*key].emplace(scans[i].Root, i);
        if (!added)
            warnings->push_back(Fill(Tr("%1 and %2 scanned the same tree %3 of %4 at different "
                                        "times: its files are counted twice"),
                {Quoted(scans[i].SavedIn), Quoted(scans[at->second].SavedIn), Quoted(scans[i].Root),
                    EscapeName(scans[i].Host)}));
    }
    // A second pass, since the outer tree may come later in the list than the inner one. All the
    // roots must be known before any is looked up.
    for (size_t i = 0; i < scans.size(); ++i) {
        const auto key = VolumeKeyOf(scans[i]);
        if (!key || scans[i].Root.empty())
            continue;
        // The first pass went by the same conditions, so the key is already there and nothing is
        // added.
        const auto &roots = trees[*key];
        // Each folder above the root, up to /.
        for (std::string_view above = scans[i].Root; above.size() > 1;) {
            // From /srv/data/x the slash at 9 gives /srv/data, the one at 4 gives /srv, and the
            // one at 0 gives / by the special case below. That has length 1, so the loop ends
            // after looking it up.
            const size_t slash = above.rfind('/');
            if (slash == std::string_view::npos)
                break;
            above = above.substr(0, slash == 0 ? 1 : slash);
            if (const auto found = roots.find(above); found != roots.end()) {
                const ScanResult &outer = scans[found->second];
                warnings->push_back(Fill(Tr("%1 scanned %2, which lies inside %3 that %4 scanned "
                                            "on the same volume of %5: its files are counted "
                                            "twice"),
                    {Quoted(scans[i].SavedIn), Quoted(scans[i].Root), Quoted(outer.Root),
                        Quoted(outer.SavedIn), EscapeName(scans[i].Host)}));
                // The nearest enclosing tree is enough, so a scan gives at most one warning of
                // this kind.
                break;
            }
        }
    }
    return {};
}

// What of a merge's counts passes the bounds of a saved scan's, or nothing.
std::string CountsAbove(const ScanResult &merged, const VolumeGeometry &geometry)
{
    // The names are marked for translation here and translated only when one is returned. They
    // fill the gap in the message that MergeScans builds.
    const std::pair<int64_t, const char *> counts[] {{merged.Totals.FileCount, N_("files")},
        {merged.Report.AccessDenied, N_("folders denied")},
        {merged.Report.Vanished, N_("folders vanished")},
        {merged.Report.OtherFailures, N_("failures")}, {geometry.TotalClusters, N_("clusters")},
        {geometry.UsedInodes, N_("inodes")}};
    for (const auto &[count, what] : counts) {
        if (count > MaxCount)
            return Tr(what);
    }
    // Bytes have a bound of their own, far above that of the counts.
    if (merged.Report.AllocatedMeasured > MaxMeasured)
        return Tr("bytes allocated");
    return {};
}

// The scans' host, or its own name where it has none.
std::string Prefixed(const ScanResult &scan, const std::string &path)
{
    // Gives "srv1:/data", or "?:/data" for a scan without a host, so that equal paths on different
    // hosts stay apart in a merge.
    return (scan.Host.empty() ? std::string("?") : scan.Host) + ":" + path;
}

} // namespace

namespace {

// The document up to its tables, whose array of lines it leaves open.
void WriteHead(JsonWriter &json, const ScanResult &result)
{
    json.BeginObject();
    // The format has to come first and the version second: LoadSavedScan accepts no other order
    // for these two, though the rest may come in any.
    json.Key("format").String(FormatName);
    json.Key("version").Number(SavedScanVersion);
    json.Key("time").Name(result.Time);
    json.Key("host").Name(result.Host);
    // Identity() refuses an empty string, so a scan without an identity leaves the member out,
    // which ReadScan permits.
    if (!result.Id.empty())
        json.Key("id").String(result.Id);
    json.Key("partial").Bool(result.Report.Cancelled);
    json.Key("path").Name(result.Path);
    json.Key("root").Name(result.Root);
    json.Key("folder").Bool(result.Folder);
    json.Key("volume");
    // The key is written either way and null stands for an unknown volume, because the reader
    // requires the member.
    if (result.Volume) {
        json.BeginObject();
        json.Key("root").Name(result.Volume->Root);
        json.Key("device").Name(result.Volume->Device);
        json.Key("fs_type").Name(result.Volume->FsType);
        json.Key("fs_root").Name(result.Volume->FsRoot);
        json.EndObject();
    } else {
        json.Null();
    }
    json.Key("geometry");
    if (result.Geometry) {
        json.BeginObject();
        json.Key("cluster_size").Number(result.Geometry->ClusterSize);
        json.Key("total_clusters").Number(result.Geometry->TotalClusters);
        json.Key("used_inodes").Number(result.Geometry->UsedInodes);
        json.Key("slack_applies").Bool(result.Geometry->Unit.SlackApplies);
        json.Key("unit_source").String(result.Geometry->Unit.Source);
        json.Key("why_not").String(result.Geometry->Unit.WhyNot);
        json.EndObject();
    } else {
        json.Null();
    }
    json.Key("summed_capacity").Number(result.SummedCapacity);
    json.Key("merged").BeginArray();
    for (const std::string &name : result.MergedFrom)
        json.Name(name);
    json.EndArray();
    // Left out when empty, as the member is optional on reading. CheckDistinct then falls back on
    // the scan's own identity.
    if (!result.MergedIds.empty()) {
        json.Key("merged_ids").BeginArray();
        for (const std::string &id : result.MergedIds)
            json.String(id);
        json.EndArray();
    }
    json.Key("list");
    if (result.List) {
        WriteListSource(json, *result.List);
    } else {
        json.Null();
    }
    json.Key("files").Number(result.Totals.FileCount);
    json.Key("total_bytes").Number(result.Totals.TotalBytes);
    json.Key("allocated_bytes_measured").Number(result.Report.AllocatedMeasured);
    json.Key("allocated_bytes_modelled").Number(result.ModelledAllocation);
    json.Key("disk");
    if (result.Report.DiskRead)
        WriteDiskUse(json, result.Report.Disk);
    else
        json.Null();
    json.Key("access_denied").Number(result.Report.AccessDenied);
    json.Key("vanished").Number(result.Report.Vanished);
    json.Key("other_failures").Number(result.Report.OtherFailures);
    json.Key("failures").BeginArray();
    for (const FailedDirectory &failure : result.Failures) {
        json.BeginObject();
        json.Key("path").Name(failure.Path);
        json.Key("cause").String(DirFailureName(failure.Cause));
        json.Key("errno").Number(failure.Error);
        json.EndObject();
    }
    json.EndArray();
    json.Key("jobs").Number(result.Jobs);
    json.Key("walkers").Number(result.Report.Walkers);
    json.Key("rows").BeginArray();
    for (size_t i = 0; i < result.Rows.size(); ++i) {
        const ClusterRow &row = result.Rows[i];
        json.BeginObject();
        json.Key("cluster_size").Number(row.ClusterSize);
        json.Key("clusters").Number(row.Clusters);
        json.Key("slack").Number(row.Slack);
        // The index of the own row is saved as a flag on the row itself; with a negative index no
        // row is marked.
        json.Key("own").Bool(static_cast<int>(i) == result.OwnRow);
        json.EndObject();
    }
    json.EndArray();
    // One table a line, so that a reader's message points into the table it means. The tables,
    // the bulk of the document, are written each on a thread of its own, and put in place in
    // their order.
    json.Key("tables").BeginArrayOfLines();
}

// The tables' lines: each table as an element of the open array of lines, with what comes
// before it (its line break, after a comma past the first).
std::string FormatTableLine(const BreakdownResult &table, bool first)
{
    // Room for the entries as most paths need it, so that the text is seldom moved as it grows.
    size_t room =
        4096 + 128 * (table.Folders.size() + table.SubtreeFolders.size() + table.Types.size());
    // The paths are counted in full on top of the fixed allowance, as they are the part whose
    // length varies most.
    for (const FolderEntry &entry : table.Folders)
        room += entry.Path.size();
    for (const FolderEntry &entry : table.SubtreeFolders)
        room += entry.Path.size();
    std::string line;
    line.reserve(room);
    line.append(first ? "\n" : ",\n");
    // The writer starts afresh on this line and knows nothing of the array around it, which is why
    // the comma and the line break are added by hand above.
    JsonWriter json(line);
    WriteTable(json, table);
    return line;
}

// What closes the document after its tables' lines.
constexpr std::string_view DocumentEnd = "\n]}\n";

// Runs task(i) for each i below count, each on a thread of its own but the last, which runs on
// the calling thread once the others are started (as do, in their order, those for which no
// thread can be started): the first tasks, which the later ones may wait for, start first.
// What a task throws is thrown here once all are done.
void RunEach(size_t count, const std::function<void(size_t)> &task)
{
    // Sized before any thread starts, so each task writes only its own element and no lock is
    // needed.
    std::vector<std::exception_ptr> failures(count);
    const auto run = [&](size_t i) {
        // An exception that left a thread's function would end the process, so it is caught here
        // and carried over to the calling thread.
        try {
            task(i);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    size_t next = 0;
    try {
        // Written as next + 1 < count because count - 1 would wrap for a count of 0. With 0 or 1
        // tasks no thread is started.
        for (; next + 1 < count; ++next)
            helpers.emplace_back(run, next);
    } catch (const std::system_error &) {
        // Without another thread the rest runs here.
    }
    // Usually this runs just the last task. If a thread could not be started, next still points at
    // its task, so none is left out or run twice.
    for (size_t i = next; i < count; ++i)
        run(i);
    for (std::thread &helper : helpers)
        helper.join();
    // Only after all threads are joined, since the tasks use the caller's variables. If several
    // failed, the one with the lowest index is thrown and the others are dropped.
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

} // namespace

std::string FormatSavedScan(const ScanResult &result)
{
    // Joins the pieces into one string, measuring them first so that the text is allocated once.
    const std::vector<std::string> pieces = FormatSavedScanPieces(result);
    size_t size = 0;
    for (const std::string &piece : pieces)
        size += piece.size();
    std::string out;
    out.reserve(size);
    for (const std::string &piece : pieces)
        out.append(piece);
    return out;
}

std::vector<std::string> FormatSavedScanPieces(const ScanResult &result)
{
    std::vector<std::string> pieces(1);
    // The writer fills the first piece in place. Nothing may be written through it once pieces
    // grows, as push_back can move the strings.
    JsonWriter json(pieces.front());
    WriteHead(json, result);
    // The tables, the bulk of the document, are written each on a thread of its own, and put in
    // place in their order.
    std::vector<std::string> tables(result.Tables.size());
    RunEach(
        tables.size(), [&](size_t i) { tables[i] = FormatTableLine(result.Tables[i], i == 0); });
    // With two tables the pieces are the head, a line break and the first table, a comma, a line
    // break and the second table, and the end. Put one after the other they are the document.
    for (std::string &table : tables)
        pieces.push_back(std::move(table));
    pieces.emplace_back(DocumentEnd);
    return pieces;
}

std::string SaveScan(const ScanResult &result, AtomicFile &file)
{
    if (const std::string error = file.Begin(); !error.empty())
        return error;
    std::string head;
    JsonWriter json(head);
    WriteHead(json, result);
    // The head starts the file, and its length is the first entry of ends, so the first table goes
    // right behind it.
    file.WriteAt(0, head);
    // Each table is formatted on a thread of its own, which writes it as soon as the tables
    // before it are formatted (their lengths give its place), so that the disk takes the first
    // while the last are still being formed.
    const size_t count = result.Tables.size();
    std::mutex mutex;
    std::condition_variable formed;
    // The lengths of the tables' lines formed so far, in order; none past a table that failed.
    std::vector<uint64_t> ends {head.size()};
    std::vector<std::string> lines(count);
    // Used only under the mutex, as the elements of a vector<bool> may share a byte and are not
    // separate to other threads.
    std::vector<bool> done(count);
    bool failed = false;
    try {
        RunEach(count, [&](size_t i) {
            std::string line;
            try {
                // Formed without the lock, which is what lets the tables be worked on at the same
                // time.
                line = FormatTableLine(result.Tables[i], i == 0);
            } catch (...) {
                // The tables behind this one wait for a length that will now never come. The flag
                // wakes them, and without it RunEach would wait for their threads for good.
                const std::lock_guard lock(mutex);
                failed = true;
                formed.notify_all();
                throw;
            }
            uint64_t at = 0;
            {
                std::unique_lock lock(mutex);
                lines[i] = std::move(line);
                done[i] = true;
                // The ends of the tables formed in a row from the first.
                while (ends.size() <= count && done[ends.size() - 1])
                    ends.push_back(ends.back() + lines[ends.size() - 1].size());
                // Several tables may have received their places at once, so all the waiting
                // threads are woken.
                formed.notify_all();
                // A task waits only for tables with lower numbers. RunEach has started or finished
                // those before it runs a later one on the calling thread, so the wait ends.
                formed.wait(lock, [&] { return failed || ends.size() > i; });
                if (failed)
                    return;
                // With a head of 500 bytes and tables of 200 and 300, ends grows to 500, 700 and
                // 1000: the second table is written at 700 and the closing text at 1000.
                at = ends[i];
            }
            // Done outside the lock, so that writes can overlap. By now ends[i + 1] is set too,
            // because the loop above goes on past a finished table, so no other thread looks at
            // lines[i] again.
            file.WriteAt(at, lines[i]);
            // Its room goes back here, on the thread that formed it, while the others write.
            std::string().swap(lines[i]);
        });
    } catch (...) {
        // Reached after RunEach has joined its threads, so no task can still be writing to the
        // file.
        file.Abandon();
        throw;
    }
    // All tables are formed here, so the last entry of ends is the end of the last table, or that
    // of the head if there are none.
    file.WriteAt(ends.back(), DocumentEnd);
    return file.Finish();
}
std::variant<ScanResult, std::string> LoadSavedScan(const std::string &path)
{
    const std::string name = Quoted(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fill(Tr("cannot open the saved scan %1: %2"), {name, std::strerror(errno)});
    // Closes the descriptor on all the ways out below, including the returns from the handlers.
    // The descriptor sits in a small allocation because unique_ptr needs a pointer to own.
    const std::unique_ptr<int, void (*)(int *)> closer(new int(fd), [](int *held) {
        ::close(*held);
        delete held;
    });
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return Fill(Tr("cannot read the saved scan %1: %2"), {name, std::strerror(errno)});
    // A directory can be opened for reading and would fail only at the first read, with a less
    // helpful message.
    if (S_ISDIR(info.st_mode))
        return Fill(Tr("the saved scan %1 is a directory"), {name});
    // Captured by reference in tooLarge, so the message gives the bound in force when it is built.
    uint64_t limit = MaxDocumentSize;
    const auto tooLarge = [&] {
        return Fill(Tr("%1 is too large to be a saved scan (more than %2 bytes)"),
            {name, std::to_string(limit)});
    };
    const std::string notOurs = Fill(
        Tr("%1 is not a scan saved by movra-scan --save, nor an export of ncdu or gdu"), {name});
    try {
        // The first value tells a saved scan (an object) from an export of ncdu or gdu (an
        // array), whose bound is its own.
        JsonStreamReader in(fd, MaxExportSize, MaxExportDepth);
        if (in.Peek() == JsonStreamReader::Kind::Array) {
            limit = MaxExportSize;
            in.KeepRawBytes();
            ScanResult result = ReadExport(in, path, SavedTableDepth);
            result.SavedIn = path;
            return result;
        }
        // The reader was made with the export's bounds, as the kind of document was not known yet.
        // These are the ones for a saved scan.
        in.SetLimit(MaxDocumentSize);
        in.SetMaxDepth(64);
        // Only a regular file has a size worth asking for beforehand; a pipe meets the reader's
        // own limit while it is read.
        if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > MaxDocumentSize)
            return tooLarge();
        // The header comes first: the format's name, then its version.
        if (in.Peek() != JsonStreamReader::Kind::Object)
            return notOurs;
        const TextPlace start = in.Place();
        in.BeginObject();
        std::string key;
        // The tests run in this order because each depends on the one before: the key, then that
        // its value is a string, then the string. Any mismatch means another kind of file and is
        // not reported as damage.
        if (!in.NextMember(key, MaxWordBytes) || key != "format"
            || in.Peek() != JsonStreamReader::Kind::String || in.String(MaxNameBytes) != FormatName)
            return notOurs;
        ScanReader reader(in);
        if (!in.NextMember(key, MaxWordBytes) || key != "version")
            in.Fail(N_("'version' was expected after 'format'"));
        reader.Push("version");
        // There is no real upper bound here, so that a very large version still gets the message
        // about a newer format.
        const Int128 number = reader.Whole(1, Int128::Max());
        reader.Pop();
        if (number > SavedScanVersion)
            return Fill(Tr("%1: %2: it was saved in format version %3, newer than the %4 this "
                           "movra-scan reads; a newer movra-scan reads it"),
                {name, reader.Last().ToString(), number.ToString(),
                    std::to_string(SavedScanVersion)});
        // The two bits stand for format and version, the first two in ReadScan's list. They are
        // then not reported as missing, and a second one later in the document is refused.
        ScanResult result = ReadScan(reader, start, 0b11);
        in.End();
        result.SavedIn = path;
        return result;
    } catch (const JsonDamage &damage) {
        return Fill(Tr("%1 is damaged: %2: %3"), {name, damage.Place.ToString(), damage.What});
    } catch (const NotAnExport &) {
        return notOurs;
    } catch (const JsonTooLarge &) {
        return tooLarge();
    } catch (const JsonReadError &error) {
        return Fill(Tr("cannot read the saved scan %1: %2"), {name, std::strerror(error.Error)});
    } catch (const std::bad_alloc &) {
        return Fill(Tr("out of memory while reading the saved scan %1"), {name});
    }
}

std::variant<ScanResult, std::string> MergeScans(
    const std::vector<ScanResult> &scans, std::vector<std::string> *warnings)
{
    ScanResult merged;
    if (scans.empty())
        return merged;
    // With each scan's counts below MaxCount, no sum of this many can wrap.
    if (scans.size() > MaxMergedScans)
        return Fill(Tr("at most %1 saved scans merge at once"), {std::to_string(MaxMergedScans)});
    if (std::string twice = CheckDistinct(scans, warnings); !twice.empty())
        return twice;
    const ScanResult &first = scans.front();
    // The merge gets an identity of its own, while the identities of its parts go into MergedIds,
    // which is what CheckDistinct goes by.
    StampScan(merged);
    merged.Path = merged.Root = "";
    merged.Folder = true;
    // The sizes come from the first scan and the figures start at zero, so that the loop can add
    // the first scan like the others.
    merged.Rows = first.Rows;
    for (ClusterRow &row : merged.Rows)
        row.Clusters = row.Slack = 0;
    merged.Jobs = 1;
    merged.Report.Walkers = 0;

    std::set<int64_t> ownSizes;
    std::set<std::string> volumes;
    bool allKnown = true;
    Int128 capacity = 0;
    Int128 modelled = 0;
    bool modelledKnown = true;
    // The figures on disk are whole only where every scan has them.
    bool everyDiskRead = true;
    VolumeGeometry geometry;
    for (const ScanResult &scan : scans) {
        // The path as given stands in where no root was recorded.
        const std::string where = scan.Root.empty() ? scan.Path : scan.Root;
        // A merge is entered by the names of its parts, so the list stays flat however often
        // merges are merged.
        if (scan.MergedFrom.empty())
            merged.MergedFrom.push_back(Prefixed(scan, where));
        else
            merged.MergedFrom.insert(
                merged.MergedFrom.end(), scan.MergedFrom.begin(), scan.MergedFrom.end());
        // The lengths are compared first, since std::equal with three iterators reads as many rows
        // of the second range as the first one has.
        if (scan.Rows.size() != merged.Rows.size()
            || !std::equal(scan.Rows.begin(), scan.Rows.end(), merged.Rows.begin(),
                [](const ClusterRow &a, const ClusterRow &b) {
                    return a.ClusterSize == b.ClusterSize;
                }))
            return Fill(Tr("the saved scan %1 has other rows than %2 (saved with another "
                           "--cluster-sizes)"),
                {Quoted(scan.SavedIn), Quoted(first.SavedIn)});
        for (size_t i = 0; i < merged.Rows.size(); ++i) {
            merged.Rows[i].Clusters += scan.Rows[i].Clusters;
            merged.Rows[i].Slack += scan.Rows[i].Slack;
        }
        merged.Totals.FileCount += scan.Totals.FileCount;
        merged.Totals.TotalBytes += scan.Totals.TotalBytes;
        merged.Totals.HeldBytes += scan.Totals.HeldBytes;
        merged.Report.Merge(scan.Report);
        everyDiskRead = everyDiskRead && scan.Report.DiskRead;
        merged.Report.Cancelled = merged.Report.Cancelled || scan.Report.Cancelled;
        merged.Jobs = std::max(merged.Jobs, scan.Jobs);
        merged.Report.Walkers = std::max(merged.Report.Walkers, scan.Report.Walkers);
        for (const FailedDirectory &failure : scan.Failures)
            merged.Failures.push_back({Prefixed(scan, failure.Path), failure.Cause, failure.Error});
        if (scan.MergedIds.empty())
            merged.MergedIds.push_back(IdentityOf(scan));
        else
            merged.MergedIds.insert(
                merged.MergedIds.end(), scan.MergedIds.begin(), scan.MergedIds.end());
        // The capacity of a merge is worth giving only if no scan lacks one; a single scan without
        // it clears allKnown.
        if (const auto own = scan.Capacity(); own && scan.Geometry) {
            ownSizes.insert(scan.Geometry->ClusterSize);
            geometry.ClusterSize = scan.Geometry->ClusterSize;
            // Starts with the first scan's unit, then lets a scan whose slack does not apply
            // replace it. One that applies never replaces it again, so a single such scan decides
            // for the merge.
            if (&scan == &scans.front() || !scan.Geometry->Unit.SlackApplies)
                geometry.Unit = scan.Geometry->Unit;
            // Several folders of one volume hold its capacity once.
            const auto volume = VolumeKeyOf(scan);
            // With /home and /var scanned on one volume of 1000 clusters, the second insert finds
            // the key present, and the total stays at 1000. A scan without a key is counted each
            // time.
            if (!volume || volumes.insert(*volume).second) {
                capacity += *own;
                geometry.TotalClusters += scan.Geometry->TotalClusters;
                geometry.UsedInodes += scan.Geometry->UsedInodes;
            }
        } else {
            allKnown = false;
        }
        if (scan.ModelledAllocation)
            modelled += *scan.ModelledAllocation;
        else
            modelledKnown = false;
        // Checked inside the loop and not after it, so the sums never run far beyond the bounds
        // before the merge is given up.
        if (const std::string over = CountsAbove(merged, geometry); !over.empty())
            return Fill(Tr("the saved scans together count more %1 than movra-scan can (%2)"),
                {over, std::to_string(MaxCount)});
        if (scan.List) {
            ScanResult::ListSource &list = merged.List ? *merged.List : merged.List.emplace();
            // An empty name shows that this is the first list met. The two flags start as true, so
            // that they end up true only if they are in each of the lists.
            if (list.Name.empty()) {
                list.Name = "(merged lists)";
                list.LinksToldApart = list.BlocksKnown = true;
            }
            list.Records += scan.List->Records;
            list.NotFiles += scan.List->NotFiles;
            list.ExtraLinks += scan.List->ExtraLinks;
            list.BadRecords += scan.List->BadRecords;
            list.LinksToldApart = list.LinksToldApart && scan.List->LinksToldApart;
            list.BlocksKnown = list.BlocksKnown && scan.List->BlocksKnown;
        }
    }
    // Set once the loop is over, so that it holds whatever merging the reports did to the flag.
    merged.Report.DiskRead = everyDiskRead;
    // Clusters can be added up only if they are of one size. With several sizes, just the capacity
    // in bytes has a meaning, and it is given without a geometry.
    if (allKnown && ownSizes.size() == 1) {
        merged.Geometry = geometry;
        const auto own = std::find_if(merged.Rows.begin(), merged.Rows.end(),
            [&](const ClusterRow &row) { return row.ClusterSize == geometry.ClusterSize; });
        // The own row is marked only where the size is among the rows and slack applies to the
        // unit.
        if (own != merged.Rows.end() && geometry.Unit.SlackApplies)
            merged.OwnRow = static_cast<int>(own - merged.Rows.begin());
        if (modelledKnown)
            merged.ModelledAllocation = modelled;
    } else if (allKnown) {
        merged.SummedCapacity = capacity;
    }
    // The failures were gathered scan by scan; sorting by the prefixed path brings those of one
    // host together.
    std::sort(merged.Failures.begin(), merged.Failures.end(),
        [](const FailedDirectory &a, const FailedDirectory &b) { return a.Path < b.Path; });

    // The tables of the cluster sizes that every scan has.
    for (const BreakdownResult &table : first.Tables) {
        const int64_t size = table.Settings.ClusterSize;
        size_t depth = 0;
        std::vector<const BreakdownResult *> parts;
        for (const ScanResult &scan : scans) {
            const auto found = std::find_if(scan.Tables.begin(), scan.Tables.end(),
                [&](const BreakdownResult &t) { return t.Settings.ClusterSize == size; });
            if (found == scan.Tables.end())
                break;
            // Points into the scans themselves, which the caller keeps, so no table is copied
            // before the merge.
            parts.push_back(&*found);
            // The deepest of the tables sets the depth: with tables of 10 and 50 entries the
            // merged one may hold 50.
            depth = std::max(depth, found->Settings.FolderLimit);
        }
        // A size that any scan lacks is dropped, since its table would cover only some of the
        // files and not add up to the merged totals.
        if (parts.size() != scans.size())
            continue;
        // A merged scan's folders carry their hosts already.
        merged.Tables.push_back(
            MergeBreakdowns(parts, depth, [&](size_t part, const std::string &path) {
                const ScanResult &scan = scans[part];
                return scan.MergedFrom.empty() ? Prefixed(scan, path) : path;
            }));
    }
    return merged;
}

} // namespace movra
