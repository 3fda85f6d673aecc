/*
 * Checks how scan figures are turned into text, JSON and failure lines, and how cluster counts and
 * slack are tallied. Most tests start from one sample result, change the fields under test, and
 * pass it straight to the formatter, so no disk is scanned. Text is compared as exact lines or
 * searched for fragments, while JSON is parsed again before its values are read. The table rows
 * are a separate copy of the totals, so a test that replaces the totals has to copy the rows
 * again. The last test feeds the same file sizes to two tallying types and expects equal rows.
 */
#include "scan/scanreport.h"

#include "scan/rowtally.h"
#include "tests/cli/json.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>
#include <sstream>

namespace movra {
namespace {

using testing::ParseJson;

// Splits text at newlines and drops them. A final newline adds no empty entry, but blank lines
// inside the text stay as empty strings, so the expected lists must contain them.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// One file of 70000 bytes on a volume of 65000 clusters of 32 KB.
ScanResult Sample()
{
    ScanResult result;
    result.Path = "/media/card/DCIM";
    result.Root = "/media/card";
    result.Volume = MountedVolume {"/media/card", "/dev/sdb1", "vfat"};
    result.Geometry = VolumeGeometry {32768, 65000};
    // Has to run before the rows are copied below, since adding the file is what fills the cluster
    // table.
    result.Totals.AddFile(70000);
    result.Report.AllocatedMeasured = 98304;
    result.Rows.assign(result.Totals.ClusterTable.begin(), result.Totals.ClusterTable.end());
    // Zero-based index into the rows: 512, 2,048, 4,096, 8,192, 16,384, then 32,768 at 5, matching
    // the cluster size in the geometry. Tests use -1 when no row is to be marked.
    result.OwnRow = 5;
    // 70,000 bytes need 3 clusters of 32,768, which is 98,304 bytes and leaves 28,304 of slack.
    result.ModelledAllocation = 98304;
    result.Jobs = 4;
    return result;
}

// Compares the complete report line by line, so column widths, blank lines and order are all fixed
// here. Capacity is derived: 32,768 times 65,000 gives 2,129,920,000. The share is slack over
// allocated bytes, for example 1,680 of 71,680 is 2.3 %.
TEST(ScanReportTest, TextShowsTheFiguresGroupedAndMarksTheOwnRow)
{
    const std::vector<std::string> lines = Lines(FormatText(Sample(), {}));
    const std::vector<std::string> expected {
        "Volume        /media/card  (vfat on /dev/sdb1)",
        "Scanned       /media/card  (the whole volume)",
        "Capacity      2,129,920,000 bytes",
        "Cluster size  32,768 bytes",
        "Files         1",
        "Total bytes   70,000",
        "Allocated     98,304 bytes by the filesystem's block counts",
        "              98,304 bytes in the model at 32,768-byte clusters",
        "",
        "  Cluster size  Clusters  Allocated   Slack  Slack %",
        "           512       137     70,144     144    0.2 %",
        "         2,048        35     71,680   1,680    2.3 %",
        "         4,096        18     73,728   3,728    5.1 %",
        "         8,192         9     73,728   3,728    5.1 %",
        "        16,384         5     81,920  11,920   14.6 %",
        "*       32,768         3     98,304  28,304   28.8 %",
        "        65,536         2    131,072  61,072   46.6 %",
        "* the volume's own cluster size",
        "",
        "On disk",
        "  Extents       not read (the scan holds no figures of them)",
    };
    EXPECT_EQ(lines, expected);
}

// The block lists only the causes that are there, and never a compressed size it does not know.
TEST(ScanReportTest, OnDiskBlockNamesEachCauseThatIsThere)
{
    ScanResult result = Sample();
    // Switches the last block from the "not read" line to the figures set below.
    result.Report.DiskRead = true;
    DiskUse &disk = result.Report.Disk;
    disk.Allocated = 65536;
    disk.Slack = 0;
    // The file's length less its hole: 70,000 - 4,096 = 65,904, the number expected in the Held
    // line.
    disk.Held = 70000 - 4096;
    disk.Holes = {4096, 1};
    disk.Compressed = {61440, 1};
    // One file with an unknown compressed size changes three outputs: the Allocated line gains a
    // clause beside its number, the Compressed line says "unknown", and the JSON value becomes
    // null.
    disk.CompressedUnknown = 1;
    disk.Measured = 1;
    const std::string text = FormatText(result, {});
    // Takes everything from the heading to the end of the text, so the comparison also proves that
    // nothing follows this block. If the heading is missing, substr throws and the test fails.
    const std::string block = text.substr(text.find("On disk\n"));
    EXPECT_EQ(block,
        "On disk\n"
        "  Unit          32,768 bytes (fragment size)\n"
        "  Allocated     65,536 bytes and the compressed extents of 1 file, whose size on disk is "
        "unknown (it takes root to read)\n"
        "  Slack         0 bytes\n"
        "  Held          65,904 bytes of the files' bytes, holes left out\n"
        "  Holes         4,096 bytes in 1 file\n"
        "  Compressed    61,440 bytes in 1 file, size on disk unknown\n"
        "  Extents       read for 1 file\n");
    const auto doc = ParseJson(FormatJson(result));
    ASSERT_TRUE(doc);
    EXPECT_TRUE((*doc)["slack_applies"].Boolean);
    EXPECT_TRUE((*doc)["disk"]["compressed_on_disk"].IsNull());
    EXPECT_EQ((*doc)["disk"]["holes"]["bytes"].Integer(), 4096);

    // A volume that packs its tails: slack does not apply, said in both forms.
    result.Geometry->Unit.SlackApplies = false;
    // This phrase is placed inside a longer sentence after "this filesystem", so it has to read on
    // from there and carry no full stop of its own.
    result.Geometry->Unit.WhyNot = "packs the tails of files together";
    result.OwnRow = -1;
    EXPECT_NE(FormatText(result, {})
                  .find("  Slack         does not apply: this filesystem packs "
                        "the tails of files together; no row is the waste "
                        "that is real\n"),
        std::string::npos);
    EXPECT_FALSE((*ParseJson(FormatJson(result)))["slack_applies"].Boolean);
}

// Both warnings come before the normal figures, the interruption first. Denied and vanished
// directories are added into one number, here 2 + 1 = 3.
TEST(ScanReportTest, TextFlagsPartialAndIncompleteScans)
{
    ScanResult result = Sample();
    result.Report.Cancelled = true;
    result.Report.AccessDenied = 2;
    result.Report.Vanished = 1;
    result.Geometry.reset();
    result.OwnRow = -1;
    result.ModelledAllocation.reset();
    result.Totals = ScanTotals {};
    // An empty file takes no clusters at any size, so allocated bytes are 0 and the share would be
    // a division by zero; the table prints "-" instead.
    result.Totals.AddFile(0);
    result.Rows.assign(result.Totals.ClusterTable.begin(), result.Totals.ClusterTable.end());
    const std::string text = FormatText(result, {});
    const std::vector<std::string> lines = Lines(text);
    // Stops the test here if the report is too short, because the next checks index into the list.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(
        lines[0], "PARTIAL: the scan was interrupted; the figures cover only what was walked.");
    EXPECT_EQ(lines[1],
        "INCOMPLETE: 3 directories could not be read; their files are not in the figures.");
    EXPECT_NE(text.find("Capacity      unknown"), std::string::npos);
    // With no modelled allocation and no own row, the model line and the footnote are left out
    // altogether, not printed with a zero or a blank.
    EXPECT_EQ(text.find("in the model"), std::string::npos);
    EXPECT_EQ(text.find("own cluster size"), std::string::npos);
    // Nothing allocated: no percentage to show.
    EXPECT_NE(text.find("           512         0          0      0        -"), std::string::npos)
        << text;
}

TEST(ScanReportTest, TextTakesTheLocaleSeparatorsAndHumanSizes)
{
    // The first pair is the thousands separator and the decimal mark; the flag after it selects
    // human sizes.
    const std::vector<std::string> german = Lines(FormatText(Sample(), {{".", ","}, false}));
    EXPECT_EQ(german[2], "Capacity      2.129.920.000 bytes");
    EXPECT_EQ(german[11], "         2.048        35     71.680   1.680    2,3 %");
    EXPECT_EQ(german[16], "        65.536         2    131.072  61.072   46,6 %");

    // Human sizes use steps of 1024 and round up to one decimal: 1,680 bytes are 1.64 K and print
    // as 1.7K. Values under 1024, such as the slack of 144, stay plain numbers. Percentages are
    // still worked out from the bytes, and the columns shrink to fit the shorter text.
    const std::vector<std::string> human = Lines(FormatText(Sample(), {{}, true}));
    const std::vector<std::string> expected {
        "Volume        /media/card  (vfat on /dev/sdb1)",
        "Scanned       /media/card  (the whole volume)",
        "Capacity      2.0G",
        "Cluster size  32.0K",
        "Files         1",
        "Total bytes   68.4K",
        "Allocated     96.0K by the filesystem's block counts",
        "              96.0K in the model at 32.0K clusters",
        "",
        "  Cluster size  Clusters  Allocated  Slack  Slack %",
        "           512       137      68.5K    144    0.2 %",
        "          2.0K        35      70.0K   1.7K    2.3 %",
        "          4.0K        18      72.0K   3.7K    5.1 %",
        "          8.0K         9      72.0K   3.7K    5.1 %",
        "         16.0K         5      80.0K  11.7K   14.6 %",
        "*        32.0K         3      96.0K  27.7K   28.8 %",
        "         64.0K         2     128.0K  59.7K   46.6 %",
        "* the volume's own cluster size",
        "",
        "On disk",
        "  Extents       not read (the scan holds no figures of them)",
    };
    EXPECT_EQ(human, expected);
}

TEST(ScanReportTest, TextNeverRoundsAShareUpToAHundredOrShowsAWrappedSum)
{
    ScanResult result = Sample();
    // 3 bytes in one cluster of 8192: 8,189 of 8,192 bytes are slack, 99.96 %.
    RowTally tally({8192});
    tally.AddFile(3);
    result.Rows = tally.Rows();
    result.OwnRow = -1;
    // Rounding to the nearest tenth would print 100.0 % although 3 bytes are in use, so the
    // expected share stops at 99.9.
    EXPECT_NE(FormatText(result, {}).find("8,189   99.9 %\n"), std::string::npos)
        << FormatText(result, {});

    // Two files of 2^62 bytes: every sum is 2^63 or more, shown exactly and never negative.
    result.Totals = ScanTotals {};
    // 2^62 fits a signed 64-bit integer, but two of them make 2^63, one more than its maximum.
    // Each file fills its clusters exactly, so slack stays 0; at 512 bytes they take 2 times 2^53
    // = 2^54 clusters.
    result.Totals.AddFile(int64_t(1) << 62);
    result.Totals.AddFile(int64_t(1) << 62);
    result.Rows.assign(result.Totals.ClusterTable.begin(), result.Totals.ClusterTable.end());
    const std::string text = FormatText(result, {});
    EXPECT_NE(text.find("Total bytes   9,223,372,036,854,775,808\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  9,223,372,036,854,775,808      0    0.0 %"), std::string::npos) << text;
    // Looks for a minus sign directly before a digit, so the hyphen in "32,768-byte" does not
    // match.
    EXPECT_FALSE(std::regex_search(text, std::regex("-[0-9]"))) << text;
    const auto json = ParseJson(FormatJson(result));
    ASSERT_TRUE(json.has_value());
    // Compares the digits as written, as 2^63 is out of range for a signed 64-bit integer.
    EXPECT_EQ((*json)["total_bytes"].Text, "9223372036854775808");
    EXPECT_EQ((*json)["rows"][0]["allocated"].Text, "9223372036854775808");
    EXPECT_EQ((*json)["rows"][0]["clusters"].Text, "18014398509481984");
}

TEST(ScanReportTest, ScopeOfTheScanIsSaid)
{
    ScanResult result = Sample();
    result.Failures = {};
    EXPECT_NE(FormatText(result, {}).find("(the whole volume)"), std::string::npos);
    // A mount whose root is a directory inside the volume shows just part of it, so the scan may
    // no longer claim the whole volume, even though the scanned path is unchanged.
    result.Volume->FsRoot = "/usr/share/doc";
    const std::string bound = FormatText(result, {});
    EXPECT_EQ(bound.find("whole volume"), std::string::npos) << bound;
    EXPECT_NE(bound.find("Scanned       /media/card  (the whole mount; it shows only "
                         "/usr/share/doc of its volume)\n"),
        std::string::npos)
        << bound;
    auto json = ParseJson(FormatJson(result));
    ASSERT_TRUE(json.has_value());
    EXPECT_FALSE((*json)["whole_volume"].Boolean);
    EXPECT_EQ((*json)["mount_fs_root"].Text, "/usr/share/doc");
    // The folder wording wins over the mount wording: the mount root set above is still in place.
    result.Folder = true;
    EXPECT_NE(FormatText(result, {}).find("(this folder only)"), std::string::npos);

    // One unreadable directory is one directory.
    result.Report.AccessDenied = 1;
    EXPECT_NE(
        FormatText(result, {})
            .find("INCOMPLETE: 1 directory could not be read; its files are not in the figures."),
        std::string::npos);
}

TEST(ScanReportTest, JsonCarriesEveryFigure)
{
    ScanResult result = Sample();
    // The newline and the byte 0xff, which is not valid UTF-8, must come back from the parser as
    // visible backslash escapes. The directory counts are separate fields from this list, so both
    // are set.
    result.Failures = {{"/media/card/bad\n\xff", DirFailure::AccessDenied, EACCES},
        {"/media/card/gone", DirFailure::Vanished, ENOENT}};
    result.Report.AccessDenied = 1;
    result.Report.Vanished = 1;
    std::string error;
    const auto json = ParseJson(FormatJson(result), &error);
    ASSERT_TRUE(json.has_value()) << error;
    const auto &doc = *json;
    EXPECT_EQ(doc["path"].Text, "/media/card/DCIM");
    EXPECT_EQ(doc["root"].Text, "/media/card");
    EXPECT_EQ(doc["fs_type"].Text, "vfat");
    EXPECT_EQ(doc["cluster_size"].Integer(), 32768);
    EXPECT_EQ(doc["capacity"].Integer(), 2129920000);
    EXPECT_EQ(doc["files"].Integer(), 1);
    EXPECT_EQ(doc["total_bytes"].Integer(), 70000);
    EXPECT_EQ(doc["allocated_bytes_measured"].Integer(), 98304);
    EXPECT_EQ(doc["allocated_bytes_modelled"].Integer(), 98304);
    EXPECT_EQ(doc["unreadable_dirs"].Integer(), 2);
    EXPECT_FALSE(doc["partial"].Boolean);
    EXPECT_EQ(doc["jobs"].Integer(), 4);
    EXPECT_TRUE(doc["whole_volume"].Boolean);
    // The sample sets no mount root, and the JSON then gives "/", which goes with whole_volume
    // being true.
    EXPECT_EQ(doc["mount_fs_root"].Text, "/");
    ASSERT_EQ(doc["failures"].Items.size(), 2u);
    EXPECT_EQ(doc["failures"][0]["path"].Text, "/media/card/bad\\n\\xff");
    EXPECT_EQ(doc["failures"][0]["cause"].Text, "access denied");
    EXPECT_EQ(doc["failures"][1]["cause"].Text, "vanished");
    const auto &rows = doc["rows"];
    ASSERT_EQ(rows.Items.size(), 7u);
    EXPECT_EQ(rows[6]["cluster_size"].Integer(), 65536);
    EXPECT_EQ(rows[6]["clusters"].Integer(), 2);
    EXPECT_EQ(rows[6]["allocated"].Integer(), 131072);
    EXPECT_EQ(rows[6]["slack"].Integer(), 61072);
    // The JSON share is not rounded as in the text. 61,072 / 131,072 has a power of two below the
    // line, so its decimal form ends and can be compared exactly.
    EXPECT_EQ(rows[6]["slack_percent"].Text, "46.59423828125");
    EXPECT_EQ(rows[1]["slack_percent"].Text, "2.34375");
    for (size_t i = 0; i < rows.Items.size(); ++i)
        EXPECT_EQ(rows[i]["own"].Boolean, i == 5);
}

// Starts from a bare result with no volume, geometry or modelled figure. The keys must still be
// there with null values, so a reader can tell unknown from zero.
TEST(ScanReportTest, JsonUsesNullForWhatIsUnknown)
{
    ScanResult result;
    result.Path = result.Root = "/x";
    result.Totals.AddFile(0);
    RowTally tally({4096, 1 << 20});
    tally.AddFile(0);
    result.Rows = tally.Rows();
    const auto json = ParseJson(FormatJson(result));
    ASSERT_TRUE(json.has_value());
    for (const char *key :
        {"cluster_size", "capacity", "allocated_bytes_modelled", "fs_type", "device"})
        EXPECT_TRUE((*json)[key].IsNull()) << key;
    ASSERT_EQ((*json)["rows"].Items.size(), 2u);
    // No clusters means no allocated bytes to divide by, so the share is null here, unlike the
    // real zero checked below.
    EXPECT_TRUE((*json)["rows"][1]["slack_percent"].IsNull());
    EXPECT_EQ((*json)["rows"][1]["cluster_size"].Integer(), 1 << 20);

    // A percentage of exactly zero is still written as a real number.
    result.Rows = {{4096, 1, 0}};
    const auto zero = ParseJson(FormatJson(result));
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ((*zero)["rows"][0]["slack_percent"].Text, "0.0");
}

TEST(ScanReportTest, FailureLinesAreEscapedAndCounted)
{
    ScanResult result;
    // With no failures there is no summary line either, so the output is completely empty.
    EXPECT_EQ(FormatFailures(result), "");
    result.Failures = {{"/t/locked\ndir", DirFailure::AccessDenied, EACCES}};
    result.Report.AccessDenied = 1;
    // One line for each failure, then a summary line. The line holds the system's message for the
    // error number followed by the cause in brackets, and the newline in the path is escaped so
    // that it cannot split the line.
    EXPECT_EQ(FormatFailures(result),
        "movra-scan: cannot read /t/locked\\ndir: Permission denied (access denied)\n"
        "movra-scan: 1 directory could not be read; the totals leave out what they hold\n");
}

TEST(RowTallyTest, MatchesTheSevenRowsAndTakesAnySize)
{
    const std::vector<int32_t> seven(RowClusterSizes.begin(), RowClusterSizes.end());
    RowTally tally(seven);
    RowTally other(seven);
    ScanTotals totals;
    // Covers an empty file, exact fits (512, 65536), one byte over (513) and a size beyond 32 bits
    // (3 GiB).
    const int64_t sizes[] = {0, 1, 512, 513, 65536, 70000, int64_t(3) << 30};
    int index = 0;
    for (const int64_t size : sizes) {
        (index++ % 2 ? tally : other).AddFile(size);
        totals.AddFile(size);
    }
    // The files were dealt out in turn to the two tallies, so neither has seen them all; the
    // merged rows must equal those of one total that saw each file.
    tally.Merge(other);
    EXPECT_EQ(tally.Rows(),
        std::vector<ClusterRow>(totals.ClusterTable.begin(), totals.ClusterTable.end()));

    RowTally large({128 * 1024, 1 << 20});
    large.AddFile(70000);
    large.AddFile((1 << 20) + 1);
    // At 128 KiB the 70,000-byte file takes 1 cluster. The other is one byte more than 8 full
    // clusters, so it takes 9 and wastes 131,071 bytes of the last.
    EXPECT_EQ(large.Rows()[0], (ClusterRow {128 * 1024, 1 + 9, (131072 - 70000) + (131072 - 1)}));
    EXPECT_EQ(
        large.Rows()[1], (ClusterRow {1 << 20, 1 + 2, ((1 << 20) - 70000) + ((1 << 20) - 1)}));
}

} // namespace
} // namespace movra
