#include "scan/savedscan.h"

#include "core/textescape.h"
#include "scan/jsonwriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

namespace movra {

namespace {

constexpr std::string_view FormatName = "movra-scan saved scan";
// Far above any real saved scan; it keeps a wrong file (a disk image) from being read whole.
constexpr off_t MaxDocumentSize = off_t(1) << 32;

// --- Writing -----------------------------------------------------------------------------

void WriteTally(JsonWriter &json, const SlackTally &tally)
{
    json.Key("files").Number(tally.Files);
    json.Key("bytes").Number(tally.Bytes);
    json.Key("slack").Number(tally.Slack);
}

void WriteFolders(JsonWriter &json, const std::vector<FolderEntry> &folders)
{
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
    json.Key("by_type_rest").BeginObject().Key("types").Number(table.OtherTypeCount);
    WriteTally(json, table.OtherTypes);
    json.EndObject();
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

struct JsonNode
{
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind Type = Kind::Null;
    bool Boolean = false;
    std::string Text;
    std::vector<JsonNode> Items;
    std::vector<std::pair<std::string, JsonNode>> Members;
    // Where the value begins in the document.
    size_t Offset = 0;
};

// A fault in the document: where it lies and what it is.
struct Damage
{
    size_t Offset = 0;
    std::string What;
};

// A strict reader of one JSON document that notes where each value begins.
class Parser
{
public:
    explicit Parser(std::string_view text)
        : m_text(text)
    { }

    JsonNode Document()
    {
        JsonNode node = Value(0);
        SkipSpace();
        if (m_at != m_text.size())
            Fail("text after the end of the document");
        return node;
    }

private:
    [[noreturn]] void Fail(std::string what) const { throw Damage {m_at, std::move(what)}; }

    void SkipSpace()
    {
        while (m_at < m_text.size()
            && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n'
                || m_text[m_at] == '\r'))
            ++m_at;
    }

    bool Take(std::string_view word)
    {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    JsonNode Value(int depth)
    {
        if (depth > 32)
            Fail("values nested too deep");
        SkipSpace();
        if (m_at >= m_text.size())
            Fail("the document ends where a value should be");
        JsonNode node;
        node.Offset = m_at;
        const char c = m_text[m_at];
        if (c == '{') {
            node.Type = JsonNode::Kind::Object;
            ++m_at;
            SkipSpace();
            if (Take("}"))
                return node;
            do {
                SkipSpace();
                if (m_at >= m_text.size() || m_text[m_at] != '"')
                    Fail("a member's name in quotes was expected");
                std::string key = String();
                SkipSpace();
                if (!Take(":"))
                    Fail("':' was expected after a member's name");
                node.Members.emplace_back(std::move(key), Value(depth + 1));
                SkipSpace();
            } while (Take(","));
            if (!Take("}"))
                Fail("',' or '}' was expected");
        } else if (c == '[') {
            node.Type = JsonNode::Kind::Array;
            ++m_at;
            SkipSpace();
            if (Take("]"))
                return node;
            do {
                node.Items.push_back(Value(depth + 1));
                SkipSpace();
            } while (Take(","));
            if (!Take("]"))
                Fail("',' or ']' was expected");
        } else if (c == '"') {
            node.Type = JsonNode::Kind::String;
            node.Text = String();
        } else if (Take("true")) {
            node.Type = JsonNode::Kind::Bool;
            node.Boolean = true;
        } else if (Take("false")) {
            node.Type = JsonNode::Kind::Bool;
        } else if (Take("null")) {
            node.Type = JsonNode::Kind::Null;
        } else {
            node.Type = JsonNode::Kind::Number;
            node.Text = Number();
        }
        return node;
    }

    std::string Number()
    {
        const size_t start = m_at;
        const auto digits = [this] {
            const size_t first = m_at;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
                ++m_at;
            return m_at - first;
        };
        Take("-");
        if (digits() == 0)
            Fail("a value was expected");
        if (Take(".") && digits() == 0)
            Fail("a digit was expected after the decimal point");
        if (Take("e") || Take("E")) {
            if (!Take("+"))
                Take("-");
            if (digits() == 0)
                Fail("a digit was expected in the exponent");
        }
        return std::string(m_text.substr(start, m_at - start));
    }

    unsigned Hex4()
    {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i, ++m_at) {
            if (m_at >= m_text.size())
                Fail("the document ends inside an escape");
            const char c = m_text[m_at];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= static_cast<unsigned>(c - 'A' + 10);
            else
                Fail("a hex digit was expected in a \\u escape");
        }
        return value;
    }

    std::string String()
    {
        ++m_at;
        std::string out;
        for (;;) {
            if (m_at >= m_text.size())
                Fail("the document ends inside a string");
            const char c = m_text[m_at];
            if (c == '"') {
                ++m_at;
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                Fail("a control character inside a string");
            if (c != '\\') {
                out.push_back(c);
                ++m_at;
                continue;
            }
            ++m_at;
            if (m_at >= m_text.size())
                Fail("the document ends inside an escape");
            const char e = m_text[m_at++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out.push_back(e);
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                unsigned code = Hex4();
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (!Take("\\u"))
                        Fail("a lone surrogate in a \\u escape");
                    const unsigned low = Hex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        Fail("a lone surrogate in a \\u escape");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    Fail("a lone surrogate in a \\u escape");
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                Fail("an unknown escape in a string");
            }
        }
    }

public:
    static void AppendUtf8(std::string &out, unsigned code)
    {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | code >> 6));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | code >> 12));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | code >> 18));
            out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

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
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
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
            const size_t digits = e == 'x' ? 2 : 4;
            unsigned value = 0;
            for (size_t d = 1; d <= digits; ++d) {
                const int hex = i + d < text.size() ? HexValue(text[i + d]) : -1;
                if (hex < 0)
                    return std::nullopt;
                value = value << 4 | static_cast<unsigned>(hex);
            }
            i += digits;
            if (e == 'x')
                out.push_back(static_cast<char>(value));
            else
                Parser::AppendUtf8(out, value);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// A value of the document with the member path that leads to it, for messages.
class Field
{
public:
    Field(const JsonNode &node, std::string place)
        : m_node(node)
        , m_place(std::move(place))
    { }

    [[noreturn]] void Fail(const std::string &what) const
    {
        throw Damage {
            m_node.Offset, std::string(1, '\'').append(m_place).append("' ").append(what)};
    }

    bool Has(std::string_view key) const
    {
        for (const auto &[name, value] : m_node.Members) {
            if (name == key)
                return true;
        }
        return false;
    }
    Field operator[](std::string_view key) const
    {
        if (m_node.Type != JsonNode::Kind::Object)
            Fail("is not an object");
        for (const auto &[name, value] : m_node.Members) {
            if (name == key)
                return Field(
                    value, std::string(m_place).append(m_place.empty() ? "" : ".").append(key));
        }
        std::string place(1, '\'');
        place.append(m_place).append(m_place.empty() ? "" : ".").append(key).append("' is missing");
        throw Damage {m_node.Offset, std::move(place)};
    }
    std::vector<Field> Items() const
    {
        if (m_node.Type != JsonNode::Kind::Array)
            Fail("is not a list");
        std::vector<Field> items;
        for (size_t i = 0; i < m_node.Items.size(); ++i)
            items.emplace_back(m_node.Items[i],
                std::string(m_place).append("[").append(std::to_string(i)).append("]"));
        return items;
    }
    bool IsNull() const { return m_node.Type == JsonNode::Kind::Null; }
    size_t Offset() const { return m_node.Offset; }

    Int128 Whole(Int128 least = 0) const
    {
        if (m_node.Type != JsonNode::Kind::Number)
            Fail("is not a number");
        std::string_view text = m_node.Text;
        const bool negative = text.starts_with('-');
        if (negative)
            text.remove_prefix(1);
        if (text.empty() || text.size() > 38
            || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            Fail("is not a whole number");
        Int128 value = 0;
        for (const char c : text)
            value = value * 10 + (c - '0');
        if (negative)
            value = -value;
        if (value < least)
            Fail("is below " + least.ToString());
        return value;
    }
    int64_t Int64(int64_t least = 0, int64_t most = INT64_MAX) const
    {
        const Int128 value = Whole(least);
        if (value > most)
            Fail("is above " + std::to_string(most));
        return value.SaturatedInt64();
    }
    bool Flag() const
    {
        if (m_node.Type != JsonNode::Kind::Bool)
            Fail("is not true or false");
        return m_node.Boolean;
    }
    const std::string &Text() const
    {
        if (m_node.Type != JsonNode::Kind::String)
            Fail("is not a string");
        return m_node.Text;
    }
    std::string Name() const
    {
        auto name = UnescapeName(Text());
        if (!name)
            Fail("holds a damaged escape");
        return *name;
    }

private:
    const JsonNode &m_node;
    std::string m_place;
};

SlackTally ReadTally(const Field &field)
{
    SlackTally tally;
    tally.Files = field["files"].Int64();
    tally.Bytes = field["bytes"].Whole();
    tally.Slack = field["slack"].Whole();
    return tally;
}

std::vector<FolderEntry> ReadFolders(const Field &field)
{
    std::vector<FolderEntry> folders;
    for (const Field &item : field.Items())
        folders.push_back({item["path"].Name(), ReadTally(item)});
    return folders;
}

BreakdownResult ReadTable(const Field &field)
{
    BreakdownResult table;
    const auto depth = static_cast<size_t>(field["depth"].Int64(0, 100'000'000));
    table.Settings = {field["at"].Int64(1, int64_t(1) << 30), depth, true, depth, true, {}};
    table.Folders = ReadFolders(field["top_folders"]);
    table.SubtreeFolders = ReadFolders(field["top_subtrees"]);
    for (const Field &item : field["by_type"].Items())
        table.Types.push_back({item["type"].Name(), ReadTally(item)});
    const Field rest = field["by_type_rest"];
    table.OtherTypeCount = rest["types"].Int64();
    table.OtherTypes = ReadTally(rest);
    const std::vector<Field> bands = field["by_size"].Items();
    if (bands.size() != SizeBandCount)
        field["by_size"].Fail("does not have " + std::to_string(SizeBandCount) + " size bands");
    for (size_t band = 0; band < bands.size(); ++band)
        table.Bands[band] = ReadTally(bands[band]);
    return table;
}

DirFailure CauseOf(const Field &field)
{
    const std::string &text = field.Text();
    for (const DirFailure cause :
        {DirFailure::AccessDenied, DirFailure::Vanished, DirFailure::Other}) {
        if (text == DirFailureName(cause))
            return cause;
    }
    field.Fail("is not a known cause");
}

ScanResult ReadScan(const Field &doc)
{
    ScanResult result;
    result.Time = doc["time"].Text();
    result.Host = doc["host"].Name();
    result.Report.Cancelled = doc["partial"].Flag();
    result.Path = doc["path"].Name();
    result.Root = doc["root"].Name();
    result.Folder = doc["folder"].Flag();
    if (const Field volume = doc["volume"]; !volume.IsNull())
        result.Volume = MountedVolume {volume["root"].Name(), volume["device"].Name(),
            volume["fs_type"].Name(), volume["fs_root"].Name()};
    if (const Field geometry = doc["geometry"]; !geometry.IsNull()) {
        VolumeGeometry &read = result.Geometry.emplace();
        read.ClusterSize = geometry["cluster_size"].Int64(1);
        read.TotalClusters = geometry["total_clusters"].Int64();
        read.UsedInodes = geometry["used_inodes"].Int64();
    }
    if (const Field summed = doc["summed_capacity"]; !summed.IsNull())
        result.SummedCapacity = summed.Whole();
    for (const Field &item : doc["merged"].Items())
        result.MergedFrom.push_back(item.Name());
    if (const Field list = doc["list"]; !list.IsNull()) {
        ScanResult::ListSource &source = result.List.emplace();
        source.Name = list["name"].Name();
        source.Records = list["records"].Int64();
        source.NotFiles = list["not_files"].Int64();
        source.ExtraLinks = list["extra_links"].Int64();
        source.BadRecords = list["bad_records"].Int64();
        source.LinksToldApart = list["links_told_apart"].Flag();
        source.BlocksKnown = list["blocks_known"].Flag();
    }
    result.Totals.FileCount = doc["files"].Int64();
    result.Totals.TotalBytes = doc["total_bytes"].Whole();
    result.Report.AllocatedMeasured = doc["allocated_bytes_measured"].Int64();
    if (const Field modelled = doc["allocated_bytes_modelled"]; !modelled.IsNull())
        result.ModelledAllocation = modelled.Whole();
    result.Report.AccessDenied = doc["access_denied"].Int64();
    result.Report.Vanished = doc["vanished"].Int64();
    result.Report.OtherFailures = doc["other_failures"].Int64();
    for (const Field &item : doc["failures"].Items()) {
        result.Failures.push_back({item["path"].Name(), CauseOf(item["cause"]),
            static_cast<int>(item["errno"].Int64(0, 4095))});
    }
    result.Jobs = static_cast<int>(doc["jobs"].Int64(1, 1 << 20));
    result.Report.Walkers = static_cast<int>(doc["walkers"].Int64(0, 1 << 20));
    const Field rows = doc["rows"];
    for (const Field &item : rows.Items()) {
        ClusterRow row;
        row.ClusterSize = static_cast<int32_t>(item["cluster_size"].Int64(1, int64_t(1) << 30));
        row.Clusters = item["clusters"].Whole();
        row.Slack = item["slack"].Whole();
        if (item["own"].Flag()) {
            if (result.OwnRow >= 0)
                item["own"].Fail("marks a second row as the volume's own");
            result.OwnRow = static_cast<int>(result.Rows.size());
        }
        result.Rows.push_back(row);
    }
    if (result.Rows.empty())
        rows.Fail("holds no rows");
    std::set<int64_t> sizes;
    for (const Field &item : doc["tables"].Items()) {
        result.Tables.push_back(ReadTable(item));
        if (!sizes.insert(result.Tables.back().Settings.ClusterSize).second)
            item["at"].Fail("names a cluster size a table before it has");
    }
    return result;
}

// Line and column (both from 1, the column in bytes) of an offset in the text.
std::string PlaceOf(std::string_view text, size_t offset)
{
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const size_t line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const size_t lineStart = before.rfind('\n');
    const size_t column = offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The scans' host, or its own name where it has none.
std::string Prefixed(const ScanResult &scan, const std::string &path)
{
    return (scan.Host.empty() ? std::string("?") : scan.Host) + ":" + path;
}

} // namespace

std::string FormatSavedScan(const ScanResult &result)
{
    std::string out;
    JsonWriter json(out);
    json.BeginObject();
    json.Key("format").String(FormatName);
    json.Key("version").Number(SavedScanVersion);
    json.Key("time").Name(result.Time);
    json.Key("host").Name(result.Host);
    json.Key("partial").Bool(result.Report.Cancelled);
    json.Key("path").Name(result.Path);
    json.Key("root").Name(result.Root);
    json.Key("folder").Bool(result.Folder);
    json.Key("volume");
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
        json.EndObject();
    } else {
        json.Null();
    }
    json.Key("summed_capacity").Number(result.SummedCapacity);
    json.Key("merged").BeginArray();
    for (const std::string &name : result.MergedFrom)
        json.Name(name);
    json.EndArray();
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
        json.Key("own").Bool(static_cast<int>(i) == result.OwnRow);
        json.EndObject();
    }
    json.EndArray();
    // One table a line, so that a reader's message points into the table it means.
    json.Key("tables").BeginArrayOfLines();
    for (const BreakdownResult &table : result.Tables)
        WriteTable(json, table);
    json.EndArray();
    json.EndObject();
    out.push_back('\n');
    return out;
}

std::variant<ScanResult, std::string> LoadSavedScan(const std::string &path)
{
    const std::string name = Quoted(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "cannot open the saved scan " + name + ": " + std::strerror(errno);
    const std::unique_ptr<int, void (*)(int *)> closer(new int(fd), [](int *held) {
        ::close(*held);
        delete held;
    });
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return "cannot read the saved scan " + name + ": " + std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "the saved scan " + name + " is a directory";
    if (S_ISREG(info.st_mode) && info.st_size > MaxDocumentSize)
        return name + " is too large to be a saved scan";
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return "cannot read the saved scan " + name + ": " + std::strerror(errno);
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
        if (static_cast<off_t>(text.size()) > MaxDocumentSize)
            return name + " is too large to be a saved scan";
    }
    try {
        const JsonNode root = Parser(text).Document();
        const Field doc(root, "");
        if (root.Type != JsonNode::Kind::Object || !doc.Has("format")
            || doc["format"].Text() != FormatName)
            return name + " is not a scan saved by movra-scan --save";
        const Field version = doc["version"];
        const Int128 number = version.Whole(1);
        if (number > SavedScanVersion)
            return name + ": " + PlaceOf(text, version.Offset())
                + ": it was saved in format version " + number.ToString() + ", newer than the "
                + std::to_string(SavedScanVersion)
                + " this movra-scan reads; a newer movra-scan reads it";
        ScanResult result = ReadScan(doc);
        result.SavedIn = path;
        return result;
    } catch (const Damage &damage) {
        return name + " is damaged: " + PlaceOf(text, damage.Offset) + ": " + damage.What;
    }
}

std::variant<ScanResult, std::string> MergeScans(const std::vector<ScanResult> &scans)
{
    ScanResult merged;
    if (scans.empty())
        return merged;
    const ScanResult &first = scans.front();
    StampScan(merged);
    merged.Path = merged.Root = "";
    merged.Folder = true;
    merged.Rows = first.Rows;
    for (ClusterRow &row : merged.Rows)
        row.Clusters = row.Slack = 0;
    merged.Jobs = 1;
    merged.Report.Walkers = 0;

    std::set<int64_t> ownSizes;
    bool allKnown = true;
    Int128 capacity = 0;
    Int128 modelled = 0;
    bool modelledKnown = true;
    VolumeGeometry geometry;
    for (const ScanResult &scan : scans) {
        const std::string where = scan.Root.empty() ? scan.Path : scan.Root;
        if (scan.MergedFrom.empty())
            merged.MergedFrom.push_back(Prefixed(scan, where));
        else
            merged.MergedFrom.insert(
                merged.MergedFrom.end(), scan.MergedFrom.begin(), scan.MergedFrom.end());
        if (scan.Rows.size() != merged.Rows.size()
            || !std::equal(scan.Rows.begin(), scan.Rows.end(), merged.Rows.begin(),
                [](const ClusterRow &a, const ClusterRow &b) {
                    return a.ClusterSize == b.ClusterSize;
                }))
            return "the saved scan " + Quoted(scan.SavedIn) + " has other rows than "
                + Quoted(first.SavedIn) + " (saved with another --cluster-sizes)";
        for (size_t i = 0; i < merged.Rows.size(); ++i) {
            merged.Rows[i].Clusters += scan.Rows[i].Clusters;
            merged.Rows[i].Slack += scan.Rows[i].Slack;
        }
        merged.Totals.FileCount += scan.Totals.FileCount;
        merged.Totals.TotalBytes += scan.Totals.TotalBytes;
        merged.Report.Merge(scan.Report);
        merged.Report.Cancelled = merged.Report.Cancelled || scan.Report.Cancelled;
        merged.Jobs = std::max(merged.Jobs, scan.Jobs);
        merged.Report.Walkers = std::max(merged.Report.Walkers, scan.Report.Walkers);
        for (const FailedDirectory &failure : scan.Failures)
            merged.Failures.push_back({Prefixed(scan, failure.Path), failure.Cause, failure.Error});
        if (const auto own = scan.Capacity(); own && scan.Geometry) {
            capacity += *own;
            ownSizes.insert(scan.Geometry->ClusterSize);
            geometry.ClusterSize = scan.Geometry->ClusterSize;
            geometry.TotalClusters += scan.Geometry->TotalClusters;
            geometry.UsedInodes += scan.Geometry->UsedInodes;
        } else {
            allKnown = false;
        }
        if (scan.ModelledAllocation)
            modelled += *scan.ModelledAllocation;
        else
            modelledKnown = false;
        if (scan.List) {
            ScanResult::ListSource &list = merged.List ? *merged.List : merged.List.emplace();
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
    if (allKnown && ownSizes.size() == 1) {
        merged.Geometry = geometry;
        const auto own = std::find_if(merged.Rows.begin(), merged.Rows.end(),
            [&](const ClusterRow &row) { return row.ClusterSize == geometry.ClusterSize; });
        if (own != merged.Rows.end())
            merged.OwnRow = static_cast<int>(own - merged.Rows.begin());
        if (modelledKnown)
            merged.ModelledAllocation = modelled;
    } else if (allKnown) {
        merged.SummedCapacity = capacity;
    }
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
            parts.push_back(&*found);
            depth = std::max(depth, found->Settings.FolderLimit);
        }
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
