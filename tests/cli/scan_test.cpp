#include "json.h"
#include "runscanner.h"
#include "scantotals.h"
#include "temptree.h"
#include "volume.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>

namespace movra {
namespace {

using testing::JsonValue;
using testing::ParseJson;
using testing::RunScanner;
using testing::ScanRun;
using testing::TempTree;

JsonValue Document(const ScanRun &run)
{
    std::string error;
    const auto json = ParseJson(run.Out, &error);
    EXPECT_TRUE(json.has_value()) << error << "\n" << run.Out;
    return json.value_or(JsonValue {});
}

// The document without the member that may differ between runs of the same tree.
std::string WithoutJobs(const JsonValue &doc)
{
    std::string text;
    for (const auto &[key, value] : doc.Members) {
        if (key == "jobs")
            continue;
        text += key + "=" + value.Text + (value.Boolean ? "t" : "f") + ";";
        for (const JsonValue &item : value.Items) {
            for (const auto &[name, field] : item.Members)
                text += name + "=" + field.Text + (field.Boolean ? "t" : "f") + ",";
        }
    }
    return text;
}

class ScannedTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto &[name, size] : files)
            tree.File(name, size);
        tree.HardLink("a", "sub/a-again");
        tree.Symlink("a", "link");
        tree.Symlink("sub", "dirlink");
        tree.Fifo("fifo");
        for (const auto &[name, size] : files)
            expected.AddFile(size);
        struct stat info = {};
        for (const auto &[name, size] : files) {
            ASSERT_EQ(::lstat(tree.Path(name).c_str(), &info), 0);
            measured += static_cast<int64_t>(info.st_blocks) * 512;
        }
        ASSERT_EQ(::statvfs(tree.Root().c_str(), &volume), 0);
    }

    const std::vector<std::pair<std::string, int64_t>> files {{"a", 70000}, {".hidden", 1},
        {"empty", 0}, {"sub/b", 512}, {"sub/deeper/c", 513}, {"sub/d", 65536}};
    TempTree tree;
    ScanTotals expected;
    int64_t measured = 0;
    struct statvfs volume = {};
};

TEST_F(ScannedTree, FolderScanReportsTheTreeExactly)
{
    std::string first;
    for (const char *jobs : {"1", "2", "7"}) {
        SCOPED_TRACE(jobs);
        const ScanRun run = RunScanner({"--folder", "--json", "--jobs", jobs, tree.Root()});
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Err, "");
        const JsonValue doc = Document(run);
        EXPECT_EQ(doc["path"].Text, tree.Root());
        EXPECT_EQ(doc["root"].Text, tree.Root());
        EXPECT_TRUE(doc["folder"].Boolean);
        EXPECT_EQ(doc["files"].Integer(), expected.FileCount);
        EXPECT_EQ(doc["total_bytes"].Integer(), expected.TotalBytes);
        EXPECT_EQ(doc["allocated_bytes_measured"].Integer(), measured);
        EXPECT_EQ(doc["cluster_size"].Integer(), static_cast<int64_t>(volume.f_frsize));
        EXPECT_EQ(
            doc["capacity"].Integer(), static_cast<int64_t>(volume.f_frsize * volume.f_blocks));
        EXPECT_EQ(doc["unreadable_dirs"].Integer(), 0);
        EXPECT_FALSE(doc["partial"].Boolean);
        EXPECT_EQ(doc["jobs"].Integer(), std::stoi(jobs));
        const JsonValue &rows = doc["rows"];
        ASSERT_EQ(rows.Items.size(), static_cast<size_t>(RowCount));
        int own = -1;
        for (int r = 0; r < RowCount; ++r) {
            const ClusterRow &row = expected.ClusterTable[r];
            EXPECT_EQ(rows[r]["cluster_size"].Integer(), row.ClusterSize);
            EXPECT_EQ(rows[r]["clusters"].Integer(), row.Clusters);
            EXPECT_EQ(rows[r]["allocated"].Integer(), expected.AllocatedBytes(r));
            EXPECT_EQ(rows[r]["slack"].Integer(), row.Slack);
            EXPECT_FALSE(rows[r]["slack_percent"].IsInteger());
            EXPECT_DOUBLE_EQ(rows[r]["slack_percent"].Real(), *expected.SlackPercent(r));
            if (rows[r]["own"].Boolean) {
                EXPECT_EQ(own, -1);
                own = r;
            }
        }
        const int ownRow = ChooseOwnRow(static_cast<int64_t>(volume.f_frsize), -1);
        EXPECT_EQ(own, ownRow);
        if (ownRow >= 0) {
            EXPECT_EQ(doc["allocated_bytes_modelled"].Integer(), expected.AllocatedBytes(ownRow));
        }
        if (first.empty())
            first = WithoutJobs(doc);
        else
            EXPECT_EQ(WithoutJobs(doc), first);
    }
}

TEST_F(ScannedTree, ClusterSizesReplaceTheRows)
{
    const ScanRun run =
        RunScanner({"--folder", "--json", "--cluster-sizes", "4K,32K,128K,1M", tree.Root()});
    EXPECT_EQ(run.ExitCode, 0);
    const JsonValue doc = Document(run);
    const JsonValue &rows = doc["rows"];
    const int64_t sizes[] = {4096, 32768, 131072, 1048576};
    ASSERT_EQ(rows.Items.size(), std::size(sizes));
    for (size_t r = 0; r < std::size(sizes); ++r) {
        int64_t clusters = 0;
        int64_t slack = 0;
        for (const auto &[name, size] : files) {
            const int64_t need = (size + sizes[r] - 1) / sizes[r];
            clusters += need;
            slack += need * sizes[r] - size;
        }
        EXPECT_EQ(rows[r]["cluster_size"].Integer(), sizes[r]);
        EXPECT_EQ(rows[r]["clusters"].Integer(), clusters);
        EXPECT_EQ(rows[r]["slack"].Integer(), slack);
        EXPECT_EQ(rows[r]["own"].Boolean, sizes[r] == static_cast<int64_t>(volume.f_frsize));
    }

    // With no row of the volume's size the model at that size is still given.
    const JsonValue single =
        Document(RunScanner({"--folder", "--json", "--cluster-sizes", "3", tree.Root()}));
    ASSERT_EQ(single["rows"].Items.size(), 1u);
    EXPECT_EQ(single["rows"][0]["clusters"].Integer(), expected.TotalBytes / 3 + 3);
    const int64_t cluster = static_cast<int64_t>(volume.f_frsize);
    int64_t modelled = 0;
    for (const auto &[name, size] : files)
        modelled += (size + cluster - 1) / cluster * cluster;
    EXPECT_EQ(single["allocated_bytes_modelled"].Integer(), modelled);
}

TEST_F(ScannedTree, TextReportListsTheRowsAndMarksTheOwnOne)
{
    const ScanRun run = RunScanner({"--folder", tree.Root()});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_NE(run.Out.find("Files         6\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("Total bytes   " + std::to_string(expected.TotalBytes) + "\n"),
        std::string::npos);
    EXPECT_NE(run.Out.find("(this folder only)"), std::string::npos);
    const int ownRow = ChooseOwnRow(static_cast<int64_t>(volume.f_frsize), -1);
    if (ownRow >= 0) {
        const size_t mark = run.Out.find("\n* ");
        ASSERT_NE(mark, std::string::npos);
        const std::string line = run.Out.substr(mark + 1, run.Out.find('\n', mark + 1) - mark - 1);
        const std::string size = std::to_string(RowClusterSizes[ownRow]);
        EXPECT_EQ(line.substr(0, 2), "* ");
        EXPECT_EQ(line.substr(line.find_first_not_of("* "), size.size() + 1), size + " ") << line;
    }
}

TEST(ScanTest, BadUsageAndMissingPathsExitWithTwo)
{
    TempTree tree;
    tree.File("file", 1);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--bogus"}, "movra-scan: unknown option '--bogus'\nTry 'movra-scan --help'.\n"},
        {{"--jobs", "0"},
            "movra-scan: bad number of jobs '0' (1 to 1024)\nTry 'movra-scan --help'.\n"},
        {{"--cluster-sizes", "3X"},
            "movra-scan: bad cluster sizes '3X' (a list such as 4K,32K,128K,1M; each from 1 byte "
            "to 1G)\n"
            "Try 'movra-scan --help'.\n"},
        {{"a", "b"}, "movra-scan: only one path may be given\nTry 'movra-scan --help'.\n"},
        {{tree.Path("missing")},
            "movra-scan: cannot open '" + tree.Path("missing") + "': No such file or directory\n"},
        {{tree.Path("new\nmissing")},
            "movra-scan: cannot open '" + tree.Path("new\\nmissing")
                + "': No such file or directory\n"},
        {{"--folder", tree.Path("file")},
            "movra-scan: '" + tree.Path("file") + "' is not a directory\n"},
    };
    for (const auto &[arguments, message] : cases) {
        const ScanRun run = RunScanner(arguments);
        EXPECT_EQ(run.ExitCode, 2) << message;
        EXPECT_EQ(run.Err, message);
        EXPECT_EQ(run.Out, "");
    }
    const ScanRun help = RunScanner({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Out.rfind("Usage: movra-scan [OPTIONS] [PATH]\n", 0), 0u);
}

TEST(ScanTest, UnreadableDirectoriesExitWithOneAndOddNamesStayEscaped)
{
    TempTree tree;
    tree.Chmod("", 0755);
    const std::string root = "odd\nroot\xff";
    tree.File(root + "/ok", 10);
    tree.File(root + "/locked\ndir/secret", 20);
    tree.File(root + "/bad\xfe" + "name/secret", 30);
    tree.File(root + "/new\nline\xff" + "file", 40);
    tree.Chmod(root, 0755);
    tree.Chmod(root + "/locked\ndir", 0);
    tree.Chmod(root + "/bad\xfe" + "name", 0);
    const bool unreadable = testing::UnreadableForNobody(tree.Path(root + "/locked\ndir"));
    const testing::RunSettings asNobody {true, {}};
    const ScanRun json = RunScanner({"--folder", "--json", tree.Path(root)}, asNobody);
    const ScanRun text = RunScanner({"--folder", "--jobs", "3", tree.Path(root)}, asNobody);
    tree.Chmod(root + "/locked\ndir", 0755);
    tree.Chmod(root + "/bad\xfe" + "name", 0755);
    if (!unreadable)
        GTEST_SKIP() << "no user for whom the directories are unreadable";

    const std::string escapedRoot = tree.Path("odd\\nroot\\xff");
    const std::string lines = "movra-scan: cannot read " + escapedRoot
        + "/bad\\xfename: Permission denied (access denied)\n"
          "movra-scan: cannot read "
        + escapedRoot
        + "/locked\\ndir: Permission denied (access denied)\n"
          "movra-scan: 2 directories could not be read; the totals leave out what they hold\n";
    for (const ScanRun *run : {&json, &text}) {
        EXPECT_EQ(run->ExitCode, 1);
        EXPECT_EQ(run->Err, lines);
    }
    const JsonValue doc = Document(json);
    EXPECT_EQ(doc["root"].Text, escapedRoot);
    EXPECT_EQ(doc["files"].Integer(), 2);
    EXPECT_EQ(doc["total_bytes"].Integer(), 50);
    EXPECT_EQ(doc["unreadable_dirs"].Integer(), 2);
    EXPECT_EQ(doc["access_denied"].Integer(), 2);
    EXPECT_FALSE(doc["partial"].Boolean);
    ASSERT_EQ(doc["failures"].Items.size(), 2u);
    EXPECT_EQ(doc["failures"][1]["path"].Text, escapedRoot + "/locked\\ndir");
    EXPECT_NE(text.Out.find("INCOMPLETE: 2 directories could not be read"), std::string::npos);
    EXPECT_NE(
        text.Out.find("Scanned       " + escapedRoot + "  (this folder only)\n"), std::string::npos)
        << text.Out;
}

// Files the scanner may count after the signal has been taken and before its handler has run.
// ThreadSanitizer takes a signal in a handler of its own and runs the program's handler only at
// the next call it intercepts, here the close of the first directory finished: the file of that
// directory may be counted.
#if defined(__SANITIZE_THREAD__)
constexpr int64_t CountedBeforeTheHandler = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int64_t CountedBeforeTheHandler = 1;
#else
constexpr int64_t CountedBeforeTheHandler = 0;
#endif
#else
constexpr int64_t CountedBeforeTheHandler = 0;
#endif

TEST(ScanTest, InterruptStopsTheWalkAndMarksTheFiguresPartial)
{
    TempTree tree;
    for (const char *name : {"d0/f", "d1/f", "d2/f", "d3/f", "d4/f"})
        tree.File(name, 100);
    for (const char *jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        const auto json =
            testing::RunScannerInterrupted({"--folder", "--json", "--jobs", jobs, tree.Root()});
        if (!json)
            GTEST_SKIP() << "system calls cannot be watched here";
        EXPECT_EQ(json->ExitCode, 130);
        const JsonValue doc = Document(*json);
        EXPECT_TRUE(doc["partial"].Boolean);
        EXPECT_LE(doc["files"].Integer(), CountedBeforeTheHandler);

        const auto text = testing::RunScannerInterrupted({"--folder", "--jobs", jobs, tree.Root()});
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->ExitCode, 130);
        EXPECT_EQ(text->Out.rfind("PARTIAL: the scan was interrupted", 0), 0u) << text->Out;
    }
}

TEST(ScanTest, VolumeScanStartsAtTheMountPointOfThePath)
{
    TempTree tree;
    tree.Dir("mnt");
    if (::mount("tmpfs", tree.Path("mnt").c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "mounting is not allowed here";
    tree.File("mnt/top", 3);
    tree.File("mnt/sub/inner", 5);
    tree.File("outside", 1000);
    const ScanRun named = RunScanner({"--json", tree.Path("mnt/sub")});
    const ScanRun current = RunScanner({"--json"}, {false, tree.Path("mnt/sub")});
    const ScanRun dot = RunScanner({"--json", "."}, {false, tree.Path("mnt/sub")});
    ::umount2(tree.Path("mnt").c_str(), MNT_DETACH);

    for (const ScanRun *run : {&named, &current, &dot}) {
        EXPECT_EQ(run->ExitCode, 0);
        const JsonValue doc = Document(*run);
        EXPECT_EQ(doc["path"].Text, tree.Path("mnt/sub"));
        EXPECT_EQ(doc["root"].Text, tree.Path("mnt"));
        EXPECT_FALSE(doc["folder"].Boolean);
        EXPECT_EQ(doc["fs_type"].Text, "tmpfs");
        EXPECT_EQ(doc["files"].Integer(), 2);
        EXPECT_EQ(doc["total_bytes"].Integer(), 8);
        EXPECT_EQ(doc["capacity"].Integer(), 4 << 20);
    }
}

} // namespace
} // namespace movra
