/*
 * Turns a disk-usage export, folders nested as JSON arrays, into the ScanResult of a scan, in one
 * forward pass over the stream. Read checks the opening members, ReadTree follows the nesting with
 * a stack of open folders, File counts the entries that are not folders, and Result assembles the
 * answer once the whole text has been read. The methods share m_path, the path of the folder being
 * read: whoever appends a name to it must cut it back to the old length. Damage is thrown from
 * wherever it is met, so no partial result comes out.
 */
#include "scan/exportreader.h"

#include "core/listbreakdown.h"
#include "core/translate.h"
#include "scan/tables.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <set>
#include <utility>

namespace movra {

namespace {

// A file or folder name: far above the 255 bytes of a Linux name.
constexpr size_t MaxEntryName = 4096;
// Bounds member keys and the program's name; entry names have the larger limit above.
constexpr size_t MaxWord = 64;

// What an export says of one entry.
struct Entry
{
    std::string Name;
    int64_t Size = 0;
    int64_t Allocated = 0;
    // Empty where the export gives none; the entry then counts as lying on its folder's device.
    std::optional<uint64_t> Device;
    std::optional<uint64_t> Inode;
    // Stays 0 where the export gives no count.
    int64_t Links = 0;
    bool LinkCounted = false;
    bool NotRegular = false;
    bool ReadError = false;
    bool Excluded = false;
};

// Good for one Read, as the counters and the set of inodes are not reset. The stream is held by
// reference and must outlive the reader.
class ExportReader
{
public:
    ExportReader(JsonStreamReader &in, size_t depth)
        : m_in(in)
        , m_tables(Settings(depth))
    { }

    ScanResult Read(const std::string &name)
    {
        // [major, minor, {header}, [top folder]]: anything else is no export.
        m_in.BeginArray();
        // The kind is checked before the value is read, so that a different kind of array ends in
        // NotAnExport and not in a report of damage.
        if (!m_in.NextItem() || m_in.Peek() != JsonStreamReader::Kind::Number)
            throw NotAnExport {};
        const TextPlace major = m_in.Place();
        const std::string version = m_in.Number();
        if (!m_in.NextItem() || m_in.Peek() != JsonStreamReader::Kind::Number)
            throw NotAnExport {};
        m_in.Number();
        if (!m_in.NextItem() || m_in.Peek() != JsonStreamReader::Kind::Object)
            throw NotAnExport {};
        // Judged only once the first three members have the right shape: [2, 0, "x"] is no export,
        // while [2, 0, {}, ...] is one of an unread version. Any minor version is accepted.
        if (version != "1")
            throw JsonDamage {major,
                Fill(Tr("it is an export of format version %1, which movra-scan does not read"),
                    {version})};
        ReadHeader();
        if (!m_in.NextItem() || m_in.Peek() != JsonStreamReader::Kind::Array)
            m_in.Fail(N_("the export's top folder was expected"));
        ReadTree();
        if (m_in.NextItem())
            m_in.Fail(N_("text after the export's top folder"));
        m_in.End();
        return Result(name);
    }

private:
    static std::vector<BreakdownSettings> Settings(size_t depth)
    {
        return SavedTableSettings(
            std::vector<int64_t>(RowClusterSizes.begin(), RowClusterSizes.end()), depth);
    }

    int64_t Whole(const char *what)
    {
        if (m_in.Peek() != JsonStreamReader::Kind::Number)
            m_in.Fail(Fill(Tr("%1 is not a number"), {what}));
        // Taken before the number is read, so that the error points at its start.
        const TextPlace place = m_in.Place();
        const std::string text = m_in.Number();
        int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars stops at the first character that does not fit, so 1.5 leaves end short of
        // the text's end and is refused. So are -3 and a number beyond int64_t.
        if (error != std::errc {} || end != text.data() + text.size() || value < 0)
            throw JsonDamage {place, Fill(Tr("%1 is not a whole number of 0 or more"), {what})};
        return value;
    }

    bool Flag()
    {
        if (m_in.Peek() == JsonStreamReader::Kind::Bool)
            return m_in.Bool();
        m_in.Fail(N_("true or false was expected"));
    }

    void ReadHeader()
    {
        m_in.BeginObject();
        std::string key;
        // A progname or timestamp of the wrong kind is skipped like an unknown key. A timestamp
        // that is a number must still be whole, or Whole throws.
        while (m_in.NextMember(key, MaxWord)) {
            if (key == "progname" && m_in.Peek() == JsonStreamReader::Kind::String)
                m_program = m_in.String(MaxWord);
            else if (key == "timestamp" && m_in.Peek() == JsonStreamReader::Kind::Number)
                m_timestamp = Whole(Tr("the timestamp"));
            else
                m_in.Skip();
        }
    }

    Entry ReadEntry()
    {
        if (m_in.Peek() != JsonStreamReader::Kind::Object)
            m_in.Fail(N_("an entry's object was expected"));
        // Errors in the name are found after the object has been read, so its start is kept for
        // them.
        const TextPlace start = m_in.Place();
        m_in.BeginObject();
        Entry entry;
        bool named = false;
        std::string key;
        while (m_in.NextMember(key, MaxWord)) {
            if (key == "name") {
                entry.Name = m_in.String(MaxEntryName);
                named = true;
            } else if (key == "asize") {
                entry.Size = Whole("asize");
            } else if (key == "dsize") {
                entry.Allocated = Whole("dsize");
            } else if (key == "dev") {
                // The cast keeps the value, as Whole refuses negative numbers.
                entry.Device = static_cast<uint64_t>(Whole("dev"));
            } else if (key == "ino") {
                entry.Inode = static_cast<uint64_t>(Whole("ino"));
            } else if (key == "nlink") {
                entry.Links = Whole("nlink");
            } else if (key == "hlnkc") {
                entry.LinkCounted = Flag();
            } else if (key == "notreg") {
                entry.NotRegular = Flag();
            } else if (key == "read_error") {
                entry.ReadError = Flag();
            } else if (key == "excluded") {
                // A word (pattern, otherfs, kernfs, ...) or a flag.
                if (m_in.Peek() == JsonStreamReader::Kind::Bool) {
                    entry.Excluded = m_in.Bool();
                } else {
                    m_in.Skip();
                    entry.Excluded = true;
                }
            } else {
                m_in.Skip();
            }
        }
        if (!named || entry.Name.empty())
            throw JsonDamage {start, Tr("an entry without a name")};
        // At depth 0 the entry is the top folder, whose name may be a whole path such as
        // /srv/data. Below it a '/' would make one entry look like several levels in m_path.
        if (entry.Name.find('\0') != std::string::npos
            || (m_depth > 0 && entry.Name.find('/') != std::string::npos))
            throw JsonDamage {start, Tr("an entry whose name holds a '/' or a NUL")};
        return entry;
    }

    // Adds the separator only where it is missing: "/" and "etc" give "/etc", "/srv" and "www"
    // give "/srv/www".
    void Join(const std::string &name)
    {
        if (m_path.empty() || m_path.back() != '/')
            m_path.push_back('/');
        m_path.append(name);
    }

    // Records m_path as it stands, so the failing entry's name must be joined first. The export
    // has only a flag for the error, hence the fixed EIO.
    void Failed() { m_failures.push_back({m_path, DirFailure::Other, EIO}); }

    // Expects m_path to name the parent folder and leaves it so on every return. An entry ends in
    // one of four ways: not a file, a failure, another link of a file already counted, or a
    // counted file.
    void File(const Entry &entry, uint64_t device)
    {
        ++m_records;
        if (entry.Excluded) {
            ++m_notFiles;
            return;
        }
        const size_t length = m_path.size();
        Join(entry.Name);
        if (entry.ReadError)
            Failed();
        // An unreadable entry is already among the failures, so it is not counted as a non-file as
        // well. Its size is left out of the totals.
        if (entry.NotRegular || entry.ReadError) {
            if (!entry.ReadError)
                ++m_notFiles;
            m_path.resize(length);
            return;
        }
        if (entry.LinkCounted && entry.Links == 0)
            m_linksUnknown = true;
        // The set takes only files known to have several links, which keeps it small. The first
        // name of a device and inode pair is inserted and counted with its size; for a second name
        // emplace reports false, and it adds only to m_extraLinks. The device is part of the key
        // because inode numbers repeat between filesystems.
        if (entry.Inode && (entry.LinkCounted || entry.Links > 1)
            && !m_inodes.emplace(entry.Device.value_or(device), *entry.Inode).second) {
            ++m_extraLinks;
            m_path.resize(length);
            return;
        }
        m_totals.AddFile(entry.Size);
        m_tables.FileListed(m_path, entry.Size);
        m_measured = std::min<int64_t>(
            m_measured + std::min<int64_t>(entry.Allocated, int64_t(1) << 62), int64_t(1) << 62);
        m_path.resize(length);
    }

    // The folders nested in arrays, read without recursion: [info, entry, entry, ...].
    void ReadTree()
    {
        // What is needed to leave a folder: the length of m_path before its name was added, and
        // the device that its entries inherit.
        struct Open
        {
            size_t PathLength = 0;
            uint64_t Device = 0;
        };
        std::vector<Open> open;
        for (;;) {
            if (m_in.Peek() == JsonStreamReader::Kind::Array) {
                const TextPlace start = m_in.Place();
                m_in.BeginArray();
                if (!m_in.NextItem())
                    throw JsonDamage {start, Tr("a folder without its entry")};
                const Entry entry = ReadEntry();
                const uint64_t device =
                    entry.Device.value_or(open.empty() ? 0 : open.back().Device);
                open.push_back({m_path.size(), device});
                // The top folder sets the path and is not counted as a record; each folder below
                // it is a record that is not a file.
                if (m_depth == 0) {
                    m_path = entry.Name;
                    m_root = entry.Name;
                } else {
                    ++m_records;
                    ++m_notFiles;
                    Join(entry.Name);
                }
                ++m_depth;
                if (entry.ReadError)
                    Failed();
            } else {
                // The stack cannot be empty here: Read lets ReadTree start only at an array, and
                // the loop returns as soon as the last folder closes.
                File(ReadEntry(), open.back().Device);
            }
            // The next entry of the innermost open folder, closing those that end.
            while (!m_in.NextItem()) {
                m_path.resize(open.back().PathLength);
                open.pop_back();
                --m_depth;
                if (open.empty())
                    return;
            }
        }
    }

    ScanResult Result(const std::string &name)
    {
        ScanResult result;
        const std::time_t when = static_cast<std::time_t>(m_timestamp);
        std::tm utc {};
        char text[32] = {};
        // A missing timestamp is 0 and leaves Time unset, where it would otherwise read as 1970.
        if (m_timestamp > 0 && ::gmtime_r(&when, &utc)
            && std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) > 0)
            result.Time = text;
        result.Path = result.Root = m_root;
        result.Folder = true;
        result.Totals = m_totals;
        result.Report.AllocatedMeasured = m_measured;
        result.Rows.assign(m_totals.ClusterTable.begin(), m_totals.ClusterTable.end());
        result.Tables = m_tables.Results();
        std::sort(m_failures.begin(), m_failures.end(),
            [](const FailedDirectory &a, const FailedDirectory &b) { return a.Path < b.Path; });
        // Must come before the move below, which takes the list away. Failed gives each entry the
        // cause Other, so the whole count belongs here.
        result.Report.OtherFailures = static_cast<int64_t>(m_failures.size());
        result.Failures = std::move(m_failures);
        result.Jobs = 1;
        result.Report.Walkers = 1;
        ScanResult::ListSource &list = result.List.emplace();
        // With the program "ncdu" and the name "a.json" this is "ncdu export a.json"; without a
        // program it is "export a.json".
        list.Name =
            (m_program.empty() ? std::string("export") : m_program + " export") + " " + name;
        list.Records = m_records;
        list.NotFiles = m_notFiles;
        list.ExtraLinks = m_extraLinks;
        list.LinksToldApart = !m_linksUnknown;
        list.BlocksKnown = true;
        list.Export = true;
        return result;
    }

    JsonStreamReader &m_in;
    ListBreakdown m_tables;
    ScanTotals m_totals;
    int64_t m_measured = 0;
    std::string m_program;
    int64_t m_timestamp = 0;
    std::string m_root;
    std::string m_path;
    // The number of open folders, in step with ReadTree's stack; ReadEntry uses it to recognise
    // the top folder.
    size_t m_depth = 0;
    std::set<std::pair<uint64_t, uint64_t>> m_inodes;
    std::vector<FailedDirectory> m_failures;
    // The sum of the counted files, m_notFiles, m_extraLinks and the unreadable entries that are
    // not folders.
    int64_t m_records = 0;
    int64_t m_notFiles = 0;
    int64_t m_extraLinks = 0;
    bool m_linksUnknown = false;
};

} // namespace

ScanResult ReadExport(JsonStreamReader &in, const std::string &name, size_t depth)
{
    return ExportReader(in, depth).Read(name);
}

} // namespace movra
