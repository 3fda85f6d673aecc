#include "tests/cli/runscanner.h"
#include "tests/support/temptree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace movra {
namespace {

using testing::RunScanner;
using testing::ScanRun;
using testing::TempTree;

std::string Read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ListRecordTest, EachRecordIsJudgedAloneWhereverItLies)
{
    TempTree scratch;
    // A million bytes of good records, so that a record can lie well past the first block.
    std::string filler;
    while (filler.size() < 1'000'000)
        filler += "10 /data/filler/file.dat\n";
    const std::string longPath = "/data/" + std::string(70'000, 'x');
    struct Case
    {
        const char *Name;
        std::string List;
        std::vector<std::string> Options;
        std::string Message;
    };
    const std::vector<Case> cases {
        {"a long record near the start", "10 " + longPath + "\n" + filler, {},
            "line 1: the record is 64 KiB or longer"},
        {"a long record far in", filler + "10 " + longPath + "\n", {},
            ": the record is 64 KiB or longer"},
        {"a size of 2^63", "9223372036854775808 /data/a\n", {},
            "line 1: the size is too large (2^63 bytes or more)"},
        {"a size that is no number", "12x /data/a\n", {},
            "line 1: the size is not a whole number of bytes"},
        {"records that end in NUL read as lines",
            std::string("10 /data/a\0"
                        "20 /data/b\0",
                22),
            {}, "line 1: the line holds a NUL byte (did you mean --null?)"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.Name);
        const std::string list = scratch.Path("list");
        std::ofstream(list, std::ios::binary) << test.List;
        std::vector<std::string> arguments {"--from-list", list};
        arguments.insert(arguments.end(), test.Options.begin(), test.Options.end());
        const ScanRun run = RunScanner(arguments);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_NE(run.Err.find(test.Message), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("1 record of the list was bad"), std::string::npos) << run.Err;
    }
}

TEST(ListRecordTest, LinesOfCrLfLoseTheirCrAndStandardInputIsNamedDash)
{
    TempTree scratch;
    const std::string list = scratch.Path("list");
    std::ofstream(list, std::ios::binary) << "10 /data/a.txt\r\n20 /data/b.txt\r\n";
    const ScanRun types = RunScanner({"--csv", "types", "--at", "4K", "--from-list", list});
    ASSERT_EQ(types.ExitCode, 0) << types.Err;
    EXPECT_EQ(types.Out, "type,types,files,bytes,slack\r\n.txt,1,2,30,8162\r\n");

    // A merge names each folder by the list it came from.
    const std::string saved = scratch.Path("stdin.json");
    const std::string out = scratch.Path("out");
    const std::string command = std::string(MOVRA_SCAN_BINARY) + " --from-list - --save '" + saved
        + "' < '" + list + "' > /dev/null && " + MOVRA_SCAN_BINARY + " --json --merge '" + saved
        + "' > '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(Read(out).find(":-\""), std::string::npos) << Read(out);
    EXPECT_EQ(Read(out).find("standard input"), std::string::npos) << Read(out);
}

// The figures of a JSON report that a tree fixes, as one text a member.
std::string FiguresOf(const std::string &report)
{
    std::string out;
    for (const char *key : {"\"files\"", "\"total_bytes\"", "\"allocated_bytes_measured\"",
             "\"rows\"", "\"top_folders\"", "\"by_type\"", "\"by_size\""}) {
        const size_t at = report.find(key);
        if (at == std::string::npos)
            return "no " + std::string(key);
        // To the next member of the top level: the next key after a balanced value.
        size_t end = report.find(':', at) + 1;
        int depth = 0;
        bool quoted = false;
        for (; end < report.size(); ++end) {
            const char c = report[end];
            if (quoted) {
                if (c == '\\')
                    ++end;
                else if (c == '"')
                    quoted = false;
            } else if (c == '"') {
                quoted = true;
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if (c == ']' || c == '}') {
                if (depth-- == 0)
                    break;
            } else if (c == ',' && depth == 0) {
                break;
            }
        }
        std::string value = report.substr(at, end - at);
        // Whether a row is the volume's own: a list knows no volume.
        for (size_t own; (own = value.find("\"own\": true")) != std::string::npos;)
            value.replace(own, 11, "\"own\": false");
        out += value + "\n";
    }
    return out;
}

TEST(PolicyListTest, TheRecipeForAPolicyEnginesListGivesTheFiguresOfAWalk)
{
    TempTree tree;
    tree.File("plain.txt", 70000);
    tree.File("with space/a b.JPG", 5000);
    tree.File("new\nline/file\nname.txt", 3);
    tree.File("per%cent/x\xff.bin", 4097);
    tree.File("deep/er/big.iso", 1 << 20);
    tree.Sparse("sparse.img", 8 << 20);
    TempTree scratch;
    // As a policy LIST rule that shows KB_ALLOCATED and FILE_SIZE writes it: inode, generation
    // and snapshot, the shown fields, then " -- " and the path with its odd bytes %-escaped.
    const std::string raw = scratch.Path("raw");
    const std::string list = scratch.Path("list.all");
    const std::string find =
        "find '" + tree.Root() + "' -type f -printf '%i 1 0 %k %s -- %p\\0' > '" + raw + "'";
    ASSERT_EQ(std::system(find.c_str()), 0);
    std::string escaped;
    const std::string records = Read(raw);
    for (size_t at = 0; at < records.size();) {
        const size_t end = records.find('\0', at);
        const std::string record = records.substr(at, end - at);
        const size_t path = record.find(" -- ") + 4;
        escaped += record.substr(0, path);
        for (const unsigned char c : record.substr(path)) {
            if (c <= ' ' || c == '%' || c >= 0x7f) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                escaped += hex;
            } else {
                escaped.push_back(static_cast<char>(c));
            }
        }
        escaped += "\n";
        at = end + 1;
    }
    std::ofstream(list, std::ios::binary) << escaped;

    const std::vector<std::string> tables {"--json", "--top", "20", "--by-type", "--by-size"};
    std::vector<std::string> recipe {
        "--from-list", list, "--list-format", "%i %* %* %k %s -- %p", "--percent-decode"};
    recipe.insert(recipe.end(), tables.begin(), tables.end());
    std::vector<std::string> walk = tables;
    walk.push_back(tree.Root());
    const ScanRun listed = RunScanner(recipe);
    ASSERT_EQ(listed.ExitCode, 0) << listed.Err;
    const std::string figures = FiguresOf(listed.Out);
    EXPECT_EQ(figures.rfind("no ", 0), std::string::npos) << figures;
    EXPECT_EQ(figures, FiguresOf(RunScanner(walk).Out));

    // A % without its two hex digits is a bad record.
    std::ofstream(list, std::ios::binary) << "5 1 0 4 10 -- /data/a%2\n";
    const ScanRun bad = RunScanner(
        {"--from-list", list, "--list-format", "%i %* %* %k %s -- %p", "--percent-decode"});
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_NE(bad.Err.find("line 1: the path has a % that is not followed by two hex digits"),
        std::string::npos)
        << bad.Err;
}

} // namespace
} // namespace movra
