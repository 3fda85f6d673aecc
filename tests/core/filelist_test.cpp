/*
 * Checks the reading of file lists in three stages: a format text is parsed into a ListFormat, a
 * ListFormat turns one record into a ListRecord or a RecordFault, and ScanList applies a format to
 * a whole file and hands good records to sinks. The first tests run on strings in memory. The last
 * writes a large list to a temporary directory and compares the sums over the sinks and the report
 * with counts kept while writing.
 */
#include "core/filelist.h"

#include "tests/support/temptree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <mutex>

namespace movra {
namespace {

// Uses EXPECT rather than ASSERT because ASSERT can only return from a void function. After a
// failure the caller goes on with a default ListFormat.
ListFormat Format(std::string_view text)
{
    auto parsed = ParseListFormat(text);
    EXPECT_TRUE(std::holds_alternative<ListFormat>(parsed))
        << text << ": "
        << (std::holds_alternative<std::string>(parsed) ? std::get<std::string>(parsed) : "");
    return std::holds_alternative<ListFormat>(parsed) ? std::get<ListFormat>(parsed)
                                                      : ListFormat {};
}

TEST(ListFormatTest, RecordsReadAsFindWritesThem)
{
    struct Case
    {
        std::string Format;
        std::string Record;
        // Size and Path are compared only when this is None; the values in the failing rows are
        // fillers.
        RecordFault Fault;
        int64_t Size;
        std::string Path;
    };
    // The 20-digit size exceeds the int64_t maximum of 9223372036854775807, hence SizeTooLarge and
    // not BadSize. A path in last place takes the rest of the record, so the tab in "/tab\tin
    // name" stays in it. "%%" stands for one literal percent sign, so "%4 /z" gives size 4.
    const std::vector<Case> cases {
        {"%s %p", "70000 /a/b c", RecordFault::None, 70000, "/a/b c"},
        {"%s %p", "12 ", RecordFault::BadColumn, 0, ""},
        {"%s %p", " /x", RecordFault::NoSize, 0, ""},
        {"%s %p", "1x2 /x", RecordFault::BadSize, 0, ""},
        {"%s %p", "99999999999999999999 /x", RecordFault::SizeTooLarge, 0, ""},
        {"%s\t%D\t%i\t%p", "5\t64769\t123\t/tab\tin name", RecordFault::None, 5, "/tab\tin name"},
        // Columns after the path are read from the record's end, so the path may hold anything.
        {"%p|%s|%y", "/x|1|y|2|f", RecordFault::None, 2, "/x|1|y"},
        {"%p %s", "/odd 12 name 7", RecordFault::None, 7, "/odd 12 name"},
        {"%p %s", "/x abc", RecordFault::BadSize, 0, ""},
        {"[%s] %p\\n", "[3] /y", RecordFault::None, 3, "/y"},
        {"[%s] %p", "3] /y", RecordFault::BadColumn, 0, ""},
        {"%%%s %p", "%4 /z", RecordFault::None, 4, "/z"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.Format + " on '" + test.Record + "'");
        const ListFormat format = Format(test.Format);
        ListRecord record;
        EXPECT_EQ(ParseListRecord(format, test.Record, record), test.Fault);
        if (test.Fault == RecordFault::None) {
            EXPECT_EQ(record.Size, test.Size);
            EXPECT_EQ(record.Path, test.Path);
        }
    }
    // The doubled backslash passes the two characters \0 to the parser, which must turn them into
    // a NUL separator.
    const ListFormat full = Format("%s %b %D %i %n %y %p\\0");
    ASSERT_TRUE(full.Separator.has_value());
    EXPECT_EQ(*full.Separator, '\0');
    ListRecord record;
    // Each column has a different value, so two swapped columns would fail the checks below.
    ASSERT_EQ(ParseListRecord(full, "10 8 2049 77 3 l /p", record), RecordFault::None);
    EXPECT_EQ(record.Blocks, 8);
    EXPECT_EQ(record.Device, 2049u);
    EXPECT_EQ(record.Inode, 77u);
    EXPECT_EQ(record.Links, 3);
    EXPECT_EQ(record.Type, 'l');
}

TEST(ListFormatTest, BadFormatsAreRefusedWithTheReason)
{
    // The second text is only a fragment: it has to occur somewhere in the error message, so the
    // rest of the wording may change.
    for (const auto &[text, reason] : std::vector<std::pair<std::string, std::string>> {
             {"%s", "needs %p"}, {"%p", "needs %s"}, {"%s %p %z", "unknown directive '%z'"},
             {"%s %s %p", "names %s twice"}, {"%s %p%", "lone '%'"}, {"%s\\0%p", "before its end"},
             {"%s \\q %p", "unknown escape"}}) {
        const auto parsed = ParseListFormat(text);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
        EXPECT_NE(std::get<std::string>(parsed).find(reason), std::string::npos)
            << text << ": " << std::get<std::string>(parsed);
    }
}

// Counts what ScanList reports. The counters are plain integers without a lock, so a sink must not
// be fed by two threads at once; the test gives ScanList several sinks and adds them up after it
// returns.
class CollectingSink final : public ListSink
{
public:
    void FileListed(std::string_view path, int64_t size, int64_t) override
    {
        Files += 1;
        Bytes += size;
        PathBytes += static_cast<int64_t>(path.size());
    }
    int64_t Files = 0;
    int64_t Bytes = 0;
    int64_t PathBytes = 0;
};

// A list of several blocks, read on one thread and on several, gives the same counts, and its
// bad records keep their line numbers across the blocks' edges.
TEST(ScanListTest, ParallelReadingCutsAtRecordsAndNumbersBadOnesInInputOrder)
{
    testing::TempTree tree;
    const std::string path = tree.Path("list");
    std::ofstream out(path, std::ios::binary);
    int64_t files = 0;
    int64_t bytes = 0;
    std::vector<int64_t> bad;
    for (int64_t line = 1; line <= 200000; ++line) {
        if (line % 37313 == 0) {
            out << "bad /record/" << line << "\n";
            bad.push_back(line);
            continue;
        }
        // The line number doubles as the size, so a lost or repeated record changes the byte sum
        // as well as the file count.
        out << line << " /some/fairly/long/directory/name/file-" << line << ".dat\n";
        ++files;
        bytes += line;
    }
    // Both columns are readable, but the newline is missing, so the record counts as bad and its 7
    // bytes are not added. It is the sixth bad one.
    out << "7 /cut/short";
    bad.push_back(200001);
    out.close();
    const ListFormat format = Format("%s %p");
    for (const size_t threads : {size_t(1), size_t(5)}) {
        SCOPED_TRACE(threads);
        std::vector<CollectingSink> sinks(threads);
        std::vector<ListSink *> pointers;
        for (CollectingSink &sink : sinks)
            pointers.push_back(&sink);
        // Opened anew in each round so that reading starts at offset 0.
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        const std::atomic<bool> cancel {false};
        const ListReport report = ScanList(fd, format, '\n', pointers, cancel);
        ::close(fd);
        CollectingSink total;
        for (const CollectingSink &sink : sinks) {
            total.Files += sink.Files;
            total.Bytes += sink.Bytes;
        }
        EXPECT_EQ(total.Files, files);
        EXPECT_EQ(total.Bytes, bytes);
        EXPECT_EQ(report.Records, 200001);
        EXPECT_EQ(report.BadRecords, static_cast<int64_t>(bad.size()));
        // ASSERT stops the test before the loop could index past the end of FirstBad.
        ASSERT_EQ(report.FirstBad.size(), ListBadShown);
        for (size_t i = 0; i < ListBadShown; ++i)
            EXPECT_EQ(report.FirstBad[i].Number, bad[i]);
        EXPECT_EQ(report.ReadError, 0);
        // "%s %p" carries no device, inode or link count by which hard links could be recognised.
        EXPECT_FALSE(report.LinksToldApart);
    }
}

} // namespace
} // namespace movra
