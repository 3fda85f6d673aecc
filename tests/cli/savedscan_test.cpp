/*
 * Runs the scanner with real command lines on small temporary trees and checks its exit code,
 * stdout and stderr, for lists written by find, for saved scans and for CSV tables. Many figures
 * are not written down but reached by two routes, such as a walk and a list or a fresh and a
 * loaded scan. The JSON of both routes is then compared through Canonical, with the members that
 * must differ named in a set to leave out. Lists and saved scans go to a second TempTree, since a
 * file written into the scanned tree would change the figures of the next run.
 */
#include "tests/cli/json.h"
#include "tests/cli/runscanner.h"
#include "tests/support/temptree.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace movra {
namespace {

using testing::Canonical;
using testing::JsonValue;
using testing::ParseJson;
using testing::ReadFile;
using testing::RunScanner;
using testing::ScanRun;
using testing::TempTree;
using testing::WriteFile;

// A parse failure is recorded together with stdout and stderr, and the caller gets an empty
// JsonValue. The test therefore goes on, and its later checks may fail as a consequence of the
// first. ASSERT_TRUE cannot be used here, because it returns without a value.
JsonValue Document(const ScanRun &run)
{
    std::string error;
    const auto json = ParseJson(run.Out, &error);
    EXPECT_TRUE(json.has_value()) << error << "\n" << run.Out << run.Err;
    return json.value_or(JsonValue {});
}

// The list find writes of the tree, in find's own printf format, of every entry or with test
// (such as "-type f") of those that pass it.
std::string FindList(
    const std::string &root, const std::string &format, const std::string &test = "")
{
    // The list is written outside root, so that find does not meet its own output file while it
    // walks.
    TempTree scratch;
    const std::string list = scratch.Path("list");
    // The shell sees root and format in single quotes, so neither may hold a single quote itself.
    // The quotes also keep backslashes, so find receives \0 as two characters and writes the NUL
    // byte itself. The test stays unquoted because "-type f" has to split into two arguments.
    const std::string command =
        "find '" + root + "' " + test + " -printf '" + format + "' > '" + list + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return ReadFile(list);
}

// Names come in the order readdir gives them, unsorted, and a directory that cannot be opened
// gives an empty vector. Only "." and ".." are dropped, so a hidden temporary file left behind by
// a save would still show up.
std::vector<std::string> FilesIn(const std::string &directory)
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
    return names;
}

// Asks for all the optional tables at once. The limit of 50 is above the number of folders in the
// trees here, so no folder is cut from the table and a difference in any of them is seen.
const std::vector<std::string> Tables {"--top", "50", "--subtrees", "--by-type", "--by-size"};

// The first vector is taken by value, so Tables can be passed again and again without being
// changed. The added options follow the first arguments, often after the PATH, so these tests also
// rely on options being accepted there.
std::vector<std::string> With(
    std::vector<std::string> arguments, const std::vector<std::string> &more)
{
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// A tree with the names a list must carry whole: spaces, newlines, a backslash, a byte that is
// not UTF-8, a leading dash, and a file of three links.
void HostileTree(TempTree &tree)
{
    // The sizes cover edge cases as well: an empty file, files of a few bytes, and 4097 bytes,
    // which is one byte more than a 4 KB cluster and so takes two.
    tree.File("plain.txt", 70000);
    tree.File("with space/a b.JPG", 5000);
    tree.File("new\nline/file\nname.txt", 3);
    // The hex escape ends at the dot. A hex digit directly after \xff would be read as part of the
    // escape and change the name.
    tree.File("back\\slash/x\xff.bin", 4097);
    tree.File("-dash/-f", 1);
    tree.File("deep/er/and/deeper/empty", 0);
    tree.File("deep/er/big.iso", 1 << 20);
    // With the next line this gives one inode three names in three folders. Counted once, the file
    // leaves two extra links, the number the list test expects.
    tree.HardLink("plain.txt", "deep/linked.txt");
    tree.HardLink("plain.txt", "with space/linked again");
    tree.Symlink("plain.txt", "symlink");
    tree.Fifo("fifo");
}

TEST(FromListTest, AListFromFindGivesTheFiguresOfTheWalk)
{
    TempTree tree;
    HostileTree(tree);
    TempTree lists;
    // Every entry, with its type so that directories, links and the FIFO are left out as the
    // walk leaves them out, and with device, inode and link count so that links count once.
    WriteFile(lists.Path("all"), FindList(tree.Root(), "%s %D %i %n %y %p\\0"));
    // Here find itself drops everything but regular files, so the records need no type column.
    // Device and inode stay, since without them the three names could not be recognised as one
    // file.
    WriteFile(lists.Path("files"), FindList(tree.Root(), "%s %D %i %p\\0", "-type f"));

    const ScanRun walk = RunScanner(With({"--json", "--jobs", "1", tree.Root()}, Tables));
    ASSERT_EQ(walk.ExitCode, 0) << walk.Err;
    const JsonValue expected = Document(walk);
    // These members describe the source, such as the path, the threads and the volume, or depend
    // on it. A list of sizes and names knows nothing of the volume, so they are left out on both
    // sides and the counted figures remain.
    const std::set<std::string> sameSource {"path", "root", "jobs", "walkers", "list", "folder",
        "whole_volume", "mount_fs_root", "fs_type", "device", "cluster_size", "capacity", "own",
        "allocated_bytes_measured", "allocated_bytes_modelled", "at", "disk"};
    struct Case
    {
        std::string List;
        std::string Format;
        std::string Jobs;
    };
    // All three runs use --null, but only the last format ends in \0, so the separator may be
    // written in the format or left to the option. The scanner gets a backslash and a zero here,
    // not a NUL byte.
    for (const Case &run : {Case {"all", "%s %D %i %n %y %p", "1"},
             Case {"all", "%s %D %i %n %y %p", "4"}, Case {"files", "%s %D %i %p\\0", "1"}}) {
        SCOPED_TRACE(run.Format + " on " + run.Jobs + " threads");
        // The walk's own "at" is handed to --at, so the tables of both runs are worked out for the
        // same cluster size and can be compared.
        const ScanRun list = RunScanner(
            With({"--json", "--null", "--from-list", lists.Path(run.List), "--list-format",
                     run.Format, "--jobs", run.Jobs, "--at", expected["at"].Text},
                Tables));
        ASSERT_EQ(list.ExitCode, 0) << list.Err;
        const JsonValue doc = Document(list);
        EXPECT_TRUE(doc["list"]["links_told_apart"].Boolean);
        // Three names of one file, less the one that is counted.
        EXPECT_EQ(doc["list"]["extra_links"].Integer(), 2);
        if (run.Jobs == "1") {
            EXPECT_EQ(Canonical(doc, sameSource), Canonical(expected, sameSource));
        } else {
            // In parallel, which folder counts the linked file depends on which thread met a
            // name first, as in a parallel walk; everything else stays.
            for (const char *member : {"files", "total_bytes", "rows", "by_type", "by_size"})
                EXPECT_EQ(
                    Canonical(doc[member], sameSource), Canonical(expected[member], sameSource))
                    << member;
        }
    }
}

// The list has only a size and a name, which is the layout read when no --list-format is given.
// Both names belong to one inode, but nothing in the list shows it, so the report counts two files
// and has to say that it could not tell.
TEST(FromListTest, WithoutInodesEveryNameCountsAndTheReportSaysSo)
{
    TempTree tree;
    tree.File("a", 100);
    tree.HardLink("a", "b");
    TempTree lists;
    WriteFile(lists.Path("list"), FindList(tree.Root(), "%s %p\\n", "-type f"));
    const ScanRun text = RunScanner({"--from-list", lists.Path("list")});
    EXPECT_EQ(text.ExitCode, 0) << text.Err;
    EXPECT_NE(text.Out.find("hard links could not be told apart"), std::string::npos) << text.Out;
    const ScanRun json =
        RunScanner({"--from-list", lists.Path("list"), "--json", "--jobs", "1024"});
    const JsonValue doc = Document(json);
    // Reading threads beyond the processors would only hold more blocks in memory.
    EXPECT_EQ(doc["jobs"].Integer(), 1024);
    // "jobs" repeats the number asked for, while "walkers" is the number of threads used, which is
    // capped.
    EXPECT_LE(doc["walkers"].Integer(), static_cast<int64_t>(std::thread::hardware_concurrency()));
    EXPECT_EQ(doc["files"].Integer(), 2);
    EXPECT_FALSE(doc["list"]["links_told_apart"].Boolean);
    // A list without %b gives no measured allocation.
    EXPECT_TRUE(doc["allocated_bytes_measured"].IsNull());
}

TEST(FromListTest, BadRecordsAreCountedNamedByLineAndExitWithOne)
{
    TempTree lists;
    // Lines 2, 3, 5, 6 and 8 are bad; the last one is cut short; only the first five are named.
    WriteFile(lists.Path("list"),
        "10 /t/a\n"
        "abc /t/b\n"
        " /t/c\n"
        "20 /t/d e\n"
        "30\n"
        "-5 /t/f\n"
        "40 /t/g\n"
        "50 /t/h");
    // Three threads share the list, yet the messages must come in the order of the lines with the
    // right numbers, because the whole of stderr is compared below.
    const ScanRun run = RunScanner({"--from-list", lists.Path("list"), "--json", "--jobs", "3"});
    // Bad records do not stop the run: the exit code is 1, and the report for the good records is
    // still written to stdout.
    EXPECT_EQ(run.ExitCode, 1);
    const std::string name = lists.Path("list");
    EXPECT_EQ(run.Err,
        "movra-scan: " + name
            + ": line 2: the size is not a whole number of bytes\n"
              "movra-scan: "
            + name
            + ": line 3: no size\n"
              "movra-scan: "
            + name
            + ": line 5: a column does not match the list format\n"
              "movra-scan: "
            + name
            + ": line 6: the size is not a whole number of bytes\n"
              "movra-scan: "
            + name
            + ": line 8: the last record is cut short (no separator at its end)\n"
              "movra-scan: 5 records of the list were bad and not counted\n");
    const JsonValue doc = Document(run);
    EXPECT_EQ(doc["files"].Integer(), 3);
    EXPECT_EQ(doc["total_bytes"].Integer(), 70);
    EXPECT_EQ(doc["list"]["records"].Integer(), 8);
    EXPECT_EQ(doc["list"]["bad_records"].Integer(), 5);
}

TEST(FromListTest, BadListsAndFormatsAreUsageErrors)
{
    TempTree lists;
    // The list itself is valid, so the cases that use it can fail only because of their other
    // arguments.
    WriteFile(lists.Path("list"), "1 /a\n");
    struct Case
    {
        // The whole command line of the run; Message below is a part of what stderr must hold.
        std::vector<std::string> Arguments;
        std::string Message;
    };
    const std::vector<Case> cases {
        {{"--from-list", lists.Path("missing")}, "cannot open the list"},
        {{"--from-list", lists.Root()}, "is a directory"},
        {{"--from-list", lists.Path("list"), "--list-format", "%s"}, "needs %p"},
        {{"--from-list", lists.Path("list"), "--list-format", "%p"}, "needs %s"},
        {{"--from-list", lists.Path("list"), "--list-format", "%s %q %p"},
            "unknown directive '%q'"},
        {{"--from-list", lists.Path("list"), "--list-format", "%s %p %p"}, "names %p twice"},
        {{"--null", lists.Root()}, "--null needs --from-list"},
        {{"--from-list", lists.Path("list"), lists.Root()}, "no PATH may be given"},
    };
    for (const Case &test : cases) {
        const ScanRun run = RunScanner(test.Arguments);
        EXPECT_EQ(run.ExitCode, 2) << test.Message;
        EXPECT_NE(run.Err.find(test.Message), std::string::npos) << run.Err;
        // With a usage error nothing goes to stdout, so a program that reads the report never gets
        // half of one.
        EXPECT_EQ(run.Out, "");
    }
}

// Every figure of the report comes back from the saved scan: the text and the JSON document,
// with the tables at the volume's own size and at another row's.
TEST(SavedScanTest, LoadGivesBackTheReportOfTheScan)
{
    TempTree tree;
    HostileTree(tree);
    TempTree saves;
    const std::string file = saves.Path("scan.json");
    const ScanRun fresh =
        RunScanner(With({"--json", "--save", file, "--jobs", "1", tree.Root()}, Tables));
    ASSERT_EQ(fresh.ExitCode, 0) << fresh.Err;
    // Members that tell where and when a scan was saved. They are left out of the comparison, and
    // "saved_scan" is checked by itself below.
    const std::set<std::string> loadedOnly {"saved_scan", "time", "host"};
    const ScanRun loaded = RunScanner(With({"--json", "--load", file}, Tables));
    ASSERT_EQ(loaded.ExitCode, 0) << loaded.Err;
    EXPECT_EQ(Canonical(Document(loaded), loadedOnly), Canonical(Document(fresh), loadedOnly));
    EXPECT_EQ(Document(loaded)["saved_scan"].Text, file);

    // One saved file has to answer option sets it was not saved with, down to none at all. Only
    // the first element names its type; that fixes the type of the whole list, as bare braces give
    // the compiler nothing to deduce from.
    for (const std::vector<std::string> &options :
        {std::vector<std::string> {"-h", "--top", "3", "--by-type", "--at", "64K"},
            {"--subtrees", "--by-size", "--at", "512"}, {}}) {
        const ScanRun now = RunScanner(With({"--jobs", "1", tree.Root()}, options));
        const ScanRun again = RunScanner(With({"--load", file}, options));
        ASSERT_EQ(again.ExitCode, 0) << again.Err;
        // The loaded report says where it was saved, in one line of its own.
        const std::string saved = "Saved scan    " + file + "  (taken ";
        const size_t line = again.Out.find(saved);
        // This has to stop the test, because erase would throw on a position of npos.
        ASSERT_NE(line, std::string::npos) << again.Out;
        std::string text = again.Out;
        // Removes the line with its newline. What is left must equal the fresh report byte for
        // byte, so the saved line may not bring a blank line or other text with it.
        text.erase(line, text.find('\n', line) + 1 - line);
        EXPECT_EQ(text, now.Out);
    }
    const ScanRun csv = RunScanner({"--load", file, "--csv", "rows"});
    EXPECT_EQ(csv.Out, RunScanner({"--csv", "rows", tree.Root()}).Out);
}

// More rows than one breakdown gathers at once, and a list in place of a walk: every table
// saved is the table a scan at that size alone gives.
TEST(SavedScanTest, EveryRowsTableIsSavedForManyRowsAndForLists)
{
    TempTree tree;
    HostileTree(tree);
    TempTree saves;
    // Eleven rows, several of them not powers of two.
    const std::string sizes = "1K,2K,3K,5K,6K,7K,9K,12K,20K,100K,1M";
    const std::string file = saves.Path("rows.json");
    // No table is asked for when saving, though the loads below want tables at several sizes. The
    // save has to gather them for every row by itself, or a later --load could not show them.
    ASSERT_EQ(
        RunScanner({"--save", file, "--jobs", "1", "--cluster-sizes", sizes, tree.Root()}).ExitCode,
        0);
    WriteFile(saves.Path("list"), FindList(tree.Root(), "%s %D %i %y %p\\0"));
    const std::string listFile = saves.Path("list.json");
    ASSERT_EQ(RunScanner({"--save", listFile, "--from-list", saves.Path("list"), "--null",
                             "--list-format", "%s %D %i %y %p", "--jobs", "1"})
                  .ExitCode,
        0);
    const std::set<std::string> loadedOnly {"saved_scan", "time", "host"};
    // The first row, the last one and one in between.
    for (const char *at : {"1K", "12K", "1M"}) {
        SCOPED_TRACE(at);
        const std::vector<std::string> tables {
            "--at", at, "--top", "5", "--subtrees", "--by-type", "--by-size", "--json"};
        const ScanRun loaded = RunScanner(With({"--load", file}, tables));
        const ScanRun fresh =
            RunScanner(With({"--cluster-sizes", sizes, "--jobs", "1", tree.Root()}, tables));
        ASSERT_EQ(loaded.ExitCode, 0) << loaded.Err;
        const std::set<std::string> skip {"saved_scan", "time", "host", "jobs", "walkers"};
        EXPECT_EQ(Canonical(Document(loaded), skip), Canonical(Document(fresh), skip));
    }
    // The list was saved without --cluster-sizes, so the size has to be one of the default rows;
    // 32K is.
    const std::vector<std::string> tables {"--at", "32K", "--top", "5", "--by-type", "--json"};
    const ScanRun list = RunScanner(With({"--load", listFile}, tables));
    ASSERT_EQ(list.ExitCode, 0) << list.Err;
    const ScanRun fresh = RunScanner(With({"--from-list", saves.Path("list"), "--null",
                                              "--list-format", "%s %D %i %y %p", "--jobs", "1"},
        tables));
    EXPECT_EQ(Canonical(Document(list), loadedOnly), Canonical(Document(fresh), loadedOnly));
}

TEST(SavedScanTest, AnInterruptedScanIsSavedOnlyMarkedPartialAndASecondSignalKeepsTheOldFile)
{
    TempTree tree;
    tree.File("d/f", 100);
    TempTree saves;
    const std::string file = saves.Path("scan.json");
    ASSERT_EQ(RunScanner({"--save", file, tree.Root()}).ExitCode, 0);
    const std::string before = ReadFile(file);

    // The doubly interrupted run comes first, while the file still holds the complete scan that
    // must survive. The single interrupt further down replaces that file.
    const auto twice =
        testing::RunScannerInterrupted({"--save", file, tree.Root()}, {SIGINT, SIGTERM});
    if (!twice)
        GTEST_SKIP() << "system calls cannot be watched here";
    // The exit code follows the second signal: 128 + 15, not the 128 + 2 of the SIGINT before it.
    EXPECT_EQ(twice->ExitCode, 128 + SIGTERM);
    EXPECT_EQ(ReadFile(file), before);
    // Nothing but the old file may remain, so a save that was given up has to remove whatever it
    // had begun to write.
    EXPECT_EQ(FilesIn(saves.Root()), std::vector<std::string> {"scan.json"});

    const auto once = testing::RunScannerInterrupted({"--save", file, tree.Root()}, {SIGINT});
    // The run above has shown that system calls can be watched here, so a missing result is now a
    // failure and no reason to skip.
    ASSERT_TRUE(once.has_value());
    EXPECT_EQ(once->ExitCode, 128 + SIGINT);
    const ScanRun loaded = RunScanner({"--load", file, "--json"});
    EXPECT_EQ(loaded.ExitCode, 0) << loaded.Err;
    EXPECT_TRUE(Document(loaded)["partial"].Boolean);
    // The scan was stopped before it counted d/f. Only the "partial" mark tells this file from the
    // scan of an empty tree.
    EXPECT_EQ(Document(loaded)["files"].Integer(), 0);
    EXPECT_EQ(FilesIn(saves.Root()), std::vector<std::string> {"scan.json"});
}

TEST(SavedScanTest, ASaveThatCannotBeWrittenFailsBeforeTheScan)
{
    TempTree tree;
    tree.File("a", 1);
    // The parent folders do not exist, so the file cannot be created. The error must come in place
    // of a report, not after it.
    const ScanRun run = RunScanner({"--save", tree.Path("no/such/dir/scan.json"), tree.Root()});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find("cannot save to"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
}

TEST(SavedScanTest, DamagedAndNewerFilesAreErrorsThatNameTheFileAndThePlace)
{
    TempTree tree;
    tree.File("sub/a.txt", 10);
    TempTree saves;
    const std::string good = saves.Path("good.json");
    ASSERT_EQ(RunScanner({"--save", good, tree.Root()}).ExitCode, 0);
    const std::string text = ReadFile(good);
    // Changes the first match in a copy of the good text. If there is no match, replace throws on
    // npos after the failed check, so a case can never run with an undamaged file by mistake.
    const auto replaced = [&](const std::string &from, const std::string &to) {
        std::string changed = text;
        const size_t at = changed.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return changed.replace(at, from.size(), to);
    };
    struct Case
    {
        std::string Name;
        std::string Text;
        std::string Message;
    };
    // For newer.json the searched text is 11 characters long, so find + 11 is the offset of the
    // version digit counted from 0, and + 12 its column counted from 1. In badname.json the file
    // gets two backslashes and a q: valid JSON for one backslash and a q, so the fault is found
    // only when the name's own escapes are undone.
    const std::vector<Case> cases {
        {"cut.json", text.substr(0, text.size() / 2), "is damaged: line "},
        {"newer.json", replaced("\"version\": 1", "\"version\": 2"),
            ": line 1, column " + std::to_string(text.find("\"version\": ") + 12)
                + ": it was saved in format version 2, newer than the 1"},
        {"wrongtype.json", replaced("\"files\": 1", "\"files\": \"one\""),
            "'files' is not a number"},
        {"missing.json", replaced("\"total_bytes\"", "\"total_byte\""), "'total_bytes' is missing"},
        {"notjson.json", "PK\x03\x04 not a document", "is damaged: line 1, column 1:"},
        {"other.json", "{\"files\": 3}\n", "is not a scan saved by movra-scan --save"},
        {"badname.json", replaced("\"path\": \"", "\"path\": \"\\\\q"),
            "'path' holds a damaged escape"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.Name);
        const std::string file = saves.Path(test.Name);
        WriteFile(file, test.Text);
        // Each damaged file goes through the three options that read saved scans. In the merge it
        // stands behind a good file, so the message must name the second one and not the first.
        for (const std::vector<std::string> &arguments : {std::vector<std::string> {"--load", file},
                 {"--merge", good, file}, {"--compare", file, tree.Root()}}) {
            const ScanRun run = RunScanner(arguments);
            EXPECT_EQ(run.ExitCode, 2);
            // rfind with position 0 can match only at the start, so this checks that stderr begins
            // with the program and the file name.
            EXPECT_EQ(run.Err.rfind("movra-scan: '" + file + "'", 0), 0u) << run.Err;
            EXPECT_NE(run.Err.find(test.Message), std::string::npos) << run.Err;
            EXPECT_EQ(run.Out, "");
        }
    }
}

TEST(SavedScanTest, WhatASavedScanCannotAnswerIsAUsageError)
{
    TempTree tree;
    tree.File("a.txt", 10);
    TempTree saves;
    const std::string file = saves.Path("a.json");
    const std::string other = saves.Path("b.json");
    ASSERT_EQ(RunScanner({"--save", file, tree.Root()}).ExitCode, 0);
    // Saved with a single row, so that it cannot be added to a.json, which has the default rows.
    ASSERT_EQ(RunScanner({"--save", other, "--cluster-sizes", "32K", tree.Root()}).ExitCode, 0);
    struct Case
    {
        std::vector<std::string> Arguments;
        std::string Message;
    };
    // The first message lists the rows a.json holds: the choice of sizes is fixed when a scan is
    // saved, and 3K is not among them.
    const std::vector<Case> cases {
        {{"--load", file, "--top", "5", "--at", "3K"},
            "holds no tables at 3072-byte clusters (only at 512, 2048, 4096, 8192, 16384, 32768, "
            "65536)"},
        {{"--merge", file, other}, "has other rows than"},
        {{"--load", file, tree.Root()}, "no PATH may be given with it"},
        {{"--load", file, "--cluster-sizes", "4K"}, "cannot change the rows of a saved scan"},
        {{"--merge"}, "--merge needs the saved scans to merge"},
        {{"--compare", file, "--csv", "rows", tree.Root()}, "--compare writes no CSV table"},
        {{"--load", saves.Path("none.json")}, "cannot open the saved scan"},
    };
    for (const Case &test : cases) {
        const ScanRun run = RunScanner(test.Arguments);
        EXPECT_EQ(run.ExitCode, 2) << test.Message;
        EXPECT_NE(run.Err.find(test.Message), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
}

TEST(SavedScanTest, CompareShowsTheChangesOfATreeChangedInKnownWays)
{
    TempTree tree;
    tree.File("keep/a.txt", 100);
    tree.File("grows/b.log", 10);
    tree.File("goes/c.jpg", 5000);
    TempTree saves;
    const std::string old = saves.Path("old.json");
    ASSERT_EQ(RunScanner({"--save", old, tree.Root()}).ExitCode, 0);
    // At 4 KB: grows/ gains 2 files of 1 byte (+8,190 slack), goes/ loses 5000 bytes (3,192).
    tree.File("grows/d.log", 1);
    tree.File("grows/e.dat", 1);
    ASSERT_EQ(std::remove(tree.Path("goes/c.jpg").c_str()), 0);

    const ScanRun run = RunScanner({"--compare", old, "--at", "4K", "--json", tree.Root()});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const JsonValue doc = Document(run)["compare"];
    // Two files added and one removed: 3 become 4.
    EXPECT_EQ(doc["files"]["change"].Integer(), 1);
    EXPECT_EQ(doc["total_bytes"]["change"].Integer(), 2 - 5000);
    // The rows go up by cluster size, and 4096 comes third after 512 and 2048.
    const JsonValue &row = doc["rows"][2];
    EXPECT_EQ(row["cluster_size"].Integer(), 4096);
    // Each 1-byte file leaves 4095 bytes of a cluster unused, 8190 for the two. The removed file
    // had 5000 bytes in two clusters, 8192 - 5000 = 3192.
    EXPECT_EQ(row["slack"]["change"].Integer(), 8190 - 3192);
    EXPECT_EQ(row["clusters"]["change"].Integer(), 2 - 2);
    // Only grows/ may be listed: keep/ did not change. The size is asserted before the first item
    // is read.
    ASSERT_EQ(doc["folders_grew"].Items.size(), 1u);
    EXPECT_EQ(doc["folders_grew"][0]["path"].Text, tree.Path("grows"));
    EXPECT_EQ(doc["folders_grew"][0]["slack_change"].Integer(), 8190);
    ASSERT_EQ(doc["folders_shrank"].Items.size(), 1u);
    EXPECT_EQ(doc["folders_shrank"][0]["path"].Text, tree.Path("goes"));
    EXPECT_EQ(doc["folders_shrank"][0]["slack_change"].Integer(), -3192);
    // Both grew by a file of 1 byte: of equal changes the smaller name comes first.
    EXPECT_EQ(doc["types_grew"][0]["type"].Text, "dat");
    EXPECT_EQ(doc["types_grew"][1]["type"].Text, "log");
    EXPECT_EQ(doc["types_shrank"][0]["type"].Text, "jpg");

    // The same against a second saved scan, and as text.
    const std::string now = saves.Path("now.json");
    ASSERT_EQ(RunScanner({"--save", now, tree.Root()}).ExitCode, 0);
    const ScanRun saved = RunScanner({"--compare", old, "--load", now, "--at", "4K", "--json"});
    // "old" and "new" describe the two sides, and the new side is now a saved file instead of a
    // walked tree. The changes themselves must be the same.
    EXPECT_EQ(
        Canonical(Document(saved)["compare"], {"old", "new"}), Canonical(doc, {"old", "new"}));
    const ScanRun text = RunScanner({"--compare", old, "--load", now, "--at", "4K"});
    EXPECT_NE(text.Out.find("Files         3 -> 4  (+1)\n"), std::string::npos) << text.Out;
    EXPECT_EQ(text.Out.find("NOTE: the scans are of different trees"), std::string::npos);
    // The tree of the saves has another root than the old scan, so the note must appear, and as
    // the very first text of the report.
    const ScanRun elsewhere = RunScanner({"--compare", old, saves.Root()});
    EXPECT_EQ(elsewhere.Out.rfind("NOTE: the scans are of different trees (" + tree.Root() + " and "
                      + saves.Root() + ")",
                  0),
        0u)
        << elsewhere.Out;
    // The change, then the old and the new slack. Before, b.log alone left 4096 - 10 = 4086; with
    // the two new files it is 4086 + 8190 = 12276.
    EXPECT_NE(
        text.Out.find("  +8,190   4,086  12,276  " + tree.Path("grows") + "\n"), std::string::npos)
        << text.Out;
}

TEST(SavedScanTest, AMergeOfThreeSavedScansEqualsOneScanOfTheThreeTrees)
{
    TempTree tree;
    tree.File("one/a.txt", 70000);
    tree.File("one/deep/b.jpg", 3);
    tree.File("two/c.txt", 4097);
    tree.File("two/d", 0);
    tree.File("three/e.iso", 1 << 20);
    tree.File("three/f.JPG", 12345);
    TempTree saves;
    // The options go in first and the saved files are appended by the loop, so the files end up as
    // the last arguments.
    std::vector<std::string> merge {"--merge", "--json", "--jobs", "1"};
    merge.insert(merge.end(), Tables.begin(), Tables.end());
    // Every file lies below one of these three folders and none directly in the root, so the three
    // scans together cover exactly what the scan of the root covers.
    for (const char *part : {"one", "two", "three"}) {
        const std::string file = saves.Path(std::string(part) + ".json");
        ASSERT_EQ(RunScanner({"--save", file, "--jobs", "1", tree.Path(part)}).ExitCode, 0);
        merge.push_back(file);
    }
    const ScanRun merged = RunScanner(merge);
    ASSERT_EQ(merged.ExitCode, 0) << merged.Err;
    const ScanRun whole = RunScanner(With({"--json", "--jobs", "1", tree.Root()}, Tables));
    const JsonValue a = Document(merged);
    const JsonValue b = Document(whole);
    // Only figures that add up over the scans are compared. Members about the root or the saved
    // files differ by nature.
    for (const char *member :
        {"files", "total_bytes", "allocated_bytes_measured", "allocated_bytes_modelled",
            "cluster_size", "rows", "by_type", "by_type_rest", "by_size"})
        EXPECT_EQ(Canonical(a[member]), Canonical(b[member])) << member;
    EXPECT_EQ(a["merged"].Items.size(), 3u);
    // Each folder keeps its host in its name.
    std::string host = a["merged"][0].Text;
    // Keeps the text up to and including the first colon, so "box:/tmp/one" would give "box:". All
    // three scans were taken on this machine, so one prefix fits every folder.
    host = host.substr(0, host.find(':') + 1);
    ASSERT_EQ(a["top_folders"].Items.size(), b["top_folders"].Items.size());
    // Compared place by place, so the merge must also sort the folders of all the scans into the
    // order a single scan gives.
    for (size_t i = 0; i < a["top_folders"].Items.size(); ++i) {
        EXPECT_EQ(a["top_folders"][i]["path"].Text, host + b["top_folders"][i]["path"].Text);
        EXPECT_EQ(a["top_folders"][i]["slack"].Text, b["top_folders"][i]["slack"].Text);
    }
}

TEST(SavedScanTest, AMergeMarksTheOwnRowOnlyWhenAllShareOneClusterSize)
{
    TempTree tree;
    tree.File("a", 10);
    TempTree saves;
    const std::string file = saves.Path("a.json");
    ASSERT_EQ(RunScanner({"--save", file, tree.Root()}).ExitCode, 0);
    // A second scan of the same tree: the same cluster size.
    const std::string again = saves.Path("again.json");
    ASSERT_EQ(RunScanner({"--save", again, tree.Root()}).ExitCode, 0);
    const JsonValue same = Document(RunScanner({"--merge", "--json", file, again}));
    int own = 0;
    for (const JsonValue &row : same["rows"].Items)
        own += row["own"].Boolean ? 1 : 0;
    // Exactly one row: both scans agree on the cluster size, and the merge must not mark it once
    // for each scan.
    EXPECT_EQ(own, 1);

    // The same scan as if taken on a volume of 64 KB clusters.
    std::string text = ReadFile(file);
    const std::string from = "\"geometry\": {\"cluster_size\": ";
    // The offset of the number itself, just behind the key; the replacement then runs up to the
    // next comma.
    const size_t at = text.find(from) + from.size();
    text.replace(at, text.find(',', at) - at, "65536");
    // The searched text is 7 characters long, so this is the first character of the id. The copy
    // gets another id of the same 32 characters, so it no longer shares the one of a.json.
    const size_t id = text.find("\"id\": \"") + 7;
    text.replace(id, 32, std::string(32, 'b'));
    const std::string other = saves.Path("b.json");
    WriteFile(other, text);
    // Only the volume's cluster size was edited. The rows of both files are still the same sizes,
    // so the merge is accepted, but no single size is the own one of both.
    const JsonValue mixed = Document(RunScanner({"--merge", "--json", file, other}));
    for (const JsonValue &row : mixed["rows"].Items)
        EXPECT_FALSE(row["own"].Boolean);
    EXPECT_TRUE(mixed["cluster_size"].IsNull());
    EXPECT_FALSE(mixed["capacity"].IsNull());
}

TEST(CsvTest, TablesAreRfc4180WithTheNamesBytesKept)
{
    TempTree tree;
    tree.File("plain/a.txt", 10);
    tree.File("comma,quote\"/b.txt", 20);
    tree.File("new\nline\xff/c", 30);
    const ScanRun folders = RunScanner({"--csv", "folders", "--at", "4K", tree.Root()});
    ASSERT_EQ(folders.ExitCode, 0) << folders.Err;
    // Names with a comma, a quote or a newline are quoted and their quotes doubled, while the
    // newline and the byte \xff stay as they are. Rows end in CRLF and come by falling slack: 4096
    // - 10, 4096 - 20, 4096 - 30.
    EXPECT_EQ(folders.Out,
        "path,files,bytes,slack\r\n" + tree.Path("plain")
            + ",1,10,4086\r\n"
              "\""
            + tree.Path("comma,quote\"\"")
            + "\",1,20,4076\r\n"
              "\""
            + tree.Path("new\nline\xff") + "\",1,30,4066\r\n");
    const ScanRun types = RunScanner({"--csv", "types", "--at", "4K", tree.Root()});
    // The two .txt files add up to 30 bytes and 4086 + 4076 = 8162 slack. The file c has no
    // extension, so its type is empty.
    EXPECT_EQ(types.Out,
        "type,types,files,bytes,slack\r\n"
        ".txt,1,2,30,8162\r\n"
        ",1,1,30,4066\r\n");
    const ScanRun sizes = RunScanner({"--csv", "sizes", "--at", "4K", tree.Root()});
    // The inner find skips the header's line end and the outer one finds the end of the next line,
    // so this is the header and the first row. That row is for empty files, and it is written even
    // though there are none.
    EXPECT_EQ(sizes.Out.substr(0, sizes.Out.find("\r\n", sizes.Out.find("\r\n") + 2) + 2),
        "from,to,files,bytes,slack\r\n0,0,0,0,0\r\n");
    // Each range ends just below twice its start: 10 falls in 8 to 15, while 20 and 30 share 16 to
    // 31 with 4076 + 4066 = 8142 slack.
    EXPECT_NE(sizes.Out.find("\r\n8,15,1,10,4086\r\n16,31,2,50,8142\r\n"), std::string::npos)
        << sizes.Out;
    // The last range starts at 1 GB and has no upper end, so its "to" field is empty.
    EXPECT_NE(sizes.Out.find("\r\n1073741824,,0,0,0\r\n"), std::string::npos);
}

} // namespace
} // namespace movra
