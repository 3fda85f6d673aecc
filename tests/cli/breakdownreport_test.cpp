/*
 * Checks the slack tables from three sides: the options that choose them, the text layout, and the
 * JSON of whole scans. The option and layout tests hand their input straight to the parser and the
 * formatter, so they need no files. The scan tests build a temporary tree, run the scanner on it
 * and read its output back through Document, TallyOf and RowOf. There the tables are held against
 * the document's own totals as well as against figures worked out by hand, so a file dropped or
 * counted twice shows up as a sum that differs.
 */
#include "cli/options.h"
#include "core/numberformat.h"
#include "core/textescape.h"
#include "scan/breakdownreport.h"
#include "scan/tables.h"
#include "tests/cli/json.h"
#include "tests/cli/runscanner.h"
#include "tests/support/temptree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace movra {
namespace {

using testing::JsonValue;
using testing::ParseJson;
using testing::RunScanner;
using testing::ScanRun;
using testing::TempTree;

// No table means no settings: --at alone picks a size but nothing to show at it, so it yields
// none. --top feeds the folder limit, and the type limit too once --by-type is given; without it,
// --subtrees and --by-type each fall back to 20 rows.
TEST(BreakdownOptionsTest, TheOptionsChooseTablesLimitAndClusterSize)
{
    struct Case
    {
        std::vector<std::string_view> Arguments;
        // Whether the arguments ask for a table at all. When false, the figures after it are never
        // compared.
        bool Made;
        int64_t ClusterSize;
        size_t FolderLimit;
        bool Subtrees;
        size_t TypeLimit;
        bool BySize;
    };
    // The volume's own cluster size is 8192 here.
    const Case cases[] = {
        {{}, false, 0, 0, false, 0, false},
        {{"--at", "64K"}, false, 0, 0, false, 0, false},
        {{"--top", "5"}, true, 8192, 5, false, 0, false},
        {{"--top=7", "--subtrees"}, true, 8192, 7, true, 0, false},
        {{"--subtrees"}, true, 8192, 20, true, 0, false},
        {{"--by-type"}, true, 8192, 0, false, 20, false},
        {{"--by-type", "--top", "3"}, true, 8192, 3, false, 3, false},
        {{"--by-size", "--at", "512"}, true, 512, 0, false, 0, true},
        {{"--by-size", "--at=1G"}, true, 1 << 30, 0, false, 0, true},
    };
    for (const Case &c : cases) {
        const ParsedOptions parsed = ParseOptions(c.Arguments);
        ASSERT_EQ(parsed.Error, "");
        const auto settings = BreakdownSettingsFor(parsed.Options, 8192);
        SCOPED_TRACE(c.Arguments.empty() ? "" : std::string(c.Arguments.front()));
        ASSERT_EQ(settings.has_value(), c.Made);
        // The assertion above has already matched the absence with Made, so there is nothing left
        // to compare.
        if (!settings)
            continue;
        EXPECT_EQ(settings->ClusterSize, c.ClusterSize);
        EXPECT_EQ(settings->FolderLimit, c.FolderLimit);
        EXPECT_EQ(settings->Subtrees, c.Subtrees);
        EXPECT_EQ(settings->TypeLimit, c.TypeLimit);
        EXPECT_EQ(settings->BySize, c.BySize);
    }
    // A volume that could not be queried.
    const auto settings = BreakdownSettingsFor(ParseOptions({"--by-size"}).Options, std::nullopt);
    // With no size from the volume and none from --at, the tables use 4096. The check has to stop
    // the test here, since the next line dereferences the optional.
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->ClusterSize, 4096);

    // Each message is compared whole, so a change of wording must be made here too. The limits are
    // inclusive: 100001 fails where 100000 is the last allowed, and 2G fails while 1G passes
    // above. --at takes a single size, hence the refusal of a list, and trailing characters as in
    // 3x spoil a number.
    const std::pair<std::vector<std::string_view>, std::string> bad[] = {
        {{"--top"}, "option '--top' needs a value (N)"},
        {{"--top", "0"}, "bad number of folders '0' (1 to 100000)"},
        {{"--top", "100001"}, "bad number of folders '100001' (1 to 100000)"},
        {{"--top=3x"}, "bad number of folders '3x' (1 to 100000)"},
        {{"--at"}, "option '--at' needs a value (SIZE)"},
        {{"--at", "2G"}, "bad cluster size '2G' (sizes such as 512, 4K or 1M, from 1 byte to 1G)"},
        {{"--at", "4K,8K"},
            "bad cluster size '4K,8K' (sizes such as 512, 4K or 1M, from 1 byte to 1G)"},
        {{"--by-size=yes"}, "option '--by-size' takes no value"},
        {{"--subtrees=1"}, "option '--subtrees' takes no value"},
    };
    for (const auto &[arguments, message] : bad)
        EXPECT_EQ(ParseOptions(arguments).Error, message);
}

// Band 0 holds empty files; band n from 1 to 30 runs from 2^(n-1) up to but not including 2^n.
// Band 10 thus starts at 2^9 = 512 and ends before 1024. Band 31 has no upper end.
TEST(BreakdownTextTest, SizeBandNames)
{
    const std::pair<int, std::string_view> cases[] = {{0, "0 B"}, {1, "1 B"}, {2, "[2 B, 4 B)"},
        {10, "[512 B, 1 KiB)"}, {11, "[1 KiB, 2 KiB)"}, {21, "[1 MiB, 2 MiB)"},
        {30, "[512 MiB, 1 GiB)"}, {31, "≥ 1 GiB"}};
    for (const auto &[band, label] : cases)
        EXPECT_EQ(SizeBandLabel(band), label) << band;
}

// The cells of the bar after the numbers of a histogram line, in eighths.
int BarEighths(std::string_view line)
{
    // Each key is a single character of three bytes in UTF-8, which is why the scan below compares
    // three bytes at a time.
    static const std::map<std::string, int> blocks {
        {"█", 8}, {"▉", 7}, {"▊", 6}, {"▋", 5}, {"▌", 4}, {"▍", 3}, {"▎", 2}, {"▏", 1}};
    int eighths = 0;
    for (size_t i = 0; i + 3 <= line.size(); ++i) {
        const auto found = blocks.find(std::string(line.substr(i, 3)));
        if (found != blocks.end()) {
            eighths += found->second;
            // Together with the loop's own step this passes the whole character. Anything that is
            // not a block advances by one byte and adds nothing, so labels and figures may stand
            // in the same line.
            i += 2;
        }
    }
    return eighths;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A band's figures are files, bytes and slack. Band 1 has the largest slack, ten files of one byte
// losing 4095 each, and so sets the scale for the other bars. Band 5 has files but no slack, to
// tell that case from a band without files.
TEST(BreakdownTextTest, HistogramBarsScaleToTheTerminalWidth)
{
    BreakdownResult result;
    result.Settings.ClusterSize = 4096;
    result.Settings.BySize = true;
    result.Bands[1] = {10, 10, 40950};
    result.Bands[3] = {1, 5, 4091};
    result.Bands[5] = {3, 60, 0};
    // A slack so small beside the largest that it would round to nothing.
    result.Bands[12] = {1, 4095, 1};
    for (const int columns : {60, 80, 132, 20}) {
        SCOPED_TRACE(columns);
        const std::vector<std::string> lines =
            Lines(FormatBreakdownText(result, TextStyle {{",", "."}, false}, columns));
        // An empty line, the title and the column heads, then bands 1 to 12. Band n therefore
        // stands at index n + 2.
        ASSERT_EQ(lines.size(), 2u + 1 + 12);
        EXPECT_EQ(lines[0], "");
        EXPECT_EQ(lines[1], "Slack by file size, at 4,096-byte clusters");
        EXPECT_EQ(lines[2].substr(0, 8), "  Size  ");
        // From the first band with files to the last, the empty ones between included.
        EXPECT_EQ(lines[3].substr(0, 5), "  1 B");
        EXPECT_EQ(lines.back().substr(0, 16), "  [2 KiB, 4 KiB)");
        // The longest bar fills what the numbers leave, down to a least width.
        const int header = Utf8Length(lines[2]);
        // Two columns part the figures from the bar and one stays free at the right edge: a header
        // of 40 columns on a terminal of 80 would leave 37 for the bar, a line of 79. At 20
        // columns the least width of 10 takes over, and the line may then be wider than the
        // terminal.
        const int full = std::max(10, columns - header - 3);
        EXPECT_EQ(BarEighths(lines[3]), full * 8);
        EXPECT_EQ(Utf8Length(lines[3]), header + 2 + full);
        EXPECT_LE(Utf8Length(lines[3]), std::max(columns - 1, header + 12));
        // Adding 20475, half of the largest slack, rounds to the nearest eighth. With a full bar
        // of 10 cells this is (80 * 4091 + 20475) / 40950 = 8 eighths, one whole cell.
        EXPECT_EQ(BarEighths(lines[5]), (full * 8 * 4091 + 20475) / 40950);
        EXPECT_EQ(BarEighths(lines[4]), 0);
        EXPECT_EQ(BarEighths(lines[7]), 0);
        // The same rounding would give 0 for a slack of 1; a band that loses anything still gets
        // the thinnest block.
        EXPECT_EQ(BarEighths(lines.back()), 1);
    }
}

// The folders are given with the smaller slack first and must come out that way: the formatter
// keeps the order of the result and does not sort. The line break in a folder's name has to be
// escaped, or it would split the row.
TEST(BreakdownTextTest, TablesNameTheirRowsAndSumTheOtherTypes)
{
    BreakdownResult result;
    result.Settings.ClusterSize = 512;
    result.Settings.FolderLimit = 2;
    result.Settings.TypeLimit = 2;
    result.Folders = {{"/a\nb", {2, 1000, 24}}, {"/c", {1, 1, 511}}};
    result.Types = {{"txt", {3, 3, 1533}}, {"", {1, 7, 505}}};
    result.OtherTypes = {4, 2048, 0};
    result.OtherTypeCount = 2;
    const std::string text = FormatBreakdownText(result, TextStyle {{".", ","}, false}, 80);
    EXPECT_EQ(text,
        "\nFolders whose own files lose the most slack, at 512-byte clusters\n"
        "  Slack  Files  Bytes  Folder\n"
        "     24      2  1.000  /a\\nb\n"
        "    511      1      1  /c\n"
        "\nSlack by file type, at 512-byte clusters\n"
        "  Type             Files  Bytes  Slack\n"
        "  .txt                 3      3  1.533\n"
        "  (no extension)       1      7    505\n"
        "  (2 other types)      4  2.048      0\n");

    // Names are padded by the columns they take: a combining mark takes none, a wide character
    // two, so that the figures after them stay in line.
    result.Folders.clear();
    // A limit of 0 leaves out the whole folder table. Likewise the count of other types, not their
    // tally, decides on the last row: OtherTypes still holds four files here, yet no row is
    // expected for them.
    result.Settings.FolderLimit = 0;
    result.Types = {{"cafe\xcc\x81", {1, 1, 1}}, {"\xe6\x97\xa5", {1, 1, 1}}, {"ab", {1, 1, 1}}};
    result.OtherTypeCount = 0;
    EXPECT_EQ(FormatBreakdownText(result, TextStyle {{".", ","}, false}, 80),
        "\nSlack by file type, at 512-byte clusters\n"
        "  Type   Files  Bytes  Slack\n"
        "  .cafe\xcc\x81      1      1      1\n"
        "  .\xe6\x97\xa5        1      1      1\n"
        "  .ab        1      1      1\n");
}

// A failed parse is recorded and an empty value returned, since gtest's ASSERT macros cannot be
// used in a function that returns something. The caller goes on and its own checks fail in turn.
JsonValue Document(const ScanRun &run)
{
    std::string error;
    const auto json = ParseJson(run.Out, &error);
    EXPECT_TRUE(json.has_value()) << error << "\n" << run.Out;
    return json.value_or(JsonValue {});
}

SlackTally TallyOf(const JsonValue &entry)
{
    return {entry["files"].Integer(), entry["bytes"].Integer(), entry["slack"].Integer()};
}

// The reference points into doc, which must outlive it. With no matching row there is nothing to
// refer to, so it throws, which gtest by default reports as a failure of the test.
const JsonValue &RowOf(const JsonValue &doc, int64_t clusterSize)
{
    for (const JsonValue &row : doc["rows"].Items) {
        if (row["cluster_size"].Integer() == clusterSize)
            return row;
    }
    throw std::runtime_error("no row of " + std::to_string(clusterSize));
}

// Several types and sizes at the bands' edges, a hard link, and names a terminal or a JSON
// reader could stumble over.
class BreakdownTree : public ::testing::Test
{
protected:
    // The link is made after the loop because the file it points to has to exist. The huge file is
    // sparse, so it reaches the last band without a gigabyte being written.
    void SetUp() override
    {
        for (const auto &[name, size] : files)
            tree.File(name, size);
        tree.Sparse("big/huge.iso", int64_t(1) << 30);
        tree.HardLink("docs/b.TXT", "other/b-again.txt");
    }

    // The literal is split after \xff because the d of "dir" is a hex digit and would be read as
    // part of the escape. The types test three rules: TXT counts as txt, .profile has no
    // extension, and of .tar.gz only gz counts.
    const std::vector<std::pair<std::string, int64_t>> files {{"zero.dat", 0}, {"one.dat", 1},
        {"docs/a.txt", 2}, {"docs/b.TXT", 3}, {"docs/c.md", 4}, {"docs/d", 5000},
        {"odd/new\nline/x.q\"uote", 100}, {std::string("odd/bad\xff") + "dir/y.\xfe", 200},
        {"odd/back\\slash.tar.gz", 70000}, {".profile", 10}};
    TempTree tree;
};

TEST_F(BreakdownTree, JsonTablesAddUpToTheRowOfTheirClusterSize)
{
    // One job and six must give the same figures, so the result may not depend on how the work is
    // shared out.
    for (const char *jobs : {"1", "6"}) {
        SCOPED_TRACE(jobs);
        // A limit of 100 exceeds the folders and types of this tree. Nothing is cut off, which the
        // sums below rely on.
        const ScanRun run = RunScanner({"--folder", "--json", "--jobs", jobs, "--top", "100",
            "--subtrees", "--by-type", "--by-size", "--at", "2K", tree.Root()});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        const JsonValue doc = Document(run);
        EXPECT_EQ(doc["at"].Integer(), 2048);
        // The hard link counts once.
        EXPECT_EQ(doc["files"].Integer(), static_cast<int64_t>(files.size()) + 1);
        const JsonValue &row = RowOf(doc, 2048);
        const SlackTally totals {
            doc["files"].Integer(), doc["total_bytes"].Integer(), row["slack"].Integer()};

        // Starting from the rest makes the sum cover every type whether listed or not; the check
        // further down shows that the rest is empty here.
        SlackTally types = TallyOf(doc["by_type_rest"]);
        std::set<std::string> names;
        for (const JsonValue &entry : doc["by_type"].Items) {
            types.Add(TallyOf(entry));
            names.insert(entry["type"].Text);
        }
        EXPECT_EQ(types, totals);
        EXPECT_EQ(doc["by_type_rest"]["types"].Integer(), 0);
        const std::set<std::string> expectedTypes {
            "", "dat", "txt", "md", "q\"uote", "\\xfe", "gz", "iso"};
        EXPECT_EQ(names, expectedTypes);

        SlackTally bands;
        const JsonValue &bySize = doc["by_size"];
        ASSERT_EQ(bySize.Items.size(), static_cast<size_t>(SizeBandCount));
        for (const JsonValue &band : bySize.Items)
            bands.Add(TallyOf(band));
        EXPECT_EQ(bands, totals);
        // 0, 1, 2 and 3 (one of them linked twice), 4 bytes; 1 GiB opens the last band.
        const std::pair<int, SlackTally> edges[] = {{0, {1, 0, 0}}, {1, {1, 1, 2047}},
            {2, {2, 5, 4091}}, {3, {1, 4, 2044}}, {31, {1, int64_t(1) << 30, 0}}};
        // Worked at 2048 bytes: the files of 2 and 3 bytes share band 2 and lose 2046 + 2045 =
        // 4091. The gigabyte is a multiple of the cluster size and loses nothing, as does the
        // empty file.
        for (const auto &[band, tally] : edges) {
            SCOPED_TRACE(band);
            EXPECT_EQ(TallyOf(bySize[band]), tally);
            EXPECT_EQ(bySize[band]["from"].Integer(), SizeBandFrom(band));
        }
        // In the JSON the upper end is the last size inside the band, 3, where the text label
        // names the first size beyond it, 4 B.
        EXPECT_EQ(bySize[2]["to"].Integer(), 3);
        EXPECT_TRUE(bySize[SizeBandCount - 1]["to"].IsNull());

        SlackTally folders;
        std::map<std::string, SlackTally> own;
        for (const JsonValue &entry : doc["top_folders"].Items) {
            folders.Add(TallyOf(entry));
            own[entry["path"].Text] = TallyOf(entry);
        }
        EXPECT_EQ(folders, totals);
        // The document carries names in escaped form, so the lookup key must be escaped too. A key
        // that is not found would give a default tally and fail the comparison.
        EXPECT_EQ(own[EscapeName(tree.Path("odd/new\nline"))], (SlackTally {1, 100, 1948}));
        EXPECT_EQ(own[EscapeName(tree.Path(std::string("odd/bad\xff") + "dir"))],
            (SlackTally {1, 200, 1848}));
        EXPECT_EQ(own[tree.Path("big")], (SlackTally {1, int64_t(1) << 30, 0}));
        // b.TXT counts in one of its two folders.
        EXPECT_EQ(own[tree.Path("docs")].Files + own[tree.Path("other")].Files, 4);

        ASSERT_FALSE(doc["top_subtrees"].Items.empty());
        // The root's subtree contains every other one, so it comes first and equals the totals.
        const JsonValue &whole = doc["top_subtrees"][0];
        EXPECT_EQ(whole["path"].Text, tree.Root());
        EXPECT_EQ(TallyOf(whole), totals);
    }
}

TEST(BreakdownScanTest, TopFoldersInTheirOrderAndMoreTypesThanTheLimit)
{
    TempTree tree;
    // At 4096-byte clusters folder k loses 4096 - k for each of its files.
    const std::vector<std::pair<std::string, int>> folders {
        {"few", 1}, {"most", 4}, {"some", 2}, {"more", 3}, {"none", 0}};
    // Counts on across the folders, so the ten files get ten different extensions, e0 to e9.
    int extension = 0;
    for (const auto &[folder, count] : folders) {
        for (int i = 0; i < count; ++i)
            tree.File(folder + "/f" + std::to_string(i) + ".e" + std::to_string(extension++), 1);
    }
    // A count of 0 creates no file and hence no folder, so this one is made by itself.
    tree.Dir("none");
    const ScanRun run = RunScanner(
        {"--folder", "--json", "--at", "4K", "--top", "3", "--subtrees", "--by-type", tree.Root()});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const JsonValue doc = Document(run);
    const JsonValue &top = doc["top_folders"];
    ASSERT_EQ(top.Items.size(), 3u);
    const std::pair<std::string, SlackTally> expected[] = {
        {"most", {4, 4, 4 * 4095}}, {"more", {3, 3, 3 * 4095}}, {"some", {2, 2, 2 * 4095}}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(top[i]["path"].Text, tree.Path(expected[i].first));
        EXPECT_EQ(TallyOf(top[i]), expected[i].second);
    }
    const JsonValue &subtrees = doc["top_subtrees"];
    ASSERT_EQ(subtrees.Items.size(), 3u);
    // The root leads with the slack of all ten files, 40950, followed by "most" with 4 * 4095 =
    // 16380.
    EXPECT_EQ(subtrees[0]["path"].Text, tree.Root());
    EXPECT_EQ(subtrees[1]["path"].Text, tree.Path("most"));

    // Ten types, one file each with the same slack: the smallest names first, the rest summed.
    const JsonValue &types = doc["by_type"];
    ASSERT_EQ(types.Items.size(), 3u);
    EXPECT_EQ(types[0]["type"].Text, "e0");
    EXPECT_EQ(types[1]["type"].Text, "e1");
    EXPECT_EQ(types[2]["type"].Text, "e2");
    const JsonValue &rest = doc["by_type_rest"];
    EXPECT_EQ(rest["types"].Integer(), 7);
    EXPECT_EQ(TallyOf(rest), (SlackTally {7, 7, 7 * 4095}));
}

TEST(BreakdownScanTest, WithoutTheOptionsTheDocumentHasNoTables)
{
    TempTree tree;
    tree.File("a.txt", 10);
    const ScanRun plain = RunScanner({"--folder", "--json", tree.Root()});
    const JsonValue doc = Document(plain);
    for (const char *member : {"at", "top_folders", "top_subtrees", "by_type", "by_size"})
        EXPECT_FALSE(doc.Has(member)) << member;

    // The tables at the volume's own size unless told otherwise.
    const ScanRun sized = RunScanner({"--folder", "--json", "--by-size", tree.Root()});
    const JsonValue withBands = Document(sized);
    EXPECT_EQ(withBands["at"].Integer(), withBands["cluster_size"].Integer());
    EXPECT_FALSE(withBands.Has("top_folders"));
    EXPECT_FALSE(withBands.Has("by_type"));

    // Without --json the same options give text. The searches stop before the cluster size, which
    // depends on the volume the test runs on.
    const ScanRun text = RunScanner({"--folder", "--by-size", "--top", "1", tree.Root()});
    EXPECT_NE(
        text.Out.find("\nFolders whose own files lose the most slack, at "), std::string::npos);
    EXPECT_NE(text.Out.find("\nSlack by file size, at "), std::string::npos);
    EXPECT_EQ(text.Out.find("Slack by file type"), std::string::npos);
}

} // namespace
} // namespace movra
