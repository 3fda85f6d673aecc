/*
 * Runs the scanner on lists of files given with --from-list and checks exit status, messages and
 * figures. The tests cover bad records among good ones, line ends and standard input, a list made
 * with find that must match a walk of the same tree, and two names of one inode read by one thread
 * or several. FiguresOf cuts chosen members out of a JSON report as text, so that two reports
 * compare as strings. Each test writes its list to a scratch directory of its own before it runs
 * the scanner.
 */
#include "tests/cli/runscanner.h"
#include "tests/support/temptree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace movra {
namespace {

using testing::ReadFile;
using testing::RunScanner;
using testing::ScanRun;
using testing::TempTree;

TEST(ListRecordTest, EachRecordIsJudgedAloneWhereverItLies)
{
    TempTree scratch;
    // A million bytes of good records, so that a record can lie well past the first block.
    std::string filler;
    // A line is 25 bytes, so this makes 40,000 lines.
    while (filler.size() < 1'000'000)
        filler += "10 /data/filler/file.dat\n";
    // 70,006 bytes of path, above the limit of 65,536.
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
        // The count of one shows that the good records around the bad one were not refused with
        // it.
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
    // The slack is what two 4 KiB blocks leave over: 4096 - 10 = 4086 and 4096 - 20 = 4076,
    // together 8162. A CR left on a path would end up in the type.
    EXPECT_EQ(types.Out, "type,types,files,bytes,slack\r\n.txt,1,2,30,8162\r\n");

    // A merge names each folder by the list it came from.
    const std::string saved = scratch.Path("stdin.json");
    const std::string out = scratch.Path("out");
    // The first run reads the list from standard input and saves the scan, and the second merges
    // that file. The && keeps a failure of the first run from being hidden by the second.
    const std::string command = std::string(MOVRA_SCAN_BINARY) + " --from-list - --save '" + saved
        + "' < '" + list + "' > /dev/null && " + MOVRA_SCAN_BINARY + " --json --merge '" + saved
        + "' > '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The closing quote belongs to the pattern: the name must end in ":-", the dash given on the
    // command line.
    EXPECT_NE(ReadFile(out).find(":-\""), std::string::npos) << ReadFile(out);
    EXPECT_EQ(ReadFile(out).find("standard input"), std::string::npos) << ReadFile(out);
}

// The figures of a JSON report that a tree fixes, as one text a member.
std::string FiguresOf(const std::string &report)
{
    std::string out;
    for (const char *key : {"\"files\"", "\"total_bytes\"", "\"allocated_bytes_measured\"",
             "\"rows\"", "\"top_folders\"", "\"by_type\"", "\"by_size\""}) {
        const size_t at = report.find(key);
        // A missing key replaces the whole result by this text, and a caller can tell it by its
        // start, "no ".
        if (at == std::string::npos)
            return "no " + std::string(key);
        // To the next member of the top level: the next key after a balanced value.
        size_t end = report.find(':', at) + 1;
        // Brackets and commas inside a string do not count, hence the quoted flag. In "rows": [1,
        // 2], "next" the first comma is at depth 1 and is passed over, and the second is at depth
        // 0 and ends the value.
        int depth = 0;
        bool quoted = false;
        for (; end < report.size(); ++end) {
            const char c = report[end];
            if (quoted) {
                // Steps over the escaped character, so that \" does not end the string.
                if (c == '\\')
                    ++end;
                else if (c == '"')
                    quoted = false;
            } else if (c == '"') {
                quoted = true;
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if (c == ']' || c == '}') {
                // At depth 0 this bracket closes the object around the member, which was its last,
                // so the value ends before it. Otherwise it closes a bracket within the value and
                // the depth goes down by one.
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
    // Records end in NUL at this stage because one path holds newlines. Once those are escaped as
    // %0A below, a line can hold any of the paths.
    const std::string find =
        "find '" + tree.Root() + "' -type f -printf '%i 1 0 %k %s -- %p\\0' > '" + raw + "'";
    ASSERT_EQ(std::system(find.c_str()), 0);
    std::string escaped;
    const std::string records = ReadFile(raw);
    for (size_t at = 0; at < records.size();) {
        const size_t end = records.find('\0', at);
        const std::string record = records.substr(at, end - at);
        // Only numbers stand before the separator, so its first match is the right one even if a
        // path held " -- " too; 4 is its length.
        const size_t path = record.find(" -- ") + 4;
        escaped += record.substr(0, path);
        // Unsigned matters for the formatting: 0xff in a signed char would be passed as -1 and
        // print as eight digits instead of FF.
        for (const unsigned char c : record.substr(path)) {
            // The percent sign is escaped as well, or decoding could not tell it from an escape:
            // per%cent becomes per%25cent, and the space in "a b.JPG" becomes %20.
            if (c <= ' ' || c == '%' || c >= 0x7f) {
                // Room for the percent sign, two digits and the closing NUL.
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
    // The two %* stand where the generation and the snapshot are, fields the walk has nothing to
    // compare with.
    std::vector<std::string> recipe {
        "--from-list", list, "--list-format", "%i %* %* %k %s -- %p", "--percent-decode"};
    recipe.insert(recipe.end(), tables.begin(), tables.end());
    std::vector<std::string> walk = tables;
    walk.push_back(tree.Root());
    const ScanRun listed = RunScanner(recipe);
    ASSERT_EQ(listed.ExitCode, 0) << listed.Err;
    const std::string figures = FiguresOf(listed.Out);
    // Without this check two reports that lack the same key would give the same "no" text and pass
    // as equal.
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

// Two names of one inode count once, by the first in the list, on one thread or on several
// whose blocks end between the names; two sizes for the inode are named, with exit status 1.
TEST(ListRecordTest, TheFirstNameOfAnInodeCountsWhicheverThreadReadsIt)
{
    TempTree scratch;
    // Lines of single-link files up to the byte given, as far past the last as needed; the
    // list is cut into blocks of 1 MiB.
    int64_t fillerLines = 0;
    // Each line is a file of 10 bytes with a link count of 1 and an inode above 100000, so none
    // can meet inode 7. The counter lives outside and runs on from call to call, which keeps names
    // and inodes distinct and gives the expected total at the end.
    const auto fill = [&fillerLines](std::string &list, size_t upTo, char end) {
        while (list.size() < upTo) {
            ++fillerLines;
            list += "10 1 " + std::to_string(100000 + fillerLines) + " 1 /filler/d"
                + std::to_string(fillerLines % 50) + "/f" + std::to_string(fillerLines) + ".txt"
                + end;
        }
    };
    struct Case
    {
        const char *Name;
        // The size on the second name; the first name gives 100 in every case.
        int64_t LaterSize;
        // The first name ends the first block and the later one begins the second, so that
        // another thread meets the later name first.
        bool AcrossBlocks;
        bool Null;
    };
    const std::vector<Case> cases {
        {"same size, one block", 100, false, false},
        {"other size, one block", 999, false, false},
        {"same size, across blocks", 100, true, false},
        {"other size, across blocks", 999, true, false},
        {"other size, across blocks, NUL records", 999, true, true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.Name);
        const char end = test.Null ? '\0' : '\n';
        std::string text;
        // Line numbers and totals are worked out from this count, so it starts again for each
        // case.
        fillerLines = 0;
        // The first fill stops less than one line past 300 bytes before 1 MiB, which leaves room
        // for the first name within the block. The second fill goes 100 bytes past the boundary,
        // so the later name lies in the next block.
        if (test.AcrossBlocks)
            fill(text, (size_t(1) << 20) - 300, end);
        // Records count from 1, so the first name follows fillerLines others; in the one-block
        // cases it is record 1.
        const int64_t firstLine = fillerLines + 1;
        text += std::string("100 1 7 2 /first/a.dat") + end;
        if (test.AcrossBlocks)
            fill(text, (size_t(1) << 20) + 100, end);
        text += std::to_string(test.LaterSize) + " 1 7 2 /later/b.log" + end;
        // Adds some 5000 bytes of good records, so that the later name is not the end of the list.
        fill(text, text.size() + 5000, end);
        const std::string list = scratch.Path("list");
        std::ofstream(list, std::ios::binary) << text;

        std::string expected;
        // One job must come first, as its figures are what the runs with 3 and 8 jobs are compared
        // with.
        for (const int jobs : {1, 3, 8}) {
            SCOPED_TRACE(jobs);
            std::vector<std::string> arguments {"--from-list", list, "--list-format",
                "%s %D %i %n %p", "--jobs", std::to_string(jobs), "--json", "--top", "20",
                "--by-type", "--by-size"};
            if (test.Null)
                arguments.push_back("--null");
            const ScanRun run = RunScanner(arguments);
            const bool twoSizes = test.LaterSize != 100;
            EXPECT_EQ(run.ExitCode, twoSizes ? 1 : 0) << run.Err;
            if (twoSizes) {
                // 1:7 is the device and the inode, from the %D and %i fields of the record. The
                // message must name the first name's line even when another thread read the later
                // name before it.
                const std::string named = std::string(test.Null ? "record " : "line ")
                    + std::to_string(firstLine) + ": the inode 1:7 has another size on a later "
                    + (test.Null ? "record" : "line") + "; this one's (100 bytes) is counted";
                EXPECT_NE(run.Err.find(named), std::string::npos) << run.Err;
                EXPECT_NE(run.Err.find("1 inode of the list was given more than one size"),
                    std::string::npos)
                    << run.Err;
            } else {
                EXPECT_EQ(run.Err, "");
            }
            // The 100 bytes of the first name count once, and a later size of 999 must not enter
            // the total. With fillerLines at 200, say, the total is 2100.
            const int64_t bytes = fillerLines * 10 + 100;
            EXPECT_NE(run.Out.find("\"total_bytes\": " + std::to_string(bytes)), std::string::npos)
                << bytes;
            // The later name shows up as one extra link and in no other way: the type of the first
            // name, dat, is listed and log is not.
            EXPECT_NE(run.Out.find("\"extra_links\": 1"), std::string::npos);
            EXPECT_NE(run.Out.find("\"type\": \"dat\""), std::string::npos);
            EXPECT_EQ(run.Out.find("\"type\": \"log\""), std::string::npos);
            if (jobs == 1)
                expected = FiguresOf(run.Out);
            else
                EXPECT_EQ(FiguresOf(run.Out), expected);
        }
    }
}

} // namespace
} // namespace movra
