#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace movra {

// A column of a file list, named by find's printf directive.
enum class ListField {
    Size, // %s, bytes
    Blocks, // %b, 512-byte blocks
    Device, // %D
    Inode, // %i
    Links, // %n, the hard link count
    Type, // %y, one letter: f for a regular file
    Path, // %p
    KiB, // %k, 1024-byte blocks allocated (as find and a policy engine's KB_ALLOCATED give)
    Skip, // %*, a column read past and not used
};

// The columns of a record as find's -printf format names them: literal text between the
// directives, one %p at most, which takes whatever lies between the columns before it and
// those after it, so that a path may hold spaces and the format's own separators.
struct ListFormat
{
    struct Part
    {
        // A directive, or literal text when Literal is not empty.
        ListField Field = ListField::Size;
        std::string Literal;
    };
    // The parts before the path and those after it; with no %p, every part is in Head.
    std::vector<Part> Head;
    std::vector<Part> Tail;
    bool Has(ListField field) const;
    // The record separator that the format itself ends in ("\0" or "\n", as find writes them),
    // taken off its parts.
    std::optional<char> Separator;
    // The paths are percent-encoded (%XX for the byte XX), as a policy engine's LIST writes
    // names with spaces, line feeds or bytes that are not UTF-8.
    bool PercentDecoded = false;
};

inline constexpr std::string_view DefaultListFormat = "%s %p";

// The format, or a message naming what is wrong with it. It needs %s and %p; "%%" is a per cent
// sign, "\\0", "\\n", "\\t" and "\\\\" stand for their characters as in find. %b and %k
// exclude each other; %* may come any number of times.
std::variant<ListFormat, std::string> ParseListFormat(std::string_view text);

struct ListRecord
{
    std::string_view Path;
    int64_t Size = 0;
    // -1 without a %b column.
    int64_t Blocks = -1;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    // 0 without a %n column.
    int64_t Links = 0;
    // 'f' without a %y column.
    char Type = 'f';
};

enum class RecordFault {
    None,
    NoSize, // the size column is empty
    BadSize, // the size is not a whole number of bytes
    BadColumn, // another column or the text between them does not match the format
    CutShort, // the last record ends without its separator
    TooLong, // 64 KiB or longer, wherever it lies in the list
    SizeTooLarge, // the size is a whole number of 2^63 or more
    HasNul, // a line holds a NUL: the list's records end in NUL
    BadEscape, // a percent-encoded path has a % without two hex digits after it, or %00
};

// What is wrong with a record, for a message: "the size is not a number" and so on.
std::string_view RecordFaultText(RecordFault fault);

// Reads one record (without its separator) into record; its path points into the text.
// With format.PercentDecoded the path is decoded into decoded, which it then points into.
RecordFault ParseListRecord(const ListFormat &format, std::string_view text, ListRecord &record,
    std::string *decoded = nullptr);

// Where the records of a list go: one sink for each thread that reads them.
class ListSink
{
public:
    virtual ~ListSink() = default;
    // A regular file of the list, counted once for each inode where the list tells them apart.
    virtual void FileListed(std::string_view path, int64_t size, int64_t blocks) = 0;
};

struct BadRecord
{
    // Counted from 1, in the order of the input.
    int64_t Number = 0;
    RecordFault Fault = RecordFault::None;
};

// An inode to which two records of a list give different sizes.
struct OtherSize
{
    // The record counted, the first of the inode in the list; counted from 1.
    int64_t Number = 0;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    // The size counted, that of that record.
    int64_t Size = 0;
};

struct ListReport
{
    int64_t Records = 0;
    // Records that are not regular files (%y other than f): not counted, as in a walk.
    int64_t NotFiles = 0;
    // Further names of an inode counted already: the first name in the list counts, whatever
    // thread reads it.
    int64_t ExtraLinks = 0;
    // Inodes whose records give more than one size (the first record's size counts), and the
    // first few of them in input order.
    int64_t OtherSizes = 0;
    std::vector<OtherSize> FirstOtherSizes;
    int64_t BadRecords = 0;
    // The first few bad records, in input order.
    std::vector<BadRecord> FirstBad;
    // With device and inode columns, an inode counts once; without them every name counts.
    bool LinksToldApart = false;
    bool Cancelled = false;
    // The errno of a failed read, 0 when the whole input was read.
    int ReadError = 0;
    // Threads that parsed.
    int Readers = 1;
};

inline constexpr size_t ListBadShown = 5;

// Reads the list from fd to its end (or until cancel is set, tested between blocks) and hands
// every regular file to the sinks, parsing on as many threads as there are sinks. The input is
// cut into blocks at record boundaries, so a record is always read whole. Memory holds a few
// blocks per thread and, where the list has device and inode columns, the inodes seen (those
// with one link are left out where the list also has %n). Of the names of an inode, the first
// in the list counts, whichever thread reads it: a name read while a block before it is still
// being read waits, with its block, until those are done.
ListReport ScanList(int fd, const ListFormat &format, char separator,
    const std::vector<ListSink *> &sinks, const std::atomic<bool> &cancel);

} // namespace movra
