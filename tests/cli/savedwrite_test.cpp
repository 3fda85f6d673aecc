#include "scan/atomicfile.h"
#include "scan/savedscan.h"
#include "tests/cli/runscanner.h"
#include "tests/support/temptree.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

namespace movra {
namespace {

using testing::ReadFile;
using testing::RunScanner;
using testing::TempTree;
using testing::WriteFile;

// A saved scan of a tree whose tables are long (hundreds of folders with long names, one with
// bytes that are escaped), read back.
ScanResult LongSave(const TempTree &saves)
{
    TempTree tree;
    for (int a = 0; a < 30; ++a) {
        for (int b = 0; b < 12; ++b) {
            const std::string dir = "folder-with-a-long-name-" + std::to_string(a) + "/"
                + std::string(40, 'x') + std::to_string(b);
            tree.File(dir + "/f.dat", 100 + 37 * a + b);
        }
    }
    tree.File("odd\nname\xff/a.txt", 5);
    const std::string file = saves.Path("long.json");
    EXPECT_EQ(RunScanner({"--save", file, tree.Root()}).ExitCode, 0);
    auto loaded = LoadSavedScan(file);
    EXPECT_TRUE(std::holds_alternative<ScanResult>(loaded)) << std::get<std::string>(loaded);
    return std::get<ScanResult>(std::move(loaded));
}

std::vector<std::string> Entries(const std::string &directory)
{
    std::vector<std::string> names;
    DIR *dir = ::opendir(directory.c_str());
    while (const dirent *entry = dir ? ::readdir(dir) : nullptr) {
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.emplace_back(entry->d_name);
    }
    if (dir)
        ::closedir(dir);
    return names;
}

// The tables written on threads of their own, each at its place, make the very document that
// FormatSavedScan makes in one piece: with every table, with one, with none.
TEST(SaveScanTest, WritesTheDocumentOfFormatSavedScan)
{
    TempTree saves;
    const ScanResult full = LongSave(saves);
    ASSERT_GE(full.Tables.size(), 7u);
    ASSERT_GE(full.Tables.front().Folders.size(), 300u);
    for (const size_t tables : {full.Tables.size(), size_t(1), size_t(0)}) {
        SCOPED_TRACE(std::to_string(tables) + " tables");
        ScanResult result = full;
        result.Tables.resize(tables);
        const std::string target = saves.Path("again.json");
        AtomicFile file;
        ASSERT_EQ(file.Open(target), "");
        EXPECT_EQ(SaveScan(result, file), "");
        EXPECT_EQ(ReadFile(target), FormatSavedScan(result));
    }
}

// A write that fails (the file size limit, below the document's size) fails the save: the old
// file stays as it was and no temporary file is left beside it.
TEST(SaveScanTest, AFailedWriteLeavesTheOldFile)
{
    TempTree saves;
    const ScanResult result = LongSave(saves);
    TempTree target;
    const std::string file = target.Path("kept.json");
    WriteFile(file, "old");
    const std::string document = FormatSavedScan(result);
    ASSERT_GT(document.size(), 200'000u);

    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before), 0);
    rlimit limit = {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small {100'000, limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    AtomicFile atomic;
    std::string error = atomic.Open(file);
    if (error.empty())
        error = SaveScan(result, atomic);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::sigaction(SIGXFSZ, &before, nullptr);

    EXPECT_NE(error.find("cannot save to"), std::string::npos) << error;
    EXPECT_NE(error.find("the file was left as it was"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(file), "old");
    EXPECT_EQ(Entries(target.Root()), std::vector<std::string> {"kept.json"});
}

} // namespace
} // namespace movra
