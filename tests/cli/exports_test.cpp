/*
 * Checks that an export written by ncdu or gdu and read with --load gives the same figures as a
 * walk of the same tree. The comparing tests build a temporary tree, let the tool export it
 * through a shell, run the scanner on the export and on the tree, and compare the two JSON reports
 * once Figures has cut them down to what the tree fixes. A test whose tool is absent is skipped.
 * The last test needs no tool: it writes small damaged documents by hand and looks for the exit
 * status and the message with its line and column.
 */
#include "tests/cli/json.h"
#include "tests/cli/runscanner.h"
#include "tests/support/temptree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace movra {
namespace {

using testing::JsonValue;
using testing::ParseJson;
using testing::RunScanner;
using testing::ScanRun;
using testing::TempTree;

// The figures of a report that the tree fixes, whatever read it.
std::string Figures(const ScanRun &run)
{
    std::string error;
    const auto json = ParseJson(run.Out, &error);
    EXPECT_TRUE(json.has_value()) << error << run.Out << run.Err;
    // EXPECT_TRUE records the failure but does not leave the function, so the empty result must be
    // caught before it is dereferenced below.
    if (!json)
        return {};
    std::string out;
    // The lookup throws when a report lacks one of these keys, so the run must have been given
    // options that print all these tables; Tables holds them.
    for (const char *key : {"files", "total_bytes", "rows", "top_folders", "top_subtrees",
             "by_type", "by_type_rest", "by_size"})
        // Whether a row is the volume's own: a walk knows its volume, an export does not.
        out += std::string(key) + "=" + testing::Canonical((*json)[key], {"own"}) + "\n";
    return out;
}

bool Installed(const char *tool)
{
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// The export the tool writes of the tree; empty when it failed.
std::string Export(const std::string &command, const std::string &file)
{
    // With standard input at /dev/null, a tool that asks a question reads end of file instead of
    // hanging the test. The command goes through a shell, which is why callers put single quotes
    // around paths.
    if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0)
        return {};
    return file;
}

// Both runs of a comparison must get the same options, or the reports would differ in their tables
// or limits and not in their figures.
const std::vector<std::string> Tables {
    "--json", "--top", "50", "--subtrees", "--by-type", "--by-size", "--at", "4K"};

std::vector<std::string> With(std::vector<std::string> arguments, const std::string &last)
{
    // The shared options go in front and the path goes last, so With({"--load"}, file) ends in
    // "--load file" and With({}, root) ends in the bare root.
    arguments.insert(arguments.begin(), Tables.begin(), Tables.end());
    arguments.push_back(last);
    return arguments;
}

// Names a reader must carry whole, sizes of every band, and files the walk does not count.
void OddTree(TempTree &tree, bool links)
{
    tree.File("plain.txt", 70000);
    tree.File("with space/a b.JPG", 5000);
    tree.File("new\nline/file\nname.txt", 3);
    // A lone 0xFF byte is not valid UTF-8, and 4097 bytes is one more than a 4 KiB block holds.
    tree.File("back\\slash/x\xff.bin", 4097);
    tree.File("-dash/-f", 1);
    tree.File("deep/er/and/deeper/empty", 0);
    tree.File("deep/er/big.iso", 1 << 20);
    tree.Sparse("sparse.img", 8 << 20);
    tree.Symlink("plain.txt", "symlink");
    tree.Dir("empty folder");
    // With links set, plain.txt has three names, which must count as one file. The gdu comparison
    // passes false, since the first name comes without its inode there and the figures would
    // differ.
    if (links) {
        tree.HardLink("plain.txt", "deep/linked.txt");
        tree.HardLink("plain.txt", "with space/linked again");
        tree.Fifo("fifo");
    }
}

TEST(ExportTest, AnExportOfNcduGivesTheFiguresOfAWalk)
{
    if (!Installed("ncdu"))
        GTEST_SKIP() << "ncdu is not installed";
    TempTree tree;
    OddTree(tree, true);
    // The export gets a directory of its own; written inside the scanned tree, it would be counted
    // as one of its files.
    TempTree exports;
    const std::string file =
        Export("ncdu -0 -x -o '" + exports.Path("ncdu.json") + "' '" + tree.Root() + "'",
            exports.Path("ncdu.json"));
    ASSERT_FALSE(file.empty());
    const ScanRun walk = RunScanner(With({}, tree.Root()));
    const ScanRun loaded = RunScanner(With({"--load"}, file));
    ASSERT_EQ(loaded.ExitCode, 0) << loaded.Err;
    EXPECT_EQ(Figures(loaded), Figures(walk));
    // This run has no --json, so it prints the text report. Unlike the gdu export of linked files
    // below, this one must bring no note, although the tree has hard links.
    const ScanRun text = RunScanner({"--load", file});
    EXPECT_EQ(text.Out.find("NOTE:"), std::string::npos) << text.Out;
}

TEST(ExportTest, AnExportOfGduGivesTheFiguresOfAWalkAndSaysWhatItCannot)
{
    if (!Installed("gdu"))
        GTEST_SKIP() << "gdu is not installed";
    // Declared outside the block because both halves of the test write their export here, while
    // each half has a tree of its own.
    TempTree exports;
    {
        TempTree tree;
        OddTree(tree, false);
        const std::string file =
            Export("gdu -n -o '" + exports.Path("gdu.json") + "' '" + tree.Root() + "'",
                exports.Path("gdu.json"));
        ASSERT_FALSE(file.empty());
        const ScanRun loaded = RunScanner(With({"--load"}, file));
        ASSERT_EQ(loaded.ExitCode, 0) << loaded.Err;
        EXPECT_EQ(Figures(loaded), Figures(RunScanner(With({}, tree.Root()))));
    }
    // gdu gives the inode of the later names of a file of several links only: the first one
    // counts apart, and the report says so.
    TempTree tree;
    tree.File("a/one", 10);
    tree.HardLink("a/one", "b/two");
    tree.HardLink("a/one", "c/three");
    const std::string file =
        Export("gdu -n -o '" + exports.Path("links.json") + "' '" + tree.Root() + "'",
            exports.Path("links.json"));
    ASSERT_FALSE(file.empty());
    const ScanRun text = RunScanner({"--load", file});
    ASSERT_EQ(text.ExitCode, 0) << text.Err;
    EXPECT_NE(
        text.Out.find("NOTE: the export gives the inode of only some names"), std::string::npos)
        << text.Out;
}

TEST(ExportTest, ADamagedOrForeignExportIsRefusedWithItsPlace)
{
    TempTree exports;
    const std::string head = "[1,2,{\"progname\":\"ncdu\",\"timestamp\":1},\n";
    struct Case
    {
        const char *Name;
        std::string Text;
        std::string Message;
    };
    // Lines and columns count from 1. In the cut short case the last row is 22 characters long, so
    // the end of the text is column 23; in the asize case the quoted 5 begins at column 21.
    const std::vector<Case> cases {
        {"other version", "[2,0,{},\n[{\"name\":\"/x\"}]]",
            "is damaged: line 1, column 2: it is an export of format version 2"},
        {"no export", "[1,2,3]",
            "is not a scan saved by movra-scan --save, nor an export of ncdu or gdu"},
        {"cut short", head + "[{\"name\":\"/x\"},\n{\"name\":\"a\",\"asize\":5}",
            "is damaged: line 3, column 23: the document ends inside a list"},
        {"a size that is no number",
            head + "[{\"name\":\"/x\"},\n{\"name\":\"a\",\"asize\":\"5\"}]]",
            "is damaged: line 3, column 21: asize is not a number"},
        {"a name with a slash", head + "[{\"name\":\"/x\"},\n{\"name\":\"a/b\",\"asize\":5}]]",
            "is damaged: line 3, column 1: an entry whose name holds a '/'"},
        {"a folder without its entry", head + "[{\"name\":\"/x\"},\n[]]]",
            "is damaged: line 3, column 1: a folder without its entry"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.Name);
        const std::string file = exports.Path("export.json");
        // The stream is a temporary that closes at the end of the statement, so the text is
        // written out before the scanner starts. Opening it also empties the file left by the
        // previous case.
        std::ofstream(file, std::ios::binary) << test.Text;
        const ScanRun run = RunScanner({"--load", file});
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_NE(run.Err.find("'" + file + "' " + test.Message), std::string::npos) << run.Err;
    }
}

} // namespace
} // namespace movra
