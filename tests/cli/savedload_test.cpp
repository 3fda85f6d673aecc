/*
 * Runs the built scanner against small temporary trees and checks how it saves, loads, compares
 * and merges scans, and how it writes CSV. The load tests take a real save, change one piece of
 * its text and expect a refusal that names the file and the place. The save tests look at the
 * target's directory before or after a run, so that a changed mode or a forgotten temporary file
 * shows. The compare and merge tests build several saves of known trees and check which figures
 * are left out, refused or warned about. Expected numbers follow from the file sizes chosen here
 * and the 4 KiB cluster, so a change to a size carries through to the texts compared.
 */
#include "tests/cli/runscanner.h"
#include "tests/support/temptree.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace movra {
namespace {

using testing::ReadFile;
using testing::RunScanner;
using testing::RunSettings;
using testing::ScanRun;
using testing::TempTree;
using testing::WriteFile;

// The text with the first from replaced by to; a failure when from is not in it.
std::string Replaced(std::string text, const std::string &from, const std::string &to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // A miss returns the text unchanged, because replace at npos would throw and hide the failure
    // already recorded with the string that was sought.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A save of one 10-byte file at one cluster size: one row, one table, figures easy to alter.
struct SmallSave
{
    // Members are initialised in this order, and File takes its path from Saves, so Saves has to
    // stand before it. The save lies in a tree of its own, apart from the one scanned.
    TempTree Tree;
    TempTree Saves;
    std::string File = Saves.Path("good.json");
    std::string Text;

    SmallSave()
    {
        // Ten bytes fill one cluster of 4096 and leave a slack of 4086, the figure that the
        // altered texts below look for.
        Tree.File("sub/a.txt", 10);
        EXPECT_EQ(RunScanner({"--cluster-sizes", "4K", "--save", File, Tree.Root()}).ExitCode, 0);
        Text = ReadFile(File);
    }
};

// Loads a padded save under a tight limit of address space and expects the same report as from the
// plain one. A reader that built the skipped values in memory would run into the limit and fail.
TEST(SavedLoadTest, UndefinedMembersAreSkippedWithinABoundOfMemory)
{
    SmallSave save;
    // Ten million values and a string of 16 MB in members the format does not define: kept
    // whole, they take several hundred megabytes.
    std::string padding = "\"padding\": [";
    for (int i = 0; i < 5'000'000; ++i)
        padding += "0,";
    // The last 0 takes up the comma left by the loop, so the array stays valid JSON and the load
    // has nothing to object to.
    padding += "0], \"note\": \"" + std::string(16 << 20, 'x') + "\", ";
    const std::string crafted = save.Saves.Path("crafted.json");
    // The padding goes before a member the format does define, so the reader must get through it
    // and carry on correctly.
    WriteFile(crafted, Replaced(save.Text, "\"time\"", padding + "\"time\""));

    RunSettings bounded;
    // 160 MiB leaves room for the scanner itself and for a text of some 26 MB, but not for its
    // values kept one by one.
    bounded.AddressSpaceLimit = int64_t(160) << 20;
    const ScanRun clean = RunScanner({"--top", "5", "--load", save.File});
    ASSERT_EQ(clean.ExitCode, 0) << clean.Err;
    const ScanRun run = RunScanner({"--top", "5", "--load", crafted}, bounded);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // The report names the file it was loaded from, so that name is put back before the two are
    // compared.
    EXPECT_EQ(Replaced(run.Out, crafted, save.File), clean.Out);

    // A stream with no end, and a file past the limit, stop at once.
    const ScanRun zeros = RunScanner({"--load", "/dev/zero"}, bounded);
    // The first byte is already no JSON value, so the refusal comes at column 1 without reading
    // on.
    EXPECT_EQ(zeros.ExitCode, 2);
    EXPECT_NE(zeros.Err.find("'/dev/zero' is damaged: line 1, column 1: a value was expected"),
        std::string::npos)
        << zeros.Err;
    const std::string huge = save.Saves.Path("huge.json");
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // A true beginning of a save, so that the file is refused for its size and not for its
        // first bytes.
        const std::string start = save.Text.substr(0, 100);
        ASSERT_EQ(::write(fd, start.data(), start.size()), static_cast<ssize_t>(start.size()));
        // Extends the file to 1073741825 bytes, one past the limit in the message, as a hole that
        // takes no disk space.
        ASSERT_EQ(::ftruncate(fd, (int64_t(1) << 30) + 1), 0);
        ::close(fd);
    }
    const ScanRun large = RunScanner({"--load", huge}, bounded);
    EXPECT_EQ(large.ExitCode, 2);
    EXPECT_NE(large.Err.find("is too large to be a saved scan (more than 1073741824 bytes)"),
        std::string::npos)
        << large.Err;
}

// Each case spoils one thing in a good save, and the message must name that thing. Both ways of
// reading a save, --load and --merge, have to refuse it.
TEST(SavedLoadTest, FiguresNoScanCanHaveAreRefusedWithTheirPlace)
{
    SmallSave save;
    const std::string &text = save.Text;
    // This row and the folder below repeat what the save contains, down to the spaces and the
    // order of members; Replaced reports a failure if they drift from the format written.
    const std::string row =
        "{\"cluster_size\": 4096, \"clusters\": 1, \"slack\": 4086, \"own\": true}";
    const std::string folder = "{\"path\": \"" + save.Tree.Path("sub")
        + "\", \"files\": 1, \"bytes\": 10, \"slack\": 4086}";
    // Seventy arrays inside one another, closed properly, so that the depth is the one thing wrong
    // with them.
    const std::string deep = std::string(70, '[') + std::string(70, ']');
    struct Case
    {
        const char *Name;
        std::string Text;
        std::string Message;
    };
    // The altered figures sit close to the right ones where they can: a slack of 4087 against 1 *
    // 4096 - 10 = 4086, or 11 bytes of a type against 10 in the scan. The repeated row differs in
    // its "own" member, so it is refused for its cluster size, not for being identical. The NUL is
    // tried both as JSON's own escape and as a backslash sequence within the string, which turns
    // into a NUL only when the path is decoded.
    const std::vector<Case> cases {
        {"a member twice",
            Replaced(text, "\"partial\": false,", "\"partial\": false, \"partial\": true,"),
            "'partial' appears twice"},
        {"raw bytes not UTF-8", Replaced(text, "\"host\": \"", "\"host\": \"\xff"),
            "'host' holds invalid UTF-8 in a string"},
        {"an overlong UTF-8 sequence", Replaced(text, "\"host\": \"", "\"host\": \"\xc0\xaf"),
            "'host' holds invalid UTF-8 in a string"},
        {"NUL in a path", Replaced(text, "\"path\": \"/", "\"path\": \"\\u0000/"),
            "'path' holds a NUL byte"},
        {"an escaped NUL in a path", Replaced(text, "\"root\": \"/", "\"root\": \"\\\\x00/"),
            "'root' holds a NUL byte"},
        {"slack that is not clusters times size less bytes",
            Replaced(text, "\"slack\": 4086, \"own\"", "\"slack\": 4087, \"own\""),
            "'rows[0].slack' is not clusters times cluster size less total_bytes (4086)"},
        {"a row twice", Replaced(text, row, row + ", " + Replaced(row, "true", "false")),
            "'rows[1].slack' belongs to a row whose cluster size is not above the row before"},
        {"types that do not add up",
            Replaced(text, "\"type\": \"txt\", \"files\": 1, \"bytes\": 10",
                "\"type\": \"txt\", \"files\": 1, \"bytes\": 11"),
            "'tables[0].by_type' does not add up with by_type_rest to the scan's figures (1 files "
            "of 11 bytes"},
        {"slack in a band without files",
            Replaced(text, "\"slack\": 4086}, {\"files\": 0, \"bytes\": 0, \"slack\": 0}",
                "\"slack\": 4086}, {\"files\": 0, \"bytes\": 0, \"slack\": 99999999999999}"),
            "'tables[0].by_size[5]' holds figures no files of its sizes have"},
        {"a folder twice",
            Replaced(
                text, "\"top_folders\": [" + folder, "\"top_folders\": [" + folder + ", " + folder),
            "'tables[0].top_folders' names the folder '" + save.Tree.Path("sub") + "' twice"},
        {"more folders than the depth", Replaced(text, "\"depth\": 1000", "\"depth\": 0"),
            "'tables[0].top_folders' holds more folders than the table's depth"},
        {"a count past what a scan counts",
            Replaced(text, "\"files\": 1, \"total_bytes\"",
                "\"files\": 9223372036854775807, \"total_bytes\""),
            "'files' is above 281474976710656"},
        {"a host longer than a host name",
            Replaced(text, "\"host\": \"", "\"host\": \"" + std::string(300, 'h')),
            "'host' is longer than 255 bytes"},
        {"a number of 70 digits",
            Replaced(text, "\"jobs\": ", "\"jobs\": 1" + std::string(70, '0') + ", \"x\": "),
            "a number longer than 64 characters"},
        {"values nested too deep", Replaced(text, "\"time\"", "\"x\": " + deep + ", \"time\""),
            "values nested too deep"},
        {"text after the document", text + "{}", "text after the end of the document"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.Name);
        const std::string file = save.Saves.Path("damaged.json");
        WriteFile(file, test.Text);
        // In the merge the good save comes first, so the message must pick out the second file as
        // the damaged one.
        for (const std::vector<std::string> &arguments :
            {std::vector<std::string> {"--load", file, "--by-size"},
                {"--merge", save.File, file}}) {
            const ScanRun run = RunScanner(arguments);
            EXPECT_EQ(run.ExitCode, 2);
            // rfind from position 0 matches at the start alone, which makes this a test of how the
            // message begins.
            EXPECT_EQ(run.Err.rfind("movra-scan: '" + file + "' is damaged: line ", 0), 0u)
                << run.Err;
            EXPECT_NE(run.Err.find(test.Message), std::string::npos) << run.Err;
            // Nothing may reach standard output before the save has been checked to its end.
            EXPECT_EQ(run.Out, "");
        }
    }
}

TEST(SavedLoadTest, PlacesCountLinesAndBytes)
{
    SmallSave save;
    // The tables start on line 2; the fault is the first byte of the changed value.
    const std::string changed = Replaced(save.Text, "\"at\": 4096", "\"at\": \"4096\"");
    const std::string file = save.Saves.Path("place.json");
    WriteFile(file, changed);
    const size_t line2 = changed.find('\n') + 1;
    // Columns count from 1: a value at the very start of the line, at index line2, would have
    // column 1.
    const size_t column = changed.find("\"4096\"") - line2 + 1;
    const ScanRun run = RunScanner({"--load", file});
    // The whole error output is compared, so a second message would fail the test as well.
    EXPECT_EQ(run.Err,
        "movra-scan: '" + file + "' is damaged: line 2, column " + std::to_string(column)
            + ": 'tables[0].at' is not a number\n");
}

TEST(SavedLoadTest, AMergeWhoseSumsPassTheBoundsIsRefused)
{
    // The altered save claims 140737488355329 files, which is 2^47 + 1. Its tables are emptied
    // because their figures for one file would no longer add up, and the save would be refused as
    // damaged instead.
    SmallSave save;
    // Figures at the bound, each consistent in itself: no tables, a row of their bytes.
    std::string big = Replaced(Replaced(save.Text, "\"files\": 1, \"total_bytes\"",
                                   "\"files\": 140737488355329, \"total_bytes\""),
        save.Text.substr(save.Text.find("\"tables\": [")), "\"tables\": []}\n");
    // Scans of their own, by their identities.
    big.replace(big.find("\"id\": \"") + 7, 32, std::string(32, 'a'));
    const std::string file = save.Saves.Path("big.json");
    WriteFile(file, big);
    const ScanRun once = RunScanner({"--json", "--merge", file, save.File});
    EXPECT_EQ(once.ExitCode, 0) << once.Err;
    // 140737488355329 and the one file of the plain save make 140737488355330, still below the
    // bound of 2^48.
    EXPECT_NE(once.Out.find("\"files\": 140737488355330,"), std::string::npos) << once.Out;
    const std::string other = save.Saves.Path("other.json");
    std::string another = big;
    // Another identity, or the merge would be refused as the same scan twice. Two such saves count
    // 281474976710658 files, two above 281474976710656, though either passes alone.
    another.replace(another.find("\"id\": \"") + 7, 32, std::string(32, 'b'));
    WriteFile(other, another);
    const ScanRun twice = RunScanner({"--merge", file, other});
    EXPECT_EQ(twice.ExitCode, 2);
    EXPECT_NE(twice.Err.find("the saved scans together count more files than movra-scan can"),
        std::string::npos)
        << twice.Err;
}

// Sorted, since readdir gives names in no fixed order. Names with a leading dot are included,
// which is what lets the callers notice the scanner's temporary files. A directory that cannot be
// opened gives an empty list.
std::vector<std::string> NamesIn(const std::string &directory)
{
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(directory.c_str())) {
        while (const dirent *entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Offers the scanner targets that a replacement would destroy or split, and expects a refusal with
// the reason, an empty report and an untouched directory.
TEST(SaveTargetTest, OnlyANewNameOrARegularFileOfOneLinkIsReplaced)
{
    TempTree tree;
    tree.File("a.txt", 10);
    TempTree saves;
    saves.File("twin", 5);
    saves.HardLink("twin", "linked");
    // With no reader at the other end, opening a FIFO for writing blocks, so the scanner has to
    // recognise it before it opens it that way.
    saves.Fifo("fifo");
    saves.Dir("folder");
    saves.Symlink("missing", "dangling");
    struct Case
    {
        const char *Name;
        std::string Message;
    };
    std::vector<Case> cases {
        {"fifo", "it is not a regular file"},
        {"linked", "it has 2 hard links, which a save would split"},
        {"folder", "it is a directory"},
        {"dangling", "it is a symbolic link to a file that does not exist"},
    };
    // Making a device node takes privileges that even root can lack in a container, so the case
    // joins the list only where the call succeeds.
    if (::geteuid() == 0 && ::mknod(saves.Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        cases.push_back({"null", "it is not a regular file"});
    // Taken after the device node has been made, so that the comparison below covers it too.
    const std::vector<std::string> before = NamesIn(saves.Root());
    for (const Case &test : cases) {
        SCOPED_TRACE(test.Name);
        const ScanRun run = RunScanner({"--save", saves.Path(test.Name), tree.Root()});
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_NE(run.Err.find("cannot save to '" + saves.Path(test.Name) + "': " + test.Message),
            std::string::npos)
            << run.Err;
        EXPECT_EQ(run.Out, "");
    }
    // Each left as it was, and no temporary file beside them.
    EXPECT_EQ(NamesIn(saves.Root()), before);
    struct stat info = {};
    ASSERT_EQ(::stat(saves.Path("fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(::stat(saves.Path("twin").c_str(), &info), 0);
    // Two links and five bytes together show that the file was neither replaced by a new one nor
    // written into.
    EXPECT_EQ(info.st_nlink, 2u);
    EXPECT_EQ(ReadFile(saves.Path("twin")).size(), 5u);
}

// Saves through a symbolic link onto an existing file. The link must stay a link, and the file
// behind it must get new content while its mode and owner stay.
TEST(SaveTargetTest, AReplacedFileKeepsItsModeOwnerAndLink)
{
    TempTree tree;
    tree.File("a.txt", 10);
    TempTree saves;
    saves.File("private.json", 3);
    saves.Chmod("private.json", 0600);
    const bool root = ::geteuid() == 0;
    if (root) {
        // Giving a file away needs root. The owner chosen is not root, so a new file that simply
        // kept its maker's ids would fail the checks below.
        ASSERT_EQ(::chown(saves.Path("private.json").c_str(), 65534, 65534), 0);
    }
    saves.Symlink("private.json", "link.json");

    const ScanRun run = RunScanner({"--save", saves.Path("link.json"), tree.Root()});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    struct stat info = {};
    // lstat looks at the link itself; a save that replaced the link instead of the file behind it
    // would show a regular file here.
    ASSERT_EQ(::lstat(saves.Path("link.json").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::stat(saves.Path("private.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
    }
    // The file held three bytes before, so a successful load shows that the new save did arrive in
    // it.
    EXPECT_EQ(RunScanner({"--load", saves.Path("private.json")}).ExitCode, 0);
    EXPECT_EQ(NamesIn(saves.Root()), (std::vector<std::string> {"link.json", "private.json"}));
}

// Saves into the tree being scanned, once under a plain name and once under one of 255 bytes, the
// longest that common Linux file systems take. A temporary name formed by adding to that one would
// be too long to create.
TEST(SaveTargetTest, ANameOf255BytesAndASaveInsideTheScannedTree)
{
    TempTree tree;
    tree.File("a.txt", 10);
    tree.File("b.txt", 20);
    const std::string longName = tree.Path(std::string(255, 'n'));
    for (const std::string &file : {tree.Path("scan.json"), longName}) {
        // Tells the two rounds apart by length, 255 bytes for the long name, without printing the
        // name itself.
        SCOPED_TRACE(file.size());
        const ScanRun run = RunScanner({"--json", "--save", file, tree.Root()});
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        // The two files only: the temporary file of the save is not among those counted.
        EXPECT_NE(run.Out.find("\"files\": 2,"), std::string::npos) << run.Out;
        const ScanRun loaded = RunScanner({"--json", "--load", file});
        EXPECT_EQ(loaded.ExitCode, 0) << loaded.Err;
        EXPECT_NE(loaded.Out.find("\"files\": 2,"), std::string::npos);
        // The save must go before the next round, or that scan would find three files instead of
        // two.
        ASSERT_EQ(::unlink(file.c_str()), 0);
    }
}

// Learns the form of a temporary name from a traced save, plants one for a dead process and one
// for a living one, and saves again.
TEST(SaveTargetTest, TheNextSaveRemovesTheTemporaryFileOfAKilledOne)
{
    // Being installed is not enough for strace, as tracing can be forbidden; running it on true
    // tests both at once.
    if (std::system("strace -f -qq -e trace=none true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace here";
    TempTree tree;
    tree.File("a.txt", 10);
    TempTree saves;
    const std::string file = saves.Path("scan.json");
    const std::string log = saves.Path("trace");
    const std::string command = "strace -f -qq -e trace=openat -o '" + log + "' "
        + MOVRA_SCAN_BINARY + " --save '" + file + "' '" + tree.Root() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The temporary file's name, from the call that made it.
    const std::string trace = ReadFile(log);
    // O_EXCL marks the call that insists on creating a new file. The search then goes back to the
    // start of that call, whose text before the path is 18 characters long.
    const size_t made = trace.find("O_EXCL");
    ASSERT_NE(made, std::string::npos) << trace;
    const size_t open = trace.rfind("openat(AT_FDCWD, \"", made) + 18;
    const std::string temporary = trace.substr(open, trace.find('"', open) - open);
    ASSERT_EQ(temporary.rfind(saves.Path(".scan.json."), 0), 0u) << temporary;
    ::unlink(log.c_str());

    // One of a process that is gone, one of a process that runs (this one): only the first is
    // stale.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // The name ends in a process id, so cutting the trailing digits gives a stem to which another
    // id can be added.
    const std::string stem = temporary.substr(0, temporary.find_last_not_of("0123456789") + 1);
    const std::string stale = stem + std::to_string(gone);
    const std::string live = stem + std::to_string(::getpid());
    WriteFile(stale, std::string(1000, 'x'));
    WriteFile(live, "x");
    ASSERT_EQ(RunScanner({"--save", file, tree.Root()}).ExitCode, 0);
    EXPECT_EQ(::access(stale.c_str(), F_OK), -1);
    // A file whose process still runs may be a save in progress, so it has to survive.
    EXPECT_EQ(::access(live.c_str(), F_OK), 0);
    ::unlink(live.c_str());
    // The trace and the living process's file were removed by hand, so whatever else is listed was
    // left behind by a save.
    EXPECT_EQ(NamesIn(saves.Root()), std::vector<std::string> {"scan.json"});
}

// Compares a save cut to two folders with a full scan. What the cut save does not list must be
// reported as left out, not as having grown from nothing.
TEST(CompareCutTest, WhatOneSideCutIsLeftOutAndSaid)
{
    TempTree tree;
    for (int i = 1; i <= 6; ++i) {
        const std::string n = std::to_string(i);
        // At 4 KiB these sizes leave slacks of 3096, 2096, 1096, 96, 3192 and 2192 bytes, so --top
        // 2 keeps d5 and d1. Each folder has a type of its own, which cuts the types in the same
        // way.
        tree.File(std::string("d").append(n).append("/f.t").append(n), i * 1000);
    }
    TempTree saves;
    const std::string top2 = saves.Path("top2.json");
    ASSERT_EQ(RunScanner({"--top", "2", "--save", top2, tree.Root()}).ExitCode, 0);

    const ScanRun same = RunScanner({"--json", "--compare", top2, tree.Root()});
    ASSERT_EQ(same.ExitCode, 0) << same.Err;
    // Nothing changed between the scans, so the four folders and four types missing from the save
    // appear as counts and the lists of changes stay empty.
    EXPECT_NE(same.Out.find("\"left_out\": {\"folders\": 4, \"types\": 4, \"old_folders_cut\": "
                            "true, \"new_folders_cut\": false, \"old_types_cut\": true, "
                            "\"new_types_cut\": false}, \"folders_grew\": [], \"folders_shrank\": "
                            "[], \"types_grew\": [], \"types_shrank\": []"),
        std::string::npos)
        << same.Out;
    const ScanRun text = RunScanner({"--compare", top2, tree.Root()});
    EXPECT_NE(text.Out.find("NOTE: 4 folders listed by one scan only were left out: the earlier "
                            "scan's table lists only the top folders (--top)"),
        std::string::npos)
        << text.Out;

    // A folder both list still shows its change (d1 and d5 lose most at 4 KiB); one that only
    // the full side lists does not.
    tree.File("d1/more.t1", 100);
    // The same addition as in d1, 4096 - 100 = 3996 bytes of slack more, so the two folders differ
    // just in whether the earlier save lists them.
    tree.File("d4/more.t4", 100);
    const ScanRun grown = RunScanner({"--json", "--compare", top2, tree.Root()});
    EXPECT_NE(grown.Out.find("\"folders_grew\": [{\"path\": \"" + tree.Path("d1") + "\""),
        std::string::npos)
        << grown.Out;
    EXPECT_EQ(grown.Out.find("\"path\": \"" + tree.Path("d4") + "\""), std::string::npos);
}

// The first line of the report that begins with label.
std::string LineOf(const std::string &report, const std::string &label)
{
    // The newline in front ties the label to the start of a line, so the same word inside another
    // line does not match. An absent label gives an empty string.
    const size_t at = report.find("\n" + label);
    return at == std::string::npos ? "" : report.substr(at + 1, report.find('\n', at + 1) - at - 1);
}

std::string Host()
{
    // gethostname may leave a name it had to cut without a terminator; the zeroed array and the
    // byte held back supply one.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return host;
}

// Covers a scan met again as the same file, as a copy, inside a merge, and in saves without an
// identity. It also checks that different scans still merge.
TEST(MergeIdentityTest, AScanMergedTwiceIsRefused)
{
    TempTree tree;
    tree.File("a/x.txt", 10);
    tree.File("b/y.txt", 20);
    TempTree saves;
    const std::string a = saves.Path("a.json");
    const std::string b = saves.Path("b.json");
    const std::string copy = saves.Path("copy.json");
    const std::string merged = saves.Path("merged.json");
    ASSERT_EQ(RunScanner({"--save", a, tree.Path("a")}).ExitCode, 0);
    ASSERT_EQ(RunScanner({"--save", b, tree.Path("b")}).ExitCode, 0);
    WriteFile(copy, ReadFile(a));
    ASSERT_EQ(RunScanner({"--merge", "--save", merged, a, b}).ExitCode, 0);
    // Saves from before saves had an identity: told apart by what they hold.
    const auto withoutId = [&](const std::string &file, const std::string &name) {
        std::string text = ReadFile(file);
        const size_t at = text.find("\"id\": \"");
        EXPECT_NE(at, std::string::npos);
        // Removes the member together with the comma and space after it, so the text stays valid
        // JSON.
        text.erase(at, text.find(", ", at) + 2 - at);
        WriteFile(saves.Path(name), text);
        return saves.Path(name);
    };
    const std::string oldA = withoutId(a, "old-a.json");
    // Made from the same save as oldA, so the two agree in content and must be recognised by it.
    // oldB shows that a missing identity alone is no reason to refuse.
    const std::string oldCopy = withoutId(a, "old-copy.json");
    const std::string oldB = withoutId(b, "old-b.json");

    struct Case
    {
        const char *Name;
        std::vector<std::string> Files;
        bool Refused;
    };
    const std::vector<Case> cases {
        {"one file twice", {a, b, a}, true},
        {"a file and its copy", {a, copy}, true},
        {"a merge and a scan it holds", {merged, b}, true},
        {"old saves, one twice", {oldA, oldCopy}, true},
        {"old saves of two scans", {oldA, oldB}, false},
        {"a merge and another scan", {merged, saves.Path("other.json")}, false},
    };
    // The last case names other.json, which is written here, before the loop uses it. Folder c
    // lies beside a and b, so this scan shares no files with the merge.
    tree.File("c/z.txt", 5);
    ASSERT_EQ(RunScanner({"--save", saves.Path("other.json"), tree.Path("c")}).ExitCode, 0);
    for (const Case &test : cases) {
        SCOPED_TRACE(test.Name);
        std::vector<std::string> arguments {"--merge"};
        arguments.insert(arguments.end(), test.Files.begin(), test.Files.end());
        const ScanRun run = RunScanner(arguments);
        EXPECT_EQ(run.ExitCode, test.Refused ? 2 : 0) << run.Err;
        // The message must appear in the refused cases and be absent from the others, so a refusal
        // for some other reason does not pass.
        EXPECT_EQ(run.Err.find("hold the same scan") != std::string::npos, test.Refused) << run.Err;
    }
}

// A tree inside another is another scan, not the same one, so the merge succeeds with a warning.
// Both lie on one volume, whose capacity must not be added up twice.
TEST(MergeIdentityTest, NestedTreesAreWarnedOfAndAVolumeHoldsItsCapacityOnce)
{
    TempTree tree;
    tree.File("top/x.txt", 10);
    tree.File("top/inner/y.txt", 20);
    TempTree saves;
    const std::string outer = saves.Path("outer.json");
    const std::string inner = saves.Path("inner.json");
    ASSERT_EQ(RunScanner({"--save", outer, tree.Path("top")}).ExitCode, 0);
    ASSERT_EQ(RunScanner({"--save", inner, tree.Path("top/inner")}).ExitCode, 0);
    const ScanRun one = RunScanner({"--load", outer});
    const ScanRun run = RunScanner({"--top", "5", "--merge", outer, inner});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    // Comparing the whole error output also shows that the warning is given once for the pair.
    EXPECT_EQ(run.Err,
        "movra-scan: warning: '" + inner + "' scanned '" + tree.Path("top/inner")
            + "', which lies inside '" + tree.Path("top") + "' that '" + outer
            + "' scanned on the same volume of " + Host() + ": its files are counted twice\n");
    const std::string capacity = LineOf(one.Out, "Capacity");
    // The line is compared only where the single report has one, so a volume without a known
    // capacity does not fail the test.
    if (!capacity.empty()) {
        EXPECT_EQ(LineOf(run.Out, "Capacity"), capacity);
    }
    // The folder both hold is listed once, with the files of both.
    const size_t first =
        run.Out.find(":" + tree.Path("top/inner") + "\n", run.Out.find("Folders whose own files"));
    ASSERT_NE(first, std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find(":" + tree.Path("top/inner") + "\n", first + 1), std::string::npos);
}

TEST(CsvNameTest, ANameThatASpreadsheetWouldRunIsWrittenAsText)
{
    TempTree scratch;
    const std::string list = scratch.Path("list");
    struct Case
    {
        std::string Folder;
        std::string Field;
    };
    // A name that starts with =, +, -, @ or a tab gets an apostrophe in front; an equals sign
    // further in changes nothing. The first case adds CSV quoting, which wraps the field and
    // doubles the quotes inside it.
    const std::vector<Case> cases {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"a=b", "a=b"},
        {"/plain", "/plain"},
    };
    std::string records;
    for (size_t i = 0; i < cases.size(); ++i)
        records += std::to_string(10 + i) + " " + cases[i].Folder + "/f.txt\n";
    WriteFile(list, records);
    // The list holds seven folders, so --top 20 cuts none of them.
    const ScanRun run =
        RunScanner({"--csv", "folders", "--top", "20", "--at", "4K", "--from-list", list});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Folder);
        // The line end in front makes sure that the field starts its row, so an apostrophe or
        // quote too many before it would be noticed.
        EXPECT_NE(run.Out.find("\r\n" + cases[i].Field + ",1," + std::to_string(10 + i) + ","),
            std::string::npos)
            << run.Out;
    }
}

} // namespace
} // namespace movra
