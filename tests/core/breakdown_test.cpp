#include "core/breakdown.h"
#include "core/parallelwalk.h"
#include "core/scantotals.h"
#include "core/walk.h"
#include "scan/gatheredwalk.h"
#include "tests/support/temptree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace movra {
namespace {

using testing::TempTree;

} // namespace

void PrintTo(const SlackTally &tally, std::ostream *out)
{
    *out << "{" << tally.Files << " files, " << tally.Bytes << " bytes, " << tally.Slack
         << " slack}";
}
void PrintTo(const FolderEntry &entry, std::ostream *out)
{
    *out << entry.Path << " ";
    PrintTo(entry.Tally, out);
}
void PrintTo(const TypeEntry &entry, std::ostream *out)
{
    *out << "'" << entry.Type << "' ";
    PrintTo(entry.Tally, out);
}

namespace {

const std::atomic<bool> NeverCancel {false};

// A name with a number after it, built by appending: the compiler's overlap check misreads the
// same string built with operator+ from a literal.
std::string Numbered(const char *prefix, int number)
{
    std::string name = prefix;
    name += std::to_string(number);
    return name;
}

TEST(SizeBandTest, BandsMeetAtPowersOfTwo)
{
    const std::pair<int64_t, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4},
        {4095, 12}, {4096, 13}, {(int64_t(1) << 30) - 1, 30}, {int64_t(1) << 30, 31},
        {int64_t(1) << 40, 31}, {INT64_MAX, 31}, {-5, 0}};
    for (const auto &[size, band] : cases)
        EXPECT_EQ(SizeBandOf(size), band) << size;

    // Each band holds exactly its own range, and the ranges follow on without gaps.
    for (int band = 0; band < SizeBandCount; ++band) {
        SCOPED_TRACE(band);
        EXPECT_EQ(SizeBandOf(SizeBandFrom(band)), band);
        if (band + 1 < SizeBandCount) {
            EXPECT_EQ(SizeBandOf(SizeBandTo(band)), band);
            EXPECT_EQ(SizeBandTo(band) + 1, SizeBandFrom(band + 1));
        }
    }
    EXPECT_EQ(SizeBandFrom(SizeBandCount - 1), int64_t(1) << 30);
    EXPECT_EQ(SizeBandTo(SizeBandCount - 1), -1);
}

TEST(FileTypeTest, ExtensionIsTheTextAfterTheLastDotFoldedToLowerCase)
{
    const std::pair<std::string_view, std::string_view> extensions[] = {{"a.txt", "txt"},
        {"archive.tar.gz", "gz"}, {"Photo.JPG", "JPG"}, {"noext", ""}, {".profile", ""},
        {"notes.", ""}, {"..x", "x"}, {"", ""}, {".", ""}, {"a.b\xff", "b\xff"}};
    for (const auto &[name, extension] : extensions)
        EXPECT_EQ(ExtensionOf(name), extension) << name;

    TypeTable types;
    types.AddFile("A.TXT", 10, {5});
    types.AddFile("b.txt", 20, {5});
    types.AddFile("c.Txt", 30, {1});
    types.AddFile("README", 1, {7});
    types.AddFile(".bashrc", 2, {4});
    types.AddFile("x.ÄÖ", 3, {2});
    types.AddFile("y.md", 3, {2});
    const std::vector<TypeEntry> expected {
        {"", {2, 3, 11}}, {"txt", {3, 60, 11}}, {"md", {1, 3, 2}}, {"ÄÖ", {1, 3, 2}}};
    EXPECT_EQ(types.Top(10), expected);
    EXPECT_EQ(types.Top(2), (std::vector<TypeEntry>(expected.begin(), expected.begin() + 2)));
    EXPECT_EQ(types.Total().At(0), (SlackTally {7, 69, 26}));
}

TEST(TopFoldersTest, KeepsTheBestWithinItsLimit)
{
    TopFolders top(3);
    // Slack 7 * i % 11 visits every value 0 to 10 once; the best three are 10, 9 and 8.
    for (int i = 0; i < 11; ++i)
        top.Offer("/d" + std::to_string(i), {1, 100, 7 * i % 11});
    top.Offer("/empty", {0, 0, 1000});
    // Equal slack: the smaller path ranks first and a larger one does not push it out.
    top.Offer("/c", {2, 5, 9});
    top.Offer("/z", {2, 5, 9});
    const std::vector<FolderEntry> expected {
        {"/d3", {1, 100, 10}}, {"/c", {2, 5, 9}}, {"/d6", {1, 100, 9}}};
    EXPECT_EQ(top.Sorted(), expected);

    TopFolders other(3);
    other.Offer("/best", {1, 1, 50});
    other.Offer("/worst", {1, 1, 0});
    other.Merge(top);
    const std::vector<FolderEntry> merged {
        {"/best", {1, 1, 50}}, {"/d3", {1, 100, 10}}, {"/c", {2, 5, 9}}};
    EXPECT_EQ(other.Sorted(), merged);
    // Moved over: the same best, the other left empty; taken, the ranking is empty.
    TopFolders moved(3);
    moved.Offer("/best", {1, 1, 50});
    moved.Offer("/worst", {1, 1, 0});
    TopFolders source = top;
    moved.Merge(std::move(source));
    EXPECT_TRUE(source.Sorted().empty());
    EXPECT_EQ(moved.Sorted(), merged);
    EXPECT_EQ(moved.TakeSorted(), merged);
    EXPECT_TRUE(moved.Sorted().empty());
    // A merge with room for all keeps all, and further offers rank among them.
    TopFolders roomy(20);
    TopFolders copy = top;
    roomy.Merge(std::move(copy));
    roomy.Offer("/new", {1, 1, 9});
    EXPECT_EQ(roomy.Sorted().size(), 4u);
    EXPECT_EQ(roomy.Sorted()[2].Path, "/d6");

    // Deep folders first, then shallow ones with more slack, whose shorter paths take the deep
    // ones' places (and give back their room), then deep ones again, which take the short ones'.
    TopFolders deepFirst(2);
    const std::string deep = std::string("/").append(4000, 'd');
    deepFirst.Offer(deep + "1", {1, 1, 1});
    deepFirst.Offer(deep + "2", {1, 1, 2});
    deepFirst.Offer("/s3", {1, 1, 3});
    deepFirst.Offer("/s4", {1, 1, 4});
    EXPECT_EQ(
        deepFirst.Sorted(), (std::vector<FolderEntry> {{"/s4", {1, 1, 4}}, {"/s3", {1, 1, 3}}}));
    deepFirst.Offer(deep + "5", {1, 1, 5});
    EXPECT_EQ(deepFirst.Sorted(),
        (std::vector<FolderEntry> {{deep + "5", {1, 1, 5}}, {"/s4", {1, 1, 4}}}));

    // Several at once, as the threads' rankings meet: the best of all of them, ties between
    // rankings broken by path; a full ranking then still turns away what ranks last.
    TopFolders first(3);
    first.Offer("/a/y", {1, 1, 20});
    first.Offer("/a/low", {1, 1, 1});
    TopFolders second(3);
    second.Offer("/b/x", {1, 1, 20});
    second.Offer("/b/top", {1, 1, 30});
    second.Offer("/b/low", {1, 1, 2});
    TopFolders empty(3);
    TopFolders all(3);
    all.Offer("/own", {1, 1, 5});
    TopFolders *const rankings[] {&first, &empty, &second};
    all.Merge(rankings);
    const std::vector<FolderEntry> best {
        {"/b/top", {1, 1, 30}}, {"/a/y", {1, 1, 20}}, {"/b/x", {1, 1, 20}}};
    EXPECT_EQ(all.Sorted(), best);
    all.Offer("/late", {1, 1, 19});
    EXPECT_EQ(all.Sorted(), best);
    all.Offer("/late", {1, 1, 25});
    EXPECT_EQ(all.Sorted()[1].Path, "/late");
    EXPECT_EQ(all.Sorted()[2].Path, "/a/y");

    TopFolders none(0);
    none.Offer("/x", {1, 1, 1});
    EXPECT_TRUE(none.Sorted().empty());
}

// Many offers, far more than a ranking holds, with few distinct slacks (so that most entries tie
// and the paths decide), some slacks past 64 bits, and folders without files: a ranking alone,
// several merged into one, and a shared one filled by several threads at once keep what a plain
// sort of every entry puts first, at limits below, at and above the room one selection frees.
TEST(TopFoldersTest, HoldWhatAPlainSortPutsFirst)
{
    struct Offered
    {
        std::string Path;
        SlackTally Tally;
    };
    std::vector<Offered> offers;
    uint32_t random = 12345;
    for (int i = 0; i < 6000; ++i) {
        random = random * 1103515245u + 12345u;
        const int64_t files = (random >> 8) % 17 == 0 ? 0 : 1;
        Int128 slack = int64_t((random >> 12) % 23) * 512;
        if ((random >> 4) % 97 == 0)
            slack = Int128::Max() - int64_t((random >> 16) % 3);
        std::string path = "/t/";
        path.append(std::to_string((random >> 20) % 4096)).append("/").append(std::to_string(i));
        offers.push_back({std::move(path), {files, 100, slack}});
    }
    std::vector<FolderEntry> all;
    for (const Offered &offer : offers) {
        if (offer.Tally.Files > 0)
            all.push_back({offer.Path, offer.Tally});
    }
    std::sort(all.begin(), all.end(), [](const FolderEntry &a, const FolderEntry &b) {
        return a.Tally.Slack != b.Tally.Slack ? a.Tally.Slack > b.Tally.Slack : a.Path < b.Path;
    });
    for (const size_t limit : {size_t(1), size_t(2), size_t(7), size_t(100), size_t(1000)}) {
        SCOPED_TRACE(std::to_string(limit) + " deep");
        const std::vector<FolderEntry> expected(
            all.begin(), all.begin() + static_cast<ptrdiff_t>(std::min(limit, all.size())));

        TopFolders alone(limit);
        for (const Offered &offer : offers)
            alone.Offer(offer.Path, offer.Tally);
        EXPECT_EQ(alone.Sorted(), expected);

        // Each of four takes every fourth offer; merged, one way or the other.
        std::vector<TopFolders> parts(4, TopFolders(limit));
        for (size_t i = 0; i < offers.size(); ++i)
            parts[i % 4].Offer(offers[i].Path, offers[i].Tally);
        TopFolders copied(limit);
        for (const TopFolders &part : parts)
            copied.Merge(part);
        EXPECT_EQ(copied.Sorted(), expected);
        TopFolders merged(limit);
        merged.Offer(offers.front().Path, offers.front().Tally);
        std::vector<TopFolders *> others;
        for (TopFolders &part : parts)
            others.push_back(&part);
        merged.Merge(others);
        EXPECT_EQ(merged.TakeSorted(), expected);
        EXPECT_TRUE(merged.Sorted().empty());

        SharedTopFolders shared(limit);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                TopFolders feed(limit, &shared);
                for (size_t i = t; i < offers.size(); i += 6)
                    feed.Offer(offers[i].Path, offers[i].Tally);
                feed.Flush();
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        EXPECT_EQ(shared.TakeSorted(), expected);
    }
}

// Checks that the directory hooks nest, beside a breakdown fed by the same fan-out; cancels the
// walk after so many entries when asked.
class NestingCheck final : public WalkObserver
{
public:
    void FileFound(std::string_view, int64_t, int64_t) override { EXPECT_GT(Depth, 0); }
    void DirectoryOpened(std::string_view) override { ++Depth; }
    void DirectoryLeft() override
    {
        EXPECT_GT(Depth, 0);
        --Depth;
    }
    void DirectoryHandedOff(size_t level, std::string_view) override
    {
        EXPECT_LT(static_cast<int>(level), Depth);
    }
    void BeforeEntry() override
    {
        if (CancelAfterFiles >= 0 && ++Entries > CancelAfterFiles)
            Cancel->store(true);
    }

    int Depth = 0;
    int64_t Entries = 0;
    int64_t CancelAfterFiles = -1;
    std::atomic<bool> *Cancel = nullptr;
};

struct Walked
{
    ScanTotals Totals;
    BreakdownResult Result;
    // At every size of the settings; Result is the first.
    std::vector<BreakdownResult> Each;
    bool Cancelled = false;
};

// The breakdown of a walk on jobs threads (1: the sequential walk). With cancelAfter of 0 or
// more, each worker cancels the walk at its entry after that many.
Walked Walk(
    const std::string &root, const BreakdownSettings &settings, int jobs, int64_t cancelAfter = -1)
{
    SubtreeLedger ledger;
    // As the scanner walks: the threads of a parallel walk fill their rankings together.
    SharedRankings rankings(SlackBreakdown::SizeCount(settings), settings.FolderLimit,
        settings.Subtrees ? settings.FolderLimit : 0);
    std::atomic<bool> cancel {false};
    std::vector<std::unique_ptr<SlackBreakdown>> parts;
    std::vector<std::unique_ptr<NestingCheck>> checks;
    std::vector<std::unique_ptr<WalkFanOut<NestingCheck>>> fanOuts;
    std::vector<WalkObserver *> observers;
    for (int i = 0; i < jobs; ++i) {
        parts.push_back(std::make_unique<SlackBreakdown>(
            settings, jobs > 1 ? &ledger : nullptr, jobs > 1 ? &rankings : nullptr));
        checks.push_back(std::make_unique<NestingCheck>());
        checks.back()->CancelAfterFiles = cancelAfter;
        checks.back()->Cancel = &cancel;
        fanOuts.push_back(std::make_unique<WalkFanOut<NestingCheck>>(
            std::vector<SlackBreakdown *> {parts.back().get()}, nullptr, checks.back().get()));
        observers.push_back(fanOuts.back().get());
    }
    Walked walked;
    const WalkReport report = jobs == 1 ? WalkTree(root, walked.Totals, *observers.front(), cancel)
                                        : WalkTreeParallel(root, walked.Totals, observers, cancel);
    walked.Cancelled = report.Cancelled;
    for (const auto &check : checks)
        EXPECT_EQ(check->Depth, 0);
    std::vector<SlackBreakdown *> combined;
    for (const auto &part : parts)
        combined.push_back(part.get());
    walked.Each = SlackBreakdown::CombineEach(combined, jobs > 1 ? &ledger : nullptr);
    walked.Result = walked.Each.front();
    return walked;
}

BreakdownSettings Everything(int64_t clusterSize, size_t limit)
{
    BreakdownSettings settings;
    settings.ClusterSize = clusterSize;
    settings.FolderLimit = limit;
    settings.Subtrees = true;
    settings.TypeLimit = limit;
    settings.BySize = true;
    return settings;
}

const ClusterRow &RowOf(const ScanTotals &totals, int64_t clusterSize)
{
    for (const ClusterRow &row : totals.ClusterTable) {
        if (row.ClusterSize == clusterSize)
            return row;
    }
    ADD_FAILURE() << "no row of " << clusterSize;
    return totals.ClusterTable.front();
}

// Every table adds up to the walk's totals at the breakdown's cluster size; with room for every
// folder, each subtree is its own files and the subtrees of its children, and the whole tree's
// subtree is the totals.
void ExpectTablesAddUp(const Walked &walked, const std::string &root)
{
    const BreakdownResult &result = walked.Result;
    const SlackTally totals {walked.Totals.FileCount, walked.Totals.TotalBytes,
        RowOf(walked.Totals, result.Settings.ClusterSize).Slack};

    SlackTally types = result.OtherTypes;
    for (const TypeEntry &entry : result.Types)
        types.Add(entry.Tally);
    EXPECT_EQ(types, totals);

    SlackTally bands;
    for (const SlackTally &band : result.Bands)
        bands.Add(band);
    EXPECT_EQ(bands, totals);

    SlackTally folders;
    std::map<std::string, SlackTally> own;
    for (const FolderEntry &entry : result.Folders) {
        folders.Add(entry.Tally);
        own[entry.Path] = entry.Tally;
    }
    EXPECT_EQ(folders, totals);

    std::map<std::string, SlackTally> subtrees;
    for (const FolderEntry &entry : result.SubtreeFolders)
        subtrees[entry.Path] = entry.Tally;
    // A folder without files is not ranked: a walk cancelled before its first file has none.
    if (totals.Files > 0) {
        ASSERT_EQ(subtrees.count(root), 1u);
        EXPECT_EQ(subtrees[root], totals);
    }
    std::map<std::string, SlackTally> children;
    for (const auto &[path, subtree] : subtrees) {
        if (path != root)
            children[path.substr(0, path.rfind('/'))].Add(subtree);
    }
    for (const auto &[path, subtree] : subtrees) {
        SCOPED_TRACE(path);
        SlackTally parts = own.count(path) ? own[path] : SlackTally {};
        parts.Add(children[path]);
        EXPECT_EQ(parts, subtree);
    }
}

// A tree whose folders, types and bands are known: every size and folder is distinct in slack
// at 4096-byte clusters.
class KnownTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto &[name, size] : files)
            tree.File(name, size);
    }

    const std::vector<std::pair<std::string, int64_t>> files {{"top.TXT", 1}, {"a/one.txt", 100},
        {"a/two.jpg", 5000}, {"a/deep/three.Jpg", 4096}, {"a/deep/four", 0}, {"b/five.c", 4000},
        {"b/six.c", 4095}, {".hidden", 3}, {"c/seven.tar.gz", 10000}};
    TempTree tree;
};

TEST_F(KnownTree, FoldersTypesAndBandsInTheirOrder)
{
    const std::string &root = tree.Root();
    for (const int jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        const Walked walked = Walk(root, Everything(4096, 100), jobs);
        const BreakdownResult &result = walked.Result;
        const std::vector<FolderEntry> folders {{root, {2, 4, 8188}},
            {root + "/a", {2, 5100, 7188}}, {root + "/c", {1, 10000, 2288}},
            {root + "/b", {2, 8095, 97}}, {root + "/a/deep", {2, 4096, 0}}};
        EXPECT_EQ(result.Folders, folders);

        const std::vector<FolderEntry> subtrees {{root, {9, 27295, 17761}},
            {root + "/a", {4, 9196, 7188}}, {root + "/c", {1, 10000, 2288}},
            {root + "/b", {2, 8095, 97}}, {root + "/a/deep", {2, 4096, 0}}};
        EXPECT_EQ(result.SubtreeFolders, subtrees);

        const std::vector<TypeEntry> types {{"txt", {2, 101, 4095 + 3996}}, {"", {2, 3, 4093}},
            {"jpg", {2, 9096, 3192}}, {"gz", {1, 10000, 2288}}, {"c", {2, 8095, 97}}};
        EXPECT_EQ(result.Types, types);
        EXPECT_EQ(result.OtherTypeCount, 0);

        EXPECT_EQ(result.Bands[0], (SlackTally {1, 0, 0}));
        EXPECT_EQ(result.Bands[1], (SlackTally {1, 1, 4095}));
        EXPECT_EQ(result.Bands[2], (SlackTally {1, 3, 4093}));
        EXPECT_EQ(result.Bands[7], (SlackTally {1, 100, 3996}));
        EXPECT_EQ(result.Bands[12], (SlackTally {2, 4000 + 4095, 96 + 1}));
        EXPECT_EQ(result.Bands[13], (SlackTally {2, 4096 + 5000, 3192}));
        EXPECT_EQ(result.Bands[14], (SlackTally {1, 10000, 2288}));
        ExpectTablesAddUp(walked, root);
    }
}

TEST_F(KnownTree, LimitsKeepTheBestAndSumTheOtherTypes)
{
    BreakdownSettings settings = Everything(512, 2);
    const Walked walked = Walk(tree.Root(), settings, 1);
    const BreakdownResult &result = walked.Result;
    ASSERT_EQ(result.Folders.size(), 2u);
    ASSERT_EQ(result.SubtreeFolders.size(), 2u);
    EXPECT_EQ(result.SubtreeFolders[0].Path, tree.Root());
    ASSERT_EQ(result.Types.size(), 2u);
    EXPECT_EQ(result.OtherTypeCount, 3);
    SlackTally types = result.OtherTypes;
    for (const TypeEntry &entry : result.Types)
        types.Add(entry.Tally);
    EXPECT_EQ(types, (SlackTally {9, 27295, RowOf(walked.Totals, 512).Slack}));
}

TEST(BreakdownTest, TablesAddUpWithHardLinksAcrossManyWorkers)
{
    // Wide enough that idle workers take directories from busy ones, deep enough that what
    // they take lies below directories still open elsewhere.
    TempTree tree;
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 6; ++b) {
            const std::string dir = Numbered("a", a) + Numbered("/b", b);
            for (int f = 0; f < 5; ++f) {
                const int64_t size = (a * 977 + b * 131 + f * 4099) % 20000;
                tree.File(dir + "/f" + std::to_string(f) + (f % 2 ? ".dat" : ".LOG"), size);
                tree.File(dir + "/c/d/e" + std::to_string(f), size / 3);
            }
            tree.HardLink(dir + "/f0.LOG", Numbered("a", (a + 1) % 10) + Numbered("/link", b));
        }
    }
    // A folder large enough that its files are examined by several workers, its sums still
    // its own.
    for (int f = 0; f < 1500; ++f)
        tree.File(Numbered("a3/large/f", f) + ".big", f * 13 % 7000);
    tree.HardLink("a3/large/f7.big", "a3/large/again");
    const Walked sequential = Walk(tree.Root(), Everything(2048, 100000), 1);
    ExpectTablesAddUp(sequential, tree.Root());
    for (const int jobs : {3, 16}) {
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(jobs);
            const Walked parallel = Walk(tree.Root(), Everything(2048, 100000), jobs);
            EXPECT_EQ(parallel.Totals, sequential.Totals);
            ExpectTablesAddUp(parallel, tree.Root());
            EXPECT_EQ(parallel.Result.Bands, sequential.Result.Bands);
        }
    }
}

TEST(BreakdownTest, DeepTreesKeepTheirPathsAndSums)
{
    // Deeper than a path may be long: the levels the walk is done with are closed on the way
    // down, and their paths still add up.
    TempTree tree;
    tree.Chain("c", "d", 1100, 25, 100);
    for (const int jobs : {1, 4}) {
        SCOPED_TRACE(jobs);
        const Walked walked = Walk(tree.Root(), Everything(4096, 2000), jobs);
        ExpectTablesAddUp(walked, tree.Root());
        ASSERT_EQ(walked.Result.Folders.size(), 44u);
        std::string deepest = tree.Path("c");
        for (int level = 0; level < 1100; ++level)
            deepest += "/d";
        // Equal slack everywhere: the shortest path ranks first, the deepest last.
        EXPECT_EQ(walked.Result.Folders.back().Path, deepest);
        EXPECT_EQ(walked.Result.Folders.back().Tally, (SlackTally {1, 100, 3996}));
    }
}

TEST(BreakdownTest, CancelledWalksStillAddUp)
{
    TempTree tree;
    for (int a = 0; a < 8; ++a) {
        for (int b = 0; b < 8; ++b) {
            const std::string dir = Numbered("a", a) + Numbered("/b", b);
            tree.File(dir + "/c/x.bin", 1000 + a * 8 + b);
            tree.File(dir + "/y.txt", 10 + a);
        }
    }
    for (const int jobs : {1, 2, 8}) {
        for (const int64_t after : {0, 5, 40}) {
            SCOPED_TRACE(std::to_string(jobs) + " jobs, cancelled after " + std::to_string(after));
            const Walked walked = Walk(tree.Root(), Everything(4096, 100000), jobs, after);
            EXPECT_TRUE(walked.Cancelled);
            ExpectTablesAddUp(walked, tree.Root());
        }
    }
}

// One walk at several sizes gives at each what a walk at that size alone gives: every table,
// also where the limit makes the sizes rank different folders and types, on one thread and on
// many. A size that is no power of two is divided; sizes past the most are left out. (No hard
// links: which of its names a parallel walk counts a linked file under is left to chance.)
TEST(BreakdownTest, OneWalkAtEverySizeEqualsAWalkPerSize)
{
    TempTree tree;
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 5; ++b) {
            const std::string dir = Numbered("a", a) + Numbered("/b", b);
            for (int f = 0; f < 4; ++f) {
                const int64_t size = (a * 7919 + b * 1301 + f * 40009) % 150000;
                tree.File(
                    dir + "/f" + std::to_string(f) + (f % 2 ? ".dat" : ".Log" + std::to_string(a)),
                    size);
                tree.File(dir + "/c/e" + std::to_string(f), size / 7);
            }
        }
    }
    const std::vector<int64_t> sizes {512, 2048, 4096, 8192, 16384, 32768, 65536, 3000};
    BreakdownSettings settings = Everything(sizes.front(), 6);
    settings.MoreClusterSizes.assign(sizes.begin() + 1, sizes.end());
    settings.MoreClusterSizes.push_back(1 << 20);
    for (const int jobs : {1, 4, 16}) {
        SCOPED_TRACE(jobs);
        const Walked walked = Walk(tree.Root(), settings, jobs);
        ASSERT_EQ(walked.Each.size(), MaxBreakdownSizes);
        for (size_t i = 0; i < sizes.size(); ++i) {
            SCOPED_TRACE(sizes[i]);
            const Walked alone = Walk(tree.Root(), Everything(sizes[i], 6), jobs);
            const BreakdownResult &each = walked.Each[i];
            EXPECT_EQ(each.Settings.ClusterSize, sizes[i]);
            EXPECT_TRUE(each.Settings.MoreClusterSizes.empty());
            EXPECT_EQ(each.Folders, alone.Result.Folders);
            EXPECT_EQ(each.SubtreeFolders, alone.Result.SubtreeFolders);
            EXPECT_EQ(each.Types, alone.Result.Types);
            EXPECT_EQ(each.OtherTypes, alone.Result.OtherTypes);
            EXPECT_EQ(each.OtherTypeCount, alone.Result.OtherTypeCount);
            EXPECT_EQ(each.Bands, alone.Result.Bands);
        }
        // The limit ranks other folders first at the smallest and the largest size.
        EXPECT_NE(walked.Each.front().Folders, walked.Each[6].Folders);
    }
}

// Rankings far shorter than the folders walked, filled by many threads together, hold what the
// walk on one thread ranks: the folders turned away by the shared floor could not have ranked,
// and of equal slacks the smaller paths stay, whichever thread met them first.
TEST(BreakdownTest, SharedRankingsHoldWhatOneThreadRanks)
{
    TempTree tree;
    for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 30; ++b) {
            const std::string dir = Numbered("a", a) + Numbered("/b", b);
            // Four slacks in all at 4096, so that most folders tie with others.
            tree.File(dir + "/f.dat", 4096 - 512 * ((a * 7 + b) % 4));
            tree.File(dir + "/c/g.dat", 100 + (a + b) % 3);
        }
    }
    for (const size_t limit : {size_t(1), size_t(7), size_t(100)}) {
        BreakdownSettings settings = Everything(4096, limit);
        settings.MoreClusterSizes = {512, 65536};
        const Walked sequential = Walk(tree.Root(), settings, 1);
        ASSERT_EQ(sequential.Each.size(), 3u);
        for (const int jobs : {4, 16}) {
            for (int run = 0; run < 3; ++run) {
                SCOPED_TRACE(std::to_string(limit) + " deep, " + std::to_string(jobs) + " jobs");
                const Walked parallel = Walk(tree.Root(), settings, jobs);
                for (size_t i = 0; i < sequential.Each.size(); ++i) {
                    EXPECT_EQ(parallel.Each[i].Folders.size(), limit);
                    EXPECT_EQ(parallel.Each[i].Folders, sequential.Each[i].Folders);
                    EXPECT_EQ(parallel.Each[i].SubtreeFolders, sequential.Each[i].SubtreeFolders);
                }
            }
        }
    }
}

// The ledger's sums whatever the order in which two workers finish: worker one walks root and
// root/a and hands root/a/b to worker two. A root that ends in a separator ("/") gets no second
// one in the paths the ledger puts together from its nodes' names.
TEST(BreakdownTest, HandedOffSubtreesReachTheirAncestorsInAnyOrder)
{
    enum Order { TakenAfterParentLeft, TakenWhileParentOpen, NeverTaken };
    for (const std::string root : {"/r", "/"}) {
        const std::string a = root + (root.back() == '/' ? "a" : "/a");
        for (const Order order : {TakenAfterParentLeft, TakenWhileParentOpen, NeverTaken}) {
            SCOPED_TRACE(root + " " + std::to_string(static_cast<int>(order)));
            SubtreeLedger ledger;
            const BreakdownSettings settings = Everything(100, 10);
            SlackBreakdown one(settings, &ledger);
            SlackBreakdown two(settings, &ledger);
            const auto walkB = [&] {
                two.DirectoryOpened(a + "/b");
                two.FileFound("f.x", 1);
                two.DirectoryOpened("c");
                two.FileFound("g.x", 2);
                two.DirectoryLeft();
                two.DirectoryLeft();
            };
            one.DirectoryOpened(root);
            one.FileFound("top", 50);
            one.DirectoryOpened("a");
            one.FileFound("h.y", 10);
            one.DirectoryHandedOff(1, a + "/b");
            if (order == TakenWhileParentOpen)
                walkB();
            one.DirectoryLeft();
            one.DirectoryLeft();
            if (order == TakenAfterParentLeft)
                walkB();
            const BreakdownResult result = SlackBreakdown::Combine({&one, &two}, &ledger);

            std::vector<FolderEntry> expected {{root, {2, 60, 140}}, {a, {1, 10, 90}}};
            if (order != NeverTaken) {
                expected = {{root, {4, 63, 337}}, {a, {3, 13, 287}}, {a + "/b", {2, 3, 197}},
                    {a + "/b/c", {1, 2, 98}}};
            }
            EXPECT_EQ(result.SubtreeFolders, expected);
        }
    }
}

// A chain of directories each handed off by the worker above it: every node waits for the one
// below, and the whole line settles at once when the deepest is done.
TEST(BreakdownTest, LongLinesOfHandOffsSettleWithTheirPaths)
{
    constexpr int Levels = 300;
    SubtreeLedger ledger;
    const BreakdownSettings settings = Everything(100, 5);
    std::vector<std::unique_ptr<SlackBreakdown>> workers;
    std::vector<SlackBreakdown *> parts;
    std::string path = "/r";
    for (int level = 0; level < Levels; ++level) {
        workers.push_back(std::make_unique<SlackBreakdown>(settings, &ledger));
        parts.push_back(workers.back().get());
        SlackBreakdown &worker = *workers.back();
        worker.DirectoryOpened(path);
        worker.FileFound("f", 1);
        path += "/d";
        if (level + 1 < Levels)
            worker.DirectoryHandedOff(0, path);
        worker.DirectoryLeft();
    }
    const BreakdownResult result = SlackBreakdown::Combine(parts, &ledger);
    ASSERT_EQ(result.SubtreeFolders.size(), 5u);
    std::string expected = "/r";
    for (int rank = 0; rank < 5; ++rank) {
        EXPECT_EQ(result.SubtreeFolders[static_cast<size_t>(rank)].Path, expected);
        EXPECT_EQ(result.SubtreeFolders[static_cast<size_t>(rank)].Tally,
            (SlackTally {Levels - rank, Levels - rank, 99 * (Levels - rank)}));
        expected += "/d";
    }
}

} // namespace
} // namespace movra
