/*
 * Runs the scanner as a program on trees built for each test and checks its exit status, standard
 * output and messages against figures worked out separately. JSON reports go through Document to
 * be parsed; text reports are searched for exact lines. The ScannedTree fixture holds one known
 * tree with its expected totals, while the ScanTest cases build their own and put the scanner
 * under signals, resource limits, another user, or freshly mounted volumes. Tests that change
 * modes or mount something run the scanner first, undo the change, and then compare the captured
 * results. Where the machine cannot provide a condition, the test is skipped with the reason.
 */
#include "cli/scanner.h"
#include "core/mounts.h"
#include "core/scantotals.h"
#include "core/volume.h"
#include "scan/scanreport.h"
#include "tests/cli/json.h"
#include "tests/cli/runscanner.h"
#include "tests/support/temptree.h"
#include "tests/support/testlocale.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <regex>

namespace movra {
namespace {

using testing::JsonValue;
using testing::ParseJson;
using testing::RunScanner;
using testing::ScanRun;
using testing::TempTree;

// Empty when the mount table lists the volume that holds the path; otherwise the reason to skip
// a test that needs it.
std::string MountTableGap(const std::string &path)
{
    // The error code keeps canonical from throwing, so a path that cannot be resolved also ends as
    // a gap with a reason. Callers ask after they have mounted something, and unmount it before
    // they skip.
    std::error_code error;
    const std::string canonical = std::filesystem::canonical(path, error).string();
    if (!error && VolumeShowing(canonical, ListAllMounts()))
        return {};
    return "the mount table has no entry for the volume that holds " + path
        + " (a chroot, or no /proc)";
}

// A parse failure is recorded with EXPECT, since the fatal ASSERT macros cannot be used in a
// function that returns a value. The caller then goes on with a default JsonValue, so its own
// checks may fail after the parse error.
JsonValue Document(const ScanRun &run)
{
    std::string error;
    const auto json = ParseJson(run.Out, &error);
    EXPECT_TRUE(json.has_value()) << error << "\n" << run.Out;
    return json.value_or(JsonValue {});
}

// The document without the members that may differ between runs of the same tree: the threads.
std::string WithoutThreads(const JsonValue &doc)
{
    // Flattens the document into one string to compare: each top-level member with its text and
    // truth value, then the members of its array items one level down. Anything nested deeper does
    // not enter the comparison.
    std::string text;
    for (const auto &[key, value] : doc.Members) {
        if (key == "jobs" || key == "walkers")
            continue;
        text += key + "=" + value.Text + (value.Boolean ? "t" : "f") + ";";
        for (const JsonValue &item : value.Items) {
            for (const auto &[name, field] : item.Members)
                text += name + "=" + field.Text + (field.Boolean ? "t" : "f") + ",";
        }
    }
    return text;
}

// The tree mixes what must be counted with what must not: a second hard link, two symbolic links
// and a fifo stand beside the regular files. Only the names in files feed the expected figures, so
// a scan that counted one of the others would differ.
class ScannedTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto &[name, size] : files)
            tree.File(name, size);
        // This is a second name for the same inode, left out of files. A scan that counted names
        // instead of inodes would find seven files and 70000 bytes too many.
        tree.HardLink("a", "sub/a-again");
        tree.Symlink("a", "link");
        tree.Symlink("sub", "dirlink");
        tree.Fifo("fifo");
        for (const auto &[name, size] : files)
            expected.AddFile(size);
        struct stat info = {};
        for (const auto &[name, size] : files) {
            // The fatal assertion ends SetUp at once, and the framework then does not run the test
            // body, so no test compares against a half-filled measured value.
            ASSERT_EQ(::lstat(tree.Path(name).c_str(), &info), 0);
            // st_blocks counts units of 512 bytes whatever the block size of the filesystem, so
            // this is the space really taken on disk, apart from the figures modelled from file
            // sizes.
            measured += static_cast<int64_t>(info.st_blocks) * 512;
        }
        ASSERT_EQ(::statvfs(tree.Root().c_str(), &volume), 0);
    }

    // The sizes sit on the edges of rounding: 0 needs no cluster, 512 fills a cluster of 512
    // exactly, 513 needs two and wastes 511 bytes, and 65536 fills clusters of 64K exactly. The
    // six files hold 136562 bytes in all.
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
    // The same tree is scanned by one thread, by two, and by more threads than it has folders; the
    // figures must not depend on how the work was divided.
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
        // f_blocks is counted in units of f_frsize, so the fragment size serves both as the
        // cluster size here and as the factor of the capacity.
        EXPECT_EQ(doc["cluster_size"].Integer(), static_cast<int64_t>(volume.f_frsize));
        EXPECT_EQ(
            doc["capacity"].Integer(), static_cast<int64_t>(volume.f_frsize * volume.f_blocks));
        EXPECT_EQ(doc["unreadable_dirs"].Integer(), 0);
        EXPECT_FALSE(doc["partial"].Boolean);
        EXPECT_EQ(doc["jobs"].Integer(), std::stoi(jobs));
        // Threads start only while there is work to give them, never more than asked for.
        EXPECT_GE(doc["walkers"].Integer(), 1);
        EXPECT_LE(doc["walkers"].Integer(), std::stoi(jobs));
        const JsonValue &rows = doc["rows"];
        ASSERT_EQ(rows.Items.size(), static_cast<size_t>(RowCount));
        // Stays -1 until a marked row is met. The check against -1 inside the loop catches a
        // second marked row, and the value left at the end is compared with the row that
        // ChooseOwnRow picks.
        int own = -1;
        for (int r = 0; r < RowCount; ++r) {
            const ClusterRow &row = expected.ClusterTable[r];
            EXPECT_EQ(rows[r]["cluster_size"].Integer(), row.ClusterSize);
            EXPECT_EQ(rows[r]["clusters"].Integer(), row.Clusters);
            EXPECT_EQ(rows[r]["allocated"].Integer(), expected.AllocatedBytes(r));
            EXPECT_EQ(rows[r]["slack"].Integer(), row.Slack);
            // The percentage must be written with a fraction rather than as a whole number, and
            // with enough digits that reading it back gives practically the same double as the one
            // computed here.
            EXPECT_FALSE(rows[r]["slack_percent"].IsInteger());
            EXPECT_DOUBLE_EQ(rows[r]["slack_percent"].Real(), *expected.SlackPercent(r));
            if (rows[r]["own"].Boolean) {
                EXPECT_EQ(own, -1);
                own = r;
            }
        }
        // The result is negative when the volume's cluster size is none of the standard rows. No
        // row index can be compared then, so the modelled allocation is checked only for an index
        // of 0 or more.
        const int ownRow = ChooseOwnRow(static_cast<int64_t>(volume.f_frsize), -1);
        EXPECT_EQ(own, ownRow);
        if (ownRow >= 0) {
            EXPECT_EQ(doc["allocated_bytes_modelled"].Integer(), expected.AllocatedBytes(ownRow));
        }
        // The first run sets the reference and the later ones are compared with it as a whole,
        // which also covers members that have no check of their own above.
        if (first.empty())
            first = WithoutThreads(doc);
        else
            EXPECT_EQ(WithoutThreads(doc), first);
    }
}

// Here the expected figures are computed from the file sizes in the test itself instead of through
// ScanTotals, so a rounding error shared by the scanner and that class would still show.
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
            // Rounds up to whole clusters. For 70000 bytes and clusters of 4096 that is 74095 /
            // 4096 = 18 clusters, or 73728 bytes, which leaves 3728 bytes of slack. A size of 0
            // gives 0 clusters.
            const int64_t need = (size + sizes[r] - 1) / sizes[r];
            clusters += need;
            slack += need * sizes[r] - size;
        }
        EXPECT_EQ(rows[r]["cluster_size"].Integer(), sizes[r]);
        EXPECT_EQ(rows[r]["clusters"].Integer(), clusters);
        EXPECT_EQ(rows[r]["slack"].Integer(), slack);
        // The volume's size may or may not be among those asked for, so the mark is expected
        // exactly where the sizes agree and nowhere else.
        EXPECT_EQ(rows[r]["own"].Boolean, sizes[r] == static_cast<int64_t>(volume.f_frsize));
    }

    // With no row of the volume's size asked for, that size is shown as a marked row of its own.
    const JsonValue single =
        Document(RunScanner({"--folder", "--json", "--cluster-sizes", "3", tree.Root()}));
    ASSERT_EQ(single["rows"].Items.size(), 2u);
    // Four of the six sizes leave a remainder when divided by 3. The clusters are 23334 + 1 + 0 +
    // 171 + 171 + 21846 = 45523, which equals 136562 / 3 = 45520 in whole numbers plus 3.
    EXPECT_EQ(single["rows"][0]["clusters"].Integer(), expected.TotalBytes / 3 + 3);
    EXPECT_FALSE(single["rows"][0]["own"].Boolean);
    const int64_t cluster = static_cast<int64_t>(volume.f_frsize);
    int64_t modelled = 0;
    for (const auto &[name, size] : files)
        modelled += (size + cluster - 1) / cluster * cluster;
    // The added row follows the row for 3 bytes, and the modelled allocation of the report is
    // taken from it, not from the row the user asked for.
    EXPECT_EQ(single["rows"][1]["cluster_size"].Integer(), cluster);
    EXPECT_TRUE(single["rows"][1]["own"].Boolean);
    EXPECT_EQ(single["rows"][1]["allocated"].Integer(), modelled);
    EXPECT_EQ(single["allocated_bytes_modelled"].Integer(), modelled);
}

// A regular file as PATH is counted alone, as du counts it, also through a symbolic link.
TEST_F(ScannedTree, AFileAsPathIsCountedAlone)
{
    struct stat info = {};
    ASSERT_EQ(::stat(tree.Path("a").c_str(), &info), 0);
    ScanTotals one;
    one.AddFile(70000);
    // The second path is a symbolic link to the first. Both must report the name of the target,
    // and the other hard link under sub must not raise the count above 1.
    for (const std::string &path : {tree.Path("a"), tree.Path("link")}) {
        SCOPED_TRACE(path);
        const ScanRun json = RunScanner({"--json", "--by-type", path});
        EXPECT_EQ(json.ExitCode, 0) << json.Err;
        const JsonValue doc = Document(json);
        EXPECT_EQ(doc["path"].Text, tree.Path("a"));
        EXPECT_EQ(doc["root"].Text, tree.Path("a"));
        EXPECT_EQ(doc["files"].Integer(), 1);
        EXPECT_EQ(doc["total_bytes"].Integer(), 70000);
        EXPECT_EQ(doc["allocated_bytes_measured"].Integer(), int64_t(info.st_blocks) * 512);
        EXPECT_EQ(doc["unreadable_dirs"].Integer(), 0);
        ASSERT_EQ(doc["rows"].Items.size(), static_cast<size_t>(RowCount));
        for (int r = 0; r < RowCount; ++r)
            EXPECT_EQ(doc["rows"][r]["slack"].Integer(), one.ClusterTable[r].Slack);
        ASSERT_EQ(doc["by_type"].Items.size(), 1u);
        EXPECT_EQ(doc["by_type"][0]["files"].Integer(), 1);
    }
    const ScanRun text = RunScanner({tree.Path("a")});
    EXPECT_EQ(text.ExitCode, 0);
    EXPECT_NE(text.Out.find("Scanned       " + tree.Path("a") + "  (this file only)\n"),
        std::string::npos)
        << text.Out;
    EXPECT_NE(text.Out.find("Files         1\n"), std::string::npos) << text.Out;
}

TEST_F(ScannedTree, TextReportListsTheRowsAndMarksTheOwnOne)
{
    const ScanRun run = RunScanner({tree.Root()});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Err, "");
    // An --at without a table to set is said, and the report is the same.
    const ScanRun at = RunScanner({"--at", "32K", tree.Root()});
    // The needless option brings a message on standard error but is no error: the status stays 0
    // and standard output must be identical to the byte.
    EXPECT_EQ(at.ExitCode, 0);
    EXPECT_EQ(at.Out, run.Out);
    EXPECT_EQ(at.Err,
        "movra-scan: --at sets the cluster size of the tables of --top, --subtrees, --by-type and "
        "--by-size, and none was asked for\n");
    EXPECT_NE(run.Out.find("Files         6\n"), std::string::npos) << run.Out;
    // Grouped as the user's locale has it; in the C locale with ",".
    const std::string sep = LocaleSeparators().Thousands;
    EXPECT_NE(run.Out.find("Total bytes   " + Grouped(expected.TotalBytes, sep) + "\n"),
        std::string::npos);
    EXPECT_NE(run.Out.find("(this folder only)"), std::string::npos);
    const int ownRow = ChooseOwnRow(static_cast<int64_t>(volume.f_frsize), -1);
    if (ownRow >= 0) {
        const size_t mark = run.Out.find("\n* ");
        ASSERT_NE(mark, std::string::npos);
        // mark is at the newline before the marked row, so the line starts one character later and
        // runs up to, but not including, the next newline.
        const std::string line = run.Out.substr(mark + 1, run.Out.find('\n', mark + 1) - mark - 1);
        const std::string size = Grouped(RowClusterSizes[ownRow], sep);
        EXPECT_EQ(line.substr(0, 2), "* ");
        // Skips the mark and the padding to reach the number. The space after the expected size
        // makes sure that the whole number matches and not just the beginning of a longer one.
        EXPECT_EQ(line.substr(line.find_first_not_of("* "), size.size() + 1), size + " ") << line;
    }
}

TEST(ScanTest, BadUsageAndMissingPathsExitWithTwo)
{
    TempTree tree;
    tree.Fifo("fifo");
    // Mistakes in the arguments end with a hint to try --help, while paths that cannot be scanned
    // give the reason alone. All of them share status 2 and an empty standard output, and a
    // newline within a path is shown as an escape so that the message stays on one line.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--bogus"}, "movra-scan: unknown option '--bogus'\nTry 'movra-scan --help'.\n"},
        {{"--jobs", "0"},
            "movra-scan: bad number of jobs '0' (1 to 1024)\nTry 'movra-scan --help'.\n"},
        {{"--cluster-sizes", "4K,3X"},
            "movra-scan: bad cluster size '3X', item 2 of --cluster-sizes (sizes such as 512, 4K "
            "or 1M, from 1 byte to 1G)\n"
            "Try 'movra-scan --help'.\n"},
        {{"a", "b"}, "movra-scan: only one path may be given\nTry 'movra-scan --help'.\n"},
        {{tree.Path("missing")},
            "movra-scan: cannot open '" + tree.Path("missing") + "': No such file or directory\n"},
        {{tree.Path("new\nmissing")},
            "movra-scan: cannot open '" + tree.Path("new\\nmissing")
                + "': No such file or directory\n"},
        {{tree.Path("fifo")},
            "movra-scan: '" + tree.Path("fifo") + "' is neither a directory nor a regular file\n"},
    };
    for (const auto &[arguments, message] : cases) {
        const ScanRun run = RunScanner(arguments);
        EXPECT_EQ(run.ExitCode, 2) << message;
        EXPECT_EQ(run.Err, message);
        EXPECT_EQ(run.Out, "");
    }
    const ScanRun help = RunScanner({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    // Searching backwards from position 0 can match only at position 0, so a result of 0 means
    // that the text begins with the given string.
    EXPECT_EQ(help.Out.rfind("Usage: movra-scan [OPTIONS] [PATH]\n", 0), 0u);
    const ScanRun version = RunScanner({"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Out.rfind("movra-scan ", 0), 0u);
}

// A zero-width space and a direction override would make one name read as another: "photos"
// plus the space reads as "photos", the override turns "gpj.exe" into "exe.jpg". Every place that
// shows a name escapes them: the report, the folder and type tables, the JSON, the messages.
TEST(ScanTest, NamesThatWouldReadAsOtherNamesShowEscaped)
{
    TempTree tree;
    const std::string space = "photos\xe2\x80\x8b";
    const std::string override = "\xe2\x80\xae"
                                 "gpj.exe";
    // Both names hold hidden characters: the folder is also the path given to the scanner, and the
    // file inside it supplies the extension for the type table.
    tree.File(space + "/" + override, 5000);
    const std::string root = tree.Path(space);
    const std::string escapedRoot = tree.Path("photos\\u200b");

    const ScanRun text = RunScanner({"--top", "1", "--by-type", root});
    EXPECT_EQ(text.ExitCode, 0) << text.Err;
    EXPECT_NE(
        text.Out.find("Scanned       " + escapedRoot + "  (this folder only)\n"), std::string::npos)
        << text.Out;
    EXPECT_NE(text.Out.find(" " + escapedRoot + "\n"), std::string::npos) << text.Out;
    // The type comes from the real order of the bytes, so the file counts as .exe although a
    // terminal that obeys the override would show it ending in .jpg.
    EXPECT_NE(text.Out.find(".exe"), std::string::npos) << text.Out;
    // The raw bytes must be absent from the whole report, which also covers places that the checks
    // above do not name.
    for (const char *hidden : {"\xe2\x80\x8b", "\xe2\x80\xae"})
        EXPECT_EQ(text.Out.find(hidden), std::string::npos) << text.Out;

    const ScanRun json = RunScanner({"--json", "--top", "1", root});
    const JsonValue doc = Document(json);
    EXPECT_EQ(doc["root"].Text, escapedRoot);
    EXPECT_EQ(doc["path"].Text, escapedRoot);

    // The path does not exist, so the name can reach the output only by way of the error message,
    // which must escape the folder's part and the file's part alike.
    const ScanRun missing = RunScanner({root + "/" + override + ".gone"});
    EXPECT_EQ(missing.ExitCode, 2);
    EXPECT_EQ(missing.Err,
        "movra-scan: cannot open '" + escapedRoot
            + "/\\u202egpj.exe.gone': No such file or directory\n");
    const ScanRun usage = RunScanner({"--\xe2\x80\xae"
                                      "gpj"});
    EXPECT_EQ(usage.Err, "movra-scan: unknown option '--\\u202egpj'\nTry 'movra-scan --help'.\n");
}

TEST(ScanTest, UnreadableDirectoriesExitWithOneAndOddNamesStayEscaped)
{
    TempTree tree;
    // Another user must be able to pass through the temporary directory to reach the tree;
    // otherwise every run as nobody would fail before it got to the folders under test.
    tree.Chmod("", 0755);
    const std::string root = "odd\nroot\xff";
    tree.File(root + "/ok", 10);
    tree.File(root + "/locked\ndir/secret", 20);
    tree.File(root + "/bad\xfe" + "name/secret", 30);
    // The literal is split after the escape because a hexadecimal escape takes every hexadecimal
    // digit that follows, and the "f" of "file" is one.
    tree.File(root + "/new\nline\xff" + "file", 40);
    if (!testing::NobodyCanRunTheScanner())
        GTEST_SKIP() << "the user nobody cannot run the scanner here (a private directory "
                        "above the build tree?)";
    tree.Chmod(root, 0755);
    // The modes are taken away only after the files inside have been made. The scanner runs as
    // nobody because root can read a directory whatever its mode says.
    tree.Chmod(root + "/locked\ndir", 0);
    tree.Chmod(root + "/bad\xfe" + "name", 0);
    // Asked while the folders are still locked, since the answer would mean nothing after the
    // modes are restored. The skip itself waits until they are.
    const bool unreadable = testing::UnreadableForNobody(tree.Path(root + "/locked\ndir"))
        && testing::ReadableForNobody(tree.Path(root));
    const testing::RunSettings asNobody {true, {}, {}};
    const ScanRun json = RunScanner({"--folder", "--json", tree.Path(root)}, asNobody);
    const ScanRun text = RunScanner({"--folder", "--jobs", "3", tree.Path(root)}, asNobody);
    // The modes come back before any skip or fatal check can leave the test, so the folders can be
    // emptied when the tree is removed.
    tree.Chmod(root + "/locked\ndir", 0755);
    tree.Chmod(root + "/bad\xfe" + "name", 0755);
    if (!unreadable)
        GTEST_SKIP() << "no user for whom the directories are unreadable while the test's "
                        "temporary directory is readable";

    const std::string escapedRoot = tree.Path("odd\\nroot\\xff");
    // The failures are expected in order of path, "bad" before "locked", whichever walker met them
    // first. The same text must come from the run with three threads and from the one with the
    // default number.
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
    // Only "ok" with 10 bytes and the file with the newline in its name with 40 are counted.
    // Unread folders lower the totals but do not make the report partial; that mark belongs to
    // interrupted scans.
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

// The same signal sent twice must act like a single one and still give a report, unlike two
// different signals, which ASecondInterruptEndsTheScanAtOnce covers.
TEST(ScanTest, InterruptStopsTheWalkAndMarksTheFiguresPartial)
{
    TempTree tree;
    for (const char *name : {"d0/f", "d1/f", "d2/f", "d3/f", "d4/f"})
        tree.File(name, 100);
    // Ctrl-C, a terminal that hangs up and a plain kill all keep the figures; so does timeout,
    // which sends its signal twice, to the program and to its process group.
    const std::pair<std::vector<int>, const char *> cases[] = {{{SIGINT}, "1"}, {{SIGINT}, "3"},
        {{SIGTERM}, "1"}, {{SIGHUP}, "3"}, {{SIGTERM, SIGTERM}, "1"}, {{SIGTERM, SIGTERM}, "3"}};
    for (const auto &[signals, jobs] : cases) {
        const int signal = signals.front();
        SCOPED_TRACE(std::string(strsignal(signal)) + " " + std::to_string(signals.size())
            + " times, jobs " + jobs);
        const auto json = testing::RunScannerInterrupted(
            {"--folder", "--json", "--jobs", jobs, tree.Root()}, signals);
        if (!json)
            GTEST_SKIP() << "system calls cannot be watched here";
        // By the shell's convention a program ended by a signal has the status 128 plus its
        // number: 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP.
        EXPECT_EQ(json->ExitCode, 128 + signal);
        const JsonValue doc = Document(*json);
        EXPECT_TRUE(doc["partial"].Boolean);
        // The signal arrives before any file has been counted, so a count of 0 shows that the walk
        // stopped instead of running on to the five files.
        EXPECT_EQ(doc["files"].Integer(), 0);

        const auto text =
            testing::RunScannerInterrupted({"--folder", "--jobs", jobs, tree.Root()}, signals);
        // The JSON run has just shown that system calls can be watched here, so a missing result
        // at this point is a failure and no longer a reason to skip.
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->ExitCode, 128 + signal);
        // The warning must be the very first text of the report, so that nobody reads the figures
        // without it.
        EXPECT_EQ(text->Out.rfind("PARTIAL: the scan was interrupted", 0), 0u) << text->Out;
    }
}

// Each pair holds two different signals. The second one gives up the report, so standard output
// stays empty and the status comes from the second signal: SIGINT followed by SIGTERM ends with
// 143, not 130.
TEST(ScanTest, ASecondInterruptEndsTheScanAtOnce)
{
    TempTree tree;
    tree.File("d/f", 100);
    for (const std::vector<int> &signals :
        {std::vector<int> {SIGINT, SIGTERM}, {SIGTERM, SIGHUP}, {SIGHUP, SIGINT}}) {
        SCOPED_TRACE(std::string(strsignal(signals[0])) + ", then " + strsignal(signals[1]));
        const auto run = testing::RunScannerInterrupted({"--jobs", "2", tree.Root()}, signals);
        if (!run)
            GTEST_SKIP() << "system calls cannot be watched here";
        EXPECT_EQ(run->ExitCode, 128 + signals[1]);
        EXPECT_EQ(run->Out, "");
    }
}

// A volume that does not answer (its FUSE daemon stopped): the walk never returns from its read.
// The first Ctrl-C or SIGTERM prints the figures counted so far, marked partial, at once, and
// ends the program by that signal's status, leaving the stuck walker behind.
TEST(ScanTest, AnInterruptOnAVolumeThatDoesNotAnswerReportsAtOnce)
{
    TempTree tree;
    for (const char *name : {"d0/f", "d1/f", "d2/f"})
        tree.File(name, 100);
    const std::pair<int, const char *> cases[] = {{SIGINT, "1"}, {SIGTERM, "3"}, {SIGHUP, "1"}};
    for (const auto &[signal, jobs] : cases) {
        SCOPED_TRACE(std::string(strsignal(signal)) + ", jobs " + jobs);
        // The last argument leaves the interrupted call without an answer, so the walker cannot
        // come back to notice the request to stop. The report has to be made without waiting for
        // it.
        const auto json = testing::RunScannerInterrupted(
            {"--folder", "--json", "--jobs", jobs, tree.Root()}, {signal}, false);
        if (!json)
            GTEST_SKIP() << "system calls cannot be watched here";
        EXPECT_EQ(json->ExitCode, 128 + signal);
        const JsonValue doc = Document(*json);
        EXPECT_TRUE(doc["partial"].Boolean);
        EXPECT_EQ(doc["files"].Integer(), 0);
        // There may be one row more than the standard ones, for a volume whose own cluster size is
        // not among them. Whatever their number, all rows must be present and zero.
        ASSERT_GE(doc["rows"].Items.size(), static_cast<size_t>(RowCount));
        for (const JsonValue &row : doc["rows"].Items)
            EXPECT_EQ(row["clusters"].Integer(), 0);
        EXPECT_EQ(json->Err,
            "movra-scan: a read of the volume does not answer; the figures are those counted "
            "until the interrupt\n");

        const auto text = testing::RunScannerInterrupted(
            {"--folder", "--jobs", jobs, tree.Root()}, {signal}, false);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->ExitCode, 128 + signal);
        EXPECT_EQ(text->Out.rfind("PARTIAL: the scan was interrupted", 0), 0u) << text->Out;
        EXPECT_NE(text->Out.find("Files         0\n"), std::string::npos) << text->Out;
    }
}

// The volume may stop answering before the walk: the volume query (statfs) never returns. The
// first interrupt then says so at once and ends the program, with nothing on standard output.
TEST(ScanTest, AnInterruptWhileTheVolumeQueryHangsEndsAtOnce)
{
    TempTree tree;
    tree.File("d/f", 100);
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        // Here the call that hangs is statfs, which comes before the walk. There are no figures at
        // all to print then, so even with --json standard output stays empty instead of holding a
        // partial document.
        const auto run =
            testing::RunScannerInterrupted({"--json", tree.Root()}, {signal}, false, SYS_statfs);
        if (!run)
            GTEST_SKIP() << "system calls cannot be watched here";
        EXPECT_EQ(run->ExitCode, 128 + signal);
        EXPECT_EQ(run->Out, "");
        EXPECT_EQ(run->Err, "movra-scan: the volume does not answer; nothing was counted\n");
    }
}

// A signal that comes once the walk is done, while the report is written, leaves the report whole
// but still ends the program by the signal's status.
TEST(ScanTest, ASignalWhileTheReportIsWrittenGivesItsStatus)
{
    TempTree tree;
    tree.File("d/f", 100);
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        // The signal is tied to a write, when the walk is already complete. The document must
        // therefore parse, hold the one file and not be marked partial, while the status still
        // tells of the signal.
        const auto run = testing::RunScannerInterrupted(
            {"--folder", "--json", "--jobs", "2", tree.Root()}, {signal}, true, SYS_write);
        if (!run)
            GTEST_SKIP() << "system calls cannot be watched here";
        EXPECT_EQ(run->ExitCode, 128 + signal) << run->Err;
        const JsonValue doc = Document(*run);
        EXPECT_FALSE(doc["partial"].Boolean);
        EXPECT_EQ(doc["files"].Integer(), 1);
    }
}

// Under a limit of processes every thread start fails: the scan still runs, without the
// watching thread and without the progress line it would show on a terminal.
TEST(ScanTest, AScanWithoutAThreadToSpareStillReports)
{
    TempTree tree;
    tree.Chmod("", 0755);
    tree.File("a", 10);
    if (!testing::NobodyCanRunTheScanner())
        GTEST_SKIP() << "the user nobody cannot run the scanner here (a private directory "
                        "above the build tree?)";
    // A limit on processes does not bind a privileged user, so the run needs a user for whom it
    // really holds. That user must also be able to read the tree, or the scan would fail for
    // another reason.
    if (!testing::ProcessLimitBindsNobody(1) || !testing::ReadableForNobody(tree.Root()))
        GTEST_SKIP() << "no user whom a process limit binds and who can read the test's tree";
    testing::RunSettings limited;
    limited.AsNobody = true;
    // With standard error on a terminal the scanner would want to show its progress, which calls
    // for one more thread. This makes sure that the failed start of that thread is met as well.
    limited.ErrorOnTerminal = true;
    limited.ProcessLimit = 1;
    const ScanRun run = RunScanner({"--jobs", "1", "--json", tree.Root()}, limited);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(Document(run)["files"].Integer(), 1);
}

// Under a limit of address space (ulimit -v) the C library's arenas and the walkers' stacks
// would take what one thread never needs: a small but deep tree that one thread scans under a
// limit is scanned under the same limit however many threads are asked for, with the same
// figures.
TEST(ScanTest, ALimitOfAddressSpaceThatOneThreadMeetsIsMetByMany)
{
    TempTree tree;
    tree.Chain("", "d", 1000, 30, 100);
    const auto scan = [&](const char *jobs, int64_t limit) {
        testing::RunSettings settings;
        settings.AddressSpaceLimit = limit;
        return RunScanner({"--json", "--jobs", jobs, tree.Root()}, settings);
    };
    // One run under a generous gigabyte tells a machine where the limit cannot be applied from a
    // scanner that needs too much, before the search below takes failures as an answer.
    if (scan("1", int64_t(1) << 30).ExitCode != 0)
        GTEST_SKIP() << "prlimit cannot run the scanner here";
    // The least limit, to two megabytes, under which one thread scans the tree.
    int64_t low = 4 << 20;
    // The search starts with 4 MB as the limit presumed too small and 260 MB as the one presumed
    // enough. The gap of 256 MB is halved until it is no more than 2 MB, which takes seven runs.
    int64_t high = int64_t(260) << 20;
    while (high - low > (2 << 20)) {
        // A successful run lowers high and a failed one raises low, so after the first success
        // high is a limit that has been seen to work. The run after the loop confirms it, also for
        // the case that no step succeeded.
        const int64_t middle = low + (high - low) / 2;
        (scan("1", middle).ExitCode == 0 ? high : low) = middle;
    }
    const ScanRun one = scan("1", high);
    ASSERT_EQ(one.ExitCode, 0) << one.Err;
    const std::string expected = WithoutThreads(Document(one));
    // The tightest limit that works, one with 16 MB to spare, and one above the whole range of the
    // search: the walkers must adapt to little room, to some and to plenty.
    for (const int64_t limit : {high, high + (16 << 20), int64_t(300) << 20}) {
        for (const char *jobs : {"15", "64"}) {
            SCOPED_TRACE(std::to_string(limit >> 10) + " KB, " + jobs + " threads");
            const ScanRun many = scan(jobs, limit);
            ASSERT_EQ(many.ExitCode, 0) << many.Err;
            EXPECT_EQ(WithoutThreads(Document(many)), expected);
            // Starting fewer threads than were asked for is allowed, and may be said on standard
            // error; no other message is. The figures are compared without the thread counts for
            // the same reason.
            EXPECT_TRUE(many.Err.empty()
                || many.Err.starts_with("movra-scan: the limit of address space leaves room for "))
                << many.Err;
        }
    }
}

// Under a tight limit of open descriptors the walkers share what there is: many folders, each
// deep, are counted by many threads as by one, with no folder left unread.
TEST(ScanTest, ATightLimitOfDescriptorsIsSharedByTheWalkers)
{
    TempTree tree;
    for (int top = 0; top < 40; ++top) {
        std::string name = "t";
        name += std::to_string(top);
        tree.Chain(name, "d", 12, 1, 100 + top);
        for (const char *file : {"/f0", "/f1", "/f2"})
            tree.File(name + file, 1 + file[2] - '0');
    }
    const auto scan = [&](const char *jobs, int limit) {
        testing::RunSettings settings;
        settings.DescriptorLimit = limit;
        return RunScanner({"--json", "--jobs", jobs, tree.Root()}, settings);
    };
    for (const int limit : {32, 16}) {
        SCOPED_TRACE(std::to_string(limit) + " descriptors");
        const ScanRun one = scan("1", limit);
        // These are the statuses for a command that cannot be run or is not found. They mean that
        // the scanner never started, so they lead to a skip and not to a failure.
        if (one.ExitCode == 126 || one.ExitCode == 127)
            GTEST_SKIP() << "prlimit cannot run the scanner here";
        ASSERT_EQ(one.ExitCode, 0) << one.Err;
        const JsonValue expected = Document(one);
        // Each of the 40 folders holds 12 files from its chain and the three made beside it, 600
        // in all. Checking the single thread against this number keeps the later comparison from
        // agreeing on a count that is too low.
        ASSERT_EQ(expected["files"].Integer(), 40 * 15);
        for (const char *jobs : {"4", "16"}) {
            SCOPED_TRACE(std::string(jobs) + " threads");
            // At the tightest setting as many threads are asked for as the process may have
            // descriptors, so the walkers cannot each hold a path of open folders. An empty
            // standard error shows that none of them gave up on a folder.
            const ScanRun many = scan(jobs, limit);
            ASSERT_EQ(many.ExitCode, 0) << many.Err;
            EXPECT_EQ(many.Err, "");
            EXPECT_EQ(WithoutThreads(Document(many)), WithoutThreads(expected));
        }
    }
}

// A small stack, as du runs in, is enough for every way of reading a scan, on one thread and on
// many (the threads started without a size of their own get as small a one): the figures are
// those of a scan without the limit.
TEST(ScanTest, ScansRunInASmallStack)
{
    TempTree tree;
    for (int top = 0; top < 6; ++top) {
        std::string name = "t";
        name += std::to_string(top);
        tree.Chain(name, "d", 20, 2, 100 + top);
        tree.File(name + "/notes.txt", 5000 + top);
    }
    // The saved scans and the list are kept outside the scanned tree. Every command below runs
    // twice, and files written into the tree would change the figures between the runs.
    TempTree files;
    const std::string save = files.Path("saved.json");
    const std::string again = files.Path("again.json");
    const std::string list = files.Path("list.txt");
    {
        std::FILE *out = std::fopen(list.c_str(), "w");
        ASSERT_NE(out, nullptr);
        // Two entries of a size and a path, in the order that the format "%s %p" of the run below
        // describes. The list carries its own sizes, and the tree has no files by these names.
        std::fprintf(out, "100 %s/a\n7000 %s/b.txt\n", tree.Root().c_str(), tree.Root().c_str());
        std::fclose(out);
    }
    // What differs between two runs of the same scan.
    const auto steady = [](const std::string &report) {
        // Replaces the value of each such member, quoted or numeric, by an underscore and keeps
        // its name, so a member missing from one of the reports still shows as a difference.
        static const std::regex varying(R"re("(time|id|jobs|walkers)": ("[^"]*"|[0-9]+))re");
        return std::regex_replace(report, varying, "\"$1\": _");
    };
    // The order matters: the first two commands write the saved scans that the load, merge and
    // compare commands read afterwards.
    const std::vector<std::vector<std::string>> runs {
        {"--json", "--top", "5", "--subtrees", "--by-type", "--by-size", "--save", save,
            tree.Root()},
        {"--json", "--jobs", "1", "--top", "5", "--subtrees", "--save", again, tree.Root()},
        {tree.Root()},
        {"--json", "--load", save, "--top", "3"},
        {"--json", "--merge", save, again},
        {"--json", "--compare", save, tree.Root()},
        {"--json", "--from-list", list, "--list-format", "%s %p", "--by-type"},
        {"--json", "--target", "fat32:4K", tree.Root()},
    };
    for (const std::vector<std::string> &arguments : runs) {
        std::string line;
        for (const std::string &word : arguments)
            line += word + " ";
        SCOPED_TRACE(line);
        // The run without the limit comes first and must succeed, so that a failure of the second
        // one can be put down to the small stack. It also supplies the report to compare with.
        const ScanRun plain = RunScanner(arguments);
        ASSERT_EQ(plain.ExitCode, 0) << plain.Err;
        testing::RunSettings settings;
        settings.StackLimit = 32768;
        const ScanRun small = RunScanner(arguments, settings);
        if (small.ExitCode == 126 || small.ExitCode == 127)
            GTEST_SKIP() << "prlimit cannot run the scanner here";
        ASSERT_EQ(small.ExitCode, 0) << small.Err;
        EXPECT_FALSE(small.Out.empty());
        EXPECT_EQ(steady(small.Out), steady(plain.Out));
    }
}

TEST(ScanTest, AReportThatCannotBeWrittenIsAFailure)
{
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full to write to";
    TempTree tree;
    tree.File("a", 10);
    // Every write to /dev/full fails with "No space left on device". The help and version texts
    // are tried too, since a lost text must give status 2 there as well as for a report.
    const testing::RunSettings full {false, {}, "/dev/full"};
    for (const std::vector<std::string> &arguments :
        {std::vector<std::string> {"--json", tree.Root()}, {tree.Root()}, {"--help"},
            {"--version"}}) {
        SCOPED_TRACE(arguments.front());
        const ScanRun run = RunScanner(arguments, full);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Err, "movra-scan: write error: No space left on device\n");
    }
}

TEST(ScanTest, AnUnreadableRootGivesNoReport)
{
    TempTree tree;
    tree.Chmod("", 0755);
    tree.File("locked/secret", 20);
    tree.File("unsearchable/secret", 20);
    if (!testing::NobodyCanRunTheScanner())
        GTEST_SKIP() << "the user nobody cannot run the scanner here (a private directory "
                        "above the build tree?)";
    // Without any permission the folder cannot even be listed. The other one can be listed but not
    // searched, so its names are seen while looking at the files behind them fails; both must
    // count as an unreadable root.
    tree.Chmod("locked", 0);
    // Its names can be listed, but none of them looked at.
    tree.Chmod("unsearchable", 0444);
    const bool unreadable = testing::UnreadableForNobody(tree.Path("locked"))
        && testing::ReadableForNobody(tree.Root());
    const testing::RunSettings asNobody {true, {}, {}};
    const ScanRun locked = RunScanner({"--json", tree.Path("locked")}, asNobody);
    const ScanRun unsearchable = RunScanner({tree.Path("unsearchable")}, asNobody);
    tree.Chmod("locked", 0755);
    tree.Chmod("unsearchable", 0755);
    if (!unreadable)
        GTEST_SKIP() << "no user for whom the directories are unreadable while the test's "
                        "temporary directory is readable";
    for (const auto &[run, name] :
        {std::pair {&locked, "locked"}, std::pair {&unsearchable, "unsearchable"}}) {
        // A root that cannot be read leaves nothing to report, hence status 2 and no output. An
        // unreadable folder further down gives status 1 and a report of the rest.
        EXPECT_EQ(run->ExitCode, 2) << name;
        EXPECT_EQ(run->Out, "") << name;
        EXPECT_EQ(
            run->Err, "movra-scan: cannot read '" + tree.Path(name) + "': Permission denied\n");
    }
}

// Figures past 2^63: sparse files of 2^63 - 1 and 2^62 bytes, which tmpfs allows any user.
TEST(ScanTest, HugeSparseFilesNeverGiveAWrappedFigure)
{
    TempTree tree;
    tree.Dir("mnt");
    std::string dir = tree.Path("mnt");
    bool mounted = false;
    // Makes the file by setting its length alone, so it takes no room for data. The result is
    // false when the filesystem refuses the length; the file may then exist all the same, empty.
    const auto sparse = [&](const std::string &name, int64_t size) {
        const std::string path = dir + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        const bool made = fd >= 0 && ::ftruncate(fd, size) == 0;
        if (fd >= 0)
            ::close(fd);
        return made;
    };
    // The filesystem of the temporary directory is tried first. When it refuses, the empty
    // leftover is removed and a tmpfs is mounted over the same folder, so the path stays the same
    // for all that follows.
    if (!sparse("largest", std::numeric_limits<int64_t>::max())) {
        ::unlink((dir + "/largest").c_str());
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "the temporary directory's filesystem refuses files of 2^63 - 1 bytes "
                            "and no tmpfs may be mounted here";
        mounted = true;
        if (!sparse("largest", std::numeric_limits<int64_t>::max())) {
            ::umount2(dir.c_str(), MNT_DETACH);
            GTEST_SKIP() << "no filesystem here allows files of 2^63 - 1 bytes";
        }
    }
    ASSERT_TRUE(sparse("quarter1", int64_t(1) << 62));
    ASSERT_TRUE(sparse("quarter2", int64_t(1) << 62));
    const ScanRun json = RunScanner({"--json", "--jobs", "2", dir});
    const ScanRun text = RunScanner({dir});
    const ScanRun human = RunScanner({"-h", dir});
    if (mounted)
        ::umount2(dir.c_str(), MNT_DETACH);

    ScanTotals expected;
    for (const int64_t size :
        {std::numeric_limits<int64_t>::max(), int64_t(1) << 62, int64_t(1) << 62})
        expected.AddFile(size);
    // The sum is 2^63 - 1 + 2^62 + 2^62 = 2^64 - 1, past the range of a signed 64-bit integer.
    // That is why the figures here are compared as text and not through Integer().
    ASSERT_EQ(expected.TotalBytes.ToString(), "18446744073709551615");

    EXPECT_EQ(json.ExitCode, 0) << json.Err;
    const JsonValue doc = Document(json);
    EXPECT_EQ(doc["total_bytes"].Text, expected.TotalBytes.ToString());
    const JsonValue &rows = doc["rows"];
    ASSERT_EQ(rows.Items.size(), static_cast<size_t>(RowCount));
    for (int r = 0; r < RowCount; ++r) {
        EXPECT_EQ(rows[r]["clusters"].Text, expected.ClusterTable[r].Clusters.ToString());
        EXPECT_EQ(rows[r]["allocated"].Text, expected.AllocatedBytes(r).ToString());
        EXPECT_EQ(rows[r]["slack"].Text, expected.ClusterTable[r].Slack.ToString());
        // One byte of slack in 2^64 is a tiny share, but it must not be rounded away to 0 in the
        // JSON.
        EXPECT_GT(rows[r]["slack_percent"].Real(), 0.0);
    }
    // The largest file is one byte short of 2^63 and is rounded up to it, while the other two fit
    // exactly. The allocation is therefore 2^64, one more than even an unsigned 64-bit integer can
    // hold.
    EXPECT_EQ(rows[0]["allocated"].Text, "18446744073709551616");

    EXPECT_EQ(text.ExitCode, 0);
    EXPECT_NE(text.Out.find("Total bytes   18,446,744,073,709,551,615\n"), std::string::npos)
        << text.Out;
    EXPECT_NE(text.Out.find("18,446,744,073,709,551,616"), std::string::npos) << text.Out;
    // A figure that had wrapped around would show as a negative number, so no minus sign may stand
    // before a number anywhere in the report.
    EXPECT_EQ(text.Out.find(" -"), std::string::npos) << text.Out;
    EXPECT_EQ(text.Out.find("-0.0"), std::string::npos) << text.Out;
    // The total is one byte short of 16 times 2^60, which rounds to 16.0 at one decimal.
    EXPECT_NE(human.Out.find("Total bytes   16.0E\n"), std::string::npos) << human.Out;
}

TEST(ScanTest, ABindMountOfASubdirectoryIsNotCalledTheWholeVolume)
{
    TempTree tree;
    tree.File("data/inner", 7);
    tree.Dir("mnt");
    if (::mount(tree.Path("data").c_str(), tree.Path("mnt").c_str(), nullptr, MS_BIND, nullptr)
        != 0)
        GTEST_SKIP() << "bind mounts are not allowed here";
    // The table is checked while the mount is in place, and the mount is taken away again before
    // the skip, so that no mount is left over in the temporary tree.
    if (const std::string gap = MountTableGap(tree.Path("mnt")); !gap.empty()) {
        ::umount2(tree.Path("mnt").c_str(), MNT_DETACH);
        GTEST_SKIP() << gap;
    }
    const ScanRun json = RunScanner({"--volume", "--json", tree.Path("mnt")});
    const ScanRun text = RunScanner({"--volume", tree.Path("mnt")});
    ::umount2(tree.Path("mnt").c_str(), MNT_DETACH);

    EXPECT_EQ(json.ExitCode, 0) << json.Err;
    const JsonValue doc = Document(json);
    EXPECT_EQ(doc["root"].Text, tree.Path("mnt"));
    EXPECT_FALSE(doc["whole_volume"].Boolean);
    const std::string fsRoot = doc["mount_fs_root"].Text;
    // Only the end of the path is compared, because what comes before it depends on where the
    // temporary directory lies within its filesystem.
    EXPECT_TRUE(fsRoot.ends_with("/data")) << fsRoot;
    EXPECT_EQ(doc["files"].Integer(), 1);
    EXPECT_EQ(text.Out.find("(the whole volume)"), std::string::npos) << text.Out;
    EXPECT_NE(text.Out.find("(the whole mount; it shows only " + fsRoot + " of its volume)"),
        std::string::npos)
        << text.Out;
}

TEST_F(ScannedTree, TheReportTakesTheLocaleSeparators)
{
    const auto &locales = testing::CompiledLocales();
    if (!locales.Error.empty())
        GTEST_SKIP() << locales.Error;
    const testing::ScopedLocalePath path(locales.Directory);
    const char *before = std::getenv("LC_ALL");
    // The value is copied before the variable is changed, since setenv may invalidate the pointer
    // that getenv returned. The scanner inherits the changed environment, and the old state is
    // restored before the checks.
    const std::string saved = before ? before : "";
    ::setenv("LC_ALL", "de_DE.UTF-8", 1);
    const ScanRun run = RunScanner({tree.Root()});
    if (saved.empty())
        ::unsetenv("LC_ALL");
    else
        ::setenv("LC_ALL", saved.c_str(), 1);

    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // Groups with "." and decimals with ",", never "." on both sides of a number.
    EXPECT_NE(run.Out.find("         2.048 "), std::string::npos) << run.Out;
    // A percentage must have a comma before its decimal, and the next check makes sure that none
    // has a point. Together with the grouped 2.048 they show that both separators come from the
    // same locale.
    EXPECT_TRUE(std::regex_search(run.Out, std::regex("\\d,\\d %\n"))) << run.Out;
    EXPECT_FALSE(std::regex_search(run.Out, std::regex("\\d\\.\\d %"))) << run.Out;
}

TEST(ScanTest, VolumeScanStartsAtTheMountPointOfThePath)
{
    TempTree tree;
    tree.Dir("mnt");
    if (::mount("tmpfs", tree.Path("mnt").c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "mounting is not allowed here";
    if (const std::string gap = MountTableGap(tree.Path("mnt")); !gap.empty()) {
        ::umount2(tree.Path("mnt").c_str(), MNT_DETACH);
        GTEST_SKIP() << gap;
    }
    tree.File("mnt/top", 3);
    tree.File("mnt/sub/inner", 5);
    // Lies outside the mounted volume. If the scan went above the mount point, these 1000 bytes
    // would show against the 8 bytes expected from the volume.
    tree.File("outside", 1000);
    // Three ways to ask for the whole volume from a folder within it: --volume with a path, no
    // path at all, which takes the volume of the current directory, and "." together with
    // --volume. All must start at the mount point and count both files.
    const ScanRun named = RunScanner({"--volume", "--json", tree.Path("mnt/sub")});
    const ScanRun current = RunScanner({"--json"}, {false, tree.Path("mnt/sub"), {}});
    const ScanRun dot = RunScanner({"--json", ".", "--volume"}, {false, tree.Path("mnt/sub"), {}});
    // A path alone means the tree below it, as for du.
    const ScanRun folder = RunScanner({"--json", "."}, {false, tree.Path("mnt/sub"), {}});
    // The tree below a mount point is its whole volume, and is called so.
    const ScanRun mountPoint = RunScanner({"--json", tree.Path("mnt")});
    // The trailing slash must make no difference: the path is still recognised as the mount point
    // and described as the whole volume.
    const ScanRun mountPointText = RunScanner({tree.Path("mnt") + "/"});
    ::umount2(tree.Path("mnt").c_str(), MNT_DETACH);

    EXPECT_EQ(folder.ExitCode, 0);
    const JsonValue below = Document(folder);
    EXPECT_TRUE(below["folder"].Boolean);
    EXPECT_FALSE(below["whole_volume"].Boolean);
    EXPECT_EQ(below["root"].Text, tree.Path("mnt/sub"));
    EXPECT_EQ(below["files"].Integer(), 1);

    EXPECT_NE(mountPointText.Out.find("  (the whole volume)\n"), std::string::npos)
        << mountPointText.Out;
    const JsonValue whole = Document(mountPoint);
    EXPECT_FALSE(whole["folder"].Boolean);
    EXPECT_TRUE(whole["whole_volume"].Boolean);
    EXPECT_EQ(whole["root"].Text, tree.Path("mnt"));
    EXPECT_EQ(whole["files"].Integer(), 2);
    for (const ScanRun *run : {&named, &current, &dot}) {
        EXPECT_EQ(run->ExitCode, 0);
        const JsonValue doc = Document(*run);
        // The path stays what the user named, while the root is where the walk began; the two
        // differ because the named folder lies below the mount point.
        EXPECT_EQ(doc["path"].Text, tree.Path("mnt/sub"));
        EXPECT_EQ(doc["root"].Text, tree.Path("mnt"));
        EXPECT_FALSE(doc["folder"].Boolean);
        EXPECT_TRUE(doc["whole_volume"].Boolean);
        EXPECT_EQ(doc["fs_type"].Text, "tmpfs");
        EXPECT_EQ(doc["files"].Integer(), 2);
        EXPECT_EQ(doc["total_bytes"].Integer(), 8);
        EXPECT_EQ(doc["capacity"].Integer(), 4 << 20);
    }
}

// Gives the loop device back.
void DetachLoopDevice(const std::string &device)
{
    // Records a failure without ending the test, so the caller still goes on to return its reason
    // or to check its results.
    if (std::system(("losetup -d '" + device + "'").c_str()) != 0)
        ADD_FAILURE() << "losetup -d " << device << " failed";
}

// An exFAT image of 64 MiB with the given cluster size mounted at tree's "mnt" by the FUSE
// driver, whose directory entries come without their types. Empty, or why it cannot be done
// here.
std::string MountExFatFuse(TempTree &tree, const std::string &cluster, std::string &device)
{
    // Sets up the volume in steps: the image, its loop device, then the mount. A step that fails
    // after the device was taken gives it back before returning the reason, so a caller that gets
    // a reason has nothing to undo.
    if (::geteuid() != 0)
        return "mounting an image needs root";
    if (std::system("command -v mkfs.exfat && command -v mount.exfat-fuse >/dev/null 2>&1") != 0)
        return "mkfs.exfat or mount.exfat-fuse is not installed (exfatprogs, exfat-fuse)";
    tree.Dir("mnt");
    // The image lies beside the mount point and not below it, so a scan of "mnt" does not count
    // it.
    const std::string image = tree.Path("card.img");
    const std::string make = "truncate -s 64M '" + image + "' && mkfs.exfat -c " + cluster + " '"
        + image + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        return "mkfs.exfat failed";
    // The kernel may have no exFAT of its own: the FUSE driver mounts the image's loop device.
    if (std::FILE *losetup =
            ::popen(("losetup -f --show '" + image + "' 2>/dev/null").c_str(), "r")) {
        // The command prints the name of the device it has chosen, followed by a newline that must
        // be cut off. If it prints nothing, device stays empty, and that is taken to mean that no
        // device could be had.
        char line[256] = {};
        if (std::fgets(line, sizeof line, losetup))
            device = std::string(line, std::strcspn(line, "\n"));
        ::pclose(losetup);
    }
    if (device.empty())
        return "no loop device can be set up here";
    const std::string mount =
        "mount.exfat-fuse '" + device + "' '" + tree.Path("mnt") + "' >/dev/null 2>&1";
    if (std::system(mount.c_str()) != 0) {
        DetachLoopDevice(device);
        return "the image cannot be mounted here (no FUSE?)";
    }
    // A mount that is missing from the table is undone in reverse order: first the mount, then the
    // device it uses.
    if (const std::string gap = MountTableGap(tree.Path("mnt")); !gap.empty()) {
        ::umount2(tree.Path("mnt").c_str(), 0);
        DetachLoopDevice(device);
        return gap;
    }
    return {};
}

// To be called once after a successful MountExFatFuse, when the scans are done. The mount goes
// first, because the device is in use for as long as the image is mounted.
void UnmountExFatFuse(TempTree &tree, const std::string &device)
{
    ::umount2(tree.Path("mnt").c_str(), 0);
    DetachLoopDevice(device);
}

// exFAT cards over 32 GB come with clusters of 128 KB and more, beyond the seven rows: the
// volume's own size is shown all the same, in its place and marked, in the text and the JSON.
TEST(ScanTest, AnOwnClusterSizeBeyondTheRowsIsShownAsAMarkedRow)
{
    TempTree tree;
    std::string device;
    if (const std::string skip = MountExFatFuse(tree, "128K", device); !skip.empty())
        GTEST_SKIP() << skip;
    tree.File("mnt/photo.jpg", 300000);
    const ScanRun json = RunScanner({"--json", tree.Path("mnt")});
    const ScanRun text = RunScanner({tree.Path("mnt")});
    UnmountExFatFuse(tree, device);

    EXPECT_EQ(json.ExitCode, 0) << json.Err;
    const JsonValue doc = Document(json);
    EXPECT_EQ(doc["cluster_size"].Integer(), 131072);
    const JsonValue &rows = doc["rows"];
    // The extra row comes last, at index RowCount, because 131072 is larger than the 65536 of the
    // last standard row; the rows stay in order of size.
    ASSERT_EQ(rows.Items.size(), static_cast<size_t>(RowCount) + 1);
    EXPECT_EQ(rows[RowCount - 1]["cluster_size"].Integer(), 65536);
    EXPECT_FALSE(rows[RowCount - 1]["own"].Boolean);
    EXPECT_EQ(rows[RowCount]["cluster_size"].Integer(), 131072);
    EXPECT_TRUE(rows[RowCount]["own"].Boolean);
    // 300000 bytes need three clusters of 131072, 393216 bytes in all, which leaves 93216 bytes of
    // slack.
    EXPECT_EQ(rows[RowCount]["clusters"].Integer(), 3);
    EXPECT_EQ(rows[RowCount]["slack"].Integer(), 3 * 131072 - 300000);
    EXPECT_EQ(doc["allocated_bytes_modelled"].Integer(), 3 * 131072);

    const std::string sep = LocaleSeparators().Thousands;
    const size_t mark = text.Out.find("\n* ");
    ASSERT_NE(mark, std::string::npos) << text.Out;
    // Eight characters are the grouped number, such as "131,072", and the space after it, which
    // shows that the number ends there.
    EXPECT_EQ(
        text.Out.substr(text.Out.find_first_not_of("* ", mark + 1), 8), Grouped(131072, sep) + " ")
        << text.Out;
    EXPECT_NE(text.Out.find("* the volume's own cluster size\n"), std::string::npos) << text.Out;
}

// Entries without their types are each given a stat, "." and ".." too where the filesystem
// lists them so, and those of a folder large enough to be shared out among the walkers too.
TEST(ScanTest, EntriesOfUnknownTypeAreCountedExactly)
{
    TempTree tree;
    std::string device;
    if (const std::string skip = MountExFatFuse(tree, "4K", device); !skip.empty())
        GTEST_SKIP() << skip;
    int64_t bytes = 0;
    for (int i = 0; i < 700; ++i) {
        // The sizes run from 0 to 96 over and over, so empty files are among them and a file that
        // is lost or counted twice nearly always changes the sum as well as the count.
        tree.File("mnt/large/f" + std::to_string(i), i % 97);
        bytes += i % 97;
    }
    for (int i = 0; i < 5; ++i) {
        tree.File("mnt/d" + std::to_string(i) + "/e/g", 1000 + i);
        bytes += 1000 + i;
    }
    // All runs are made while the image is mounted and kept for later. The checks then need only
    // the captured reports, and no failed check can leave the mount behind.
    std::vector<ScanRun> runs;
    for (const char *jobs : {"1", "2", "8"})
        runs.push_back(RunScanner({"--folder", "--json", "--jobs", jobs, tree.Path("mnt")}));
    UnmountExFatFuse(tree, device);

    for (const ScanRun &run : runs) {
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        const JsonValue doc = Document(run);
        // The 700 files of the large folder and the five in the nested ones. With one, two and
        // eight threads each file must be counted once, however the entries are shared out.
        EXPECT_EQ(doc["files"].Integer(), 705);
        EXPECT_EQ(doc["total_bytes"].Integer(), bytes);
        EXPECT_EQ(doc["unreadable_dirs"].Integer(), 0);
    }
}

// The share done and the time left need the number of entries the walk will meet: the volume's
// used inodes stand for it when the scan covers the whole volume, however it was asked for.
TEST(ScanTest, TheEstimateGoesWithAScanOfTheWholeVolume)
{
    TempTree tree;
    tree.Dir("mnt");
    if (::mount("tmpfs", tree.Path("mnt").c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "mounting is not allowed here";
    if (const std::string gap = MountTableGap(tree.Path("mnt")); !gap.empty()) {
        ::umount2(tree.Path("mnt").c_str(), MNT_DETACH);
        GTEST_SKIP() << gap;
    }
    tree.File("mnt/sub/inner", 5);
    // Prepares the scan within the test's own process, without walking the tree. A preparation
    // that fails gives -1, which none of the checks below accepts: the first wants at least 3 and
    // the last exactly 0.
    const auto expected = [](std::string path, bool folder) {
        ScanOptions options;
        options.Path = std::move(path);
        options.Folder = folder;
        auto prepared = PrepareScan(options, 1);
        const auto *scan = std::get_if<PreparedScan>(&prepared);
        return scan ? ExpectedInodes(scan->Result) : int64_t(-1);
    };
    const int64_t mountPoint = expected(tree.Path("mnt"), true);
    const int64_t volume = expected(tree.Path("mnt/sub"), false);
    const int64_t folder = expected(tree.Path("mnt/sub"), true);
    ::umount2(tree.Path("mnt").c_str(), MNT_DETACH);

    // The volume has at least three inodes in use: its top folder, "sub" and the file "inner". The
    // bound is a minimum because the filesystem may count others of its own.
    EXPECT_GE(mountPoint, 3);
    EXPECT_EQ(volume, mountPoint);
    // A folder below the mount point covers only a part of the volume, so the inodes of the whole
    // would mislead; 0 stands for having no estimate.
    EXPECT_EQ(folder, 0);
}

// Where the mount table has no entry for the volume (a plain chroot, whose mount point lies
// outside it), a scan of the volume starts from the top of the path's filesystem as far as it is
// seen, with that filesystem's own figures, and names the volume by that path.
TEST(ScanTest, AVolumeMissingFromTheMountTableIsScannedFromTheTopOfItsFilesystem)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a mount namespace without a mount table needs root";
    TempTree tree;
    tree.Dir("mnt");
    if (::mount("tmpfs", tree.Path("mnt").c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "mounting is not allowed here";
    tree.File("mnt/top", 3);
    tree.File("mnt/sub/inner", 5);
    testing::RunSettings settings;
    settings.WithoutMountTable = true;
    const ScanRun json = RunScanner({"--volume", "--json", tree.Path("mnt/sub")}, settings);
    const ScanRun text = RunScanner({"--volume", tree.Path("mnt/sub")}, settings);
    const ScanRun folder = RunScanner({"--json", tree.Path("mnt/sub")}, settings);
    ::umount2(tree.Path("mnt").c_str(), MNT_DETACH);
    // Status 99 tells that the surroundings for the run could not be made, not that the scan
    // failed. The mount has already been removed when the test is skipped here.
    if (json.ExitCode == 99)
        GTEST_SKIP() << "no mount namespace with a /proc of its own can be made here";

    EXPECT_EQ(json.ExitCode, 0) << json.Err;
    const JsonValue doc = Document(json);
    EXPECT_EQ(doc["root"].Text, tree.Path("mnt"));
    EXPECT_FALSE(doc["folder"].Boolean);
    // The type is null because the mount table has no entry to give it, while the capacity of 4 MB
    // is still known, both for the scan of the volume and for that of the folder.
    EXPECT_TRUE(doc["fs_type"].IsNull());
    EXPECT_EQ(doc["files"].Integer(), 2);
    EXPECT_EQ(doc["capacity"].Integer(), 4 << 20);
    EXPECT_NE(text.Out.find("Volume        " + tree.Path("mnt") + "  (not in the mount table)\n"),
        std::string::npos)
        << text.Out;
    const JsonValue below = Document(folder);
    EXPECT_EQ(below["root"].Text, tree.Path("mnt/sub"));
    EXPECT_EQ(below["files"].Integer(), 1);
    EXPECT_EQ(below["capacity"].Integer(), 4 << 20);
}

} // namespace
} // namespace movra
