#include "core/copytarget.h"
#include "core/fatcopy.h"
#include "core/parallelwalk.h"
#include "scan/gatheredwalk.h"
#include "tests/support/temptree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>

namespace movra {
namespace {

using testing::TempTree;

// A short name and a number; built by appending, clear of the compiler's overlap warning.
std::string Numbered(std::string_view stem, int number)
{
    // The view is copied into a string of its own before the digits go on, so Numbered("F", 14)
    // gives "F14".
    std::string name(stem);
    return name.append(std::to_string(number));
}

// Slots of the arrays FileClusters and FolderClusters, which hold one count for each cluster size.
// Slot i stands for 512 << i bytes: 512 << 3 is 4096 and 512 << 7 is 65536.
constexpr size_t At512 = 0;
constexpr size_t At4K = 3;
constexpr size_t At64K = 7;

// One row of the name table: the name and what CostOfName must say of it.
struct NameCase
{
    const char *Name;
    bool ShortFits;
    // Characters and UTF-16 units part only beyond the basic plane. The row with the emoji has 13
    // characters, but the emoji takes a surrogate pair, which makes 14 units.
    size_t Characters;
    size_t Units;
};

// What mtools writes: a short entry alone, or long entries too.
TEST(CopyNames, ShortNamesAreThoseMtoolsWritesWithoutLongEntries)
{
    const NameCase cases[] = {
        {"README.TXT", true, 10, 10},
        {"readme.txt", true, 10, 10},
        {"README.txt", true, 10, 10},
        {"ReadMe.txt", false, 10, 10},
        {"aB", false, 2, 2},
        {"ABCDEFGH", true, 8, 8},
        {"ABCDEFGHI", false, 9, 9},
        {"notes.", true, 6, 6},
        {"Notes.", false, 6, 6},
        {"AB.CDE", true, 6, 6},
        {"ABCDEFGH.TXTX", false, 13, 13},
        {"A.B.C", false, 5, 5},
        {".hidden", false, 7, 7},
        {"a b", false, 3, 3},
        {"a+b", false, 3, 3},
        {"A'B", false, 3, 3},
        {"a[1]", false, 4, 4},
        {"A!B", true, 3, 3},
        {"A~1", true, 3, 3},
        {"a-b", true, 3, 3},
        {"café", true, 4, 4},
        {"CAFÉ", true, 4, 4},
        {"Ñb", false, 2, 2},
        {"µ", false, 1, 1},
        {"Σ", false, 1, 1},
        {"日本", false, 2, 2},
        {"a😀bcdefghijkl", false, 13, 14},
        // Look-alikes that mcopy writes in a short name, and characters it cannot.
        {"ſ", true, 1, 1},
        {"\u212a.TXT", true, 5, 5},
        {"€", true, 1, 1},
        {"ÿ", true, 1, 1},
        {"Ⅻ", true, 1, 1},
        {"a\u0300", true, 2, 2},
        {"Ā\u0101", false, 2, 2},
        {"x\u3000y\u200b", true, 4, 4},
        {"σ", false, 1, 1},
        // Characters written as a space or as nothing: a stem of nothing else takes long entries.
        {"\u3000", false, 1, 1},
        {"\u200b", false, 1, 1},
        {"\ufeff", false, 1, 1},
        {"\u200b.txt", false, 5, 5},
        {"\u3000.TXT", false, 5, 5},
        {"a.\u200b", true, 3, 3},
        // Spelt with several letters, but cut to the name's length: still a short name.
        {"€€€€€€€€", true, 8, 8},
        {"Ⅻ.€", true, 3, 3},
    };
    for (const NameCase &c : cases) {
        const NameCost cost = CostOfName(c.Name);
        EXPECT_TRUE(cost.ValidUtf8) << c.Name;
        EXPECT_EQ(cost.ShortNameFits, c.ShortFits) << c.Name;
        EXPECT_EQ(cost.Characters, c.Characters) << c.Name;
        EXPECT_EQ(cost.Utf16Units, c.Units) << c.Name;
    }
}

struct MtoolsCase
{
    const char *Name;
    std::optional<CopyBlock> Lost;
    int64_t Entries;
    const char *ClashName;
};

// What mcopy writes of names that end in a space or a dot or name a DOS device, read back from
// the images it wrote: the entries, and the name it compares with the others of the folder.
TEST(CopyNames, MtoolsDropsEndingSpacesAndDevicesAndKeepsLongNamesDots)
{
    const MtoolsCase cases[] = {
        {"trail ", std::nullopt, 1, "trail"},
        {"trail.", std::nullopt, 1, "trail"},
        {"Trail.", std::nullopt, 2, "Trail"},
        {"long name here ", std::nullopt, 3, "long name here"},
        {"long name here.", std::nullopt, 3, "long name here"},
        {"x.txt ", std::nullopt, 1, "x.txt"},
        {"a. ", std::nullopt, 1, "a"},
        {"con.", std::nullopt, 2, "con"},
        {"CON.TXT", std::nullopt, 2, "CON.TXT"},
        {"aux.c", std::nullopt, 2, "aux.c"},
        {"COM1.txt", std::nullopt, 2, "COM1.txt"},
        {"...", CopyBlock::DotsAndSpacesOnly, 0, ""},
        {". .", CopyBlock::DotsAndSpacesOnly, 0, ""},
        {"   ", CopyBlock::DotsAndSpacesOnly, 0, ""},
        {"con", CopyBlock::DeviceName, 0, ""},
        {"Nul", CopyBlock::DeviceName, 0, ""},
        {"con ", CopyBlock::DeviceName, 0, ""},
        {"lpt9", CopyBlock::DeviceName, 0, ""},
    };
    for (const MtoolsCase &c : cases) {
        const FatNameRule rule = MtoolsFatName(c.Name, CostOfName(c.Name));
        EXPECT_TRUE(rule.Applies) << c.Name;
        EXPECT_EQ(rule.Lost, c.Lost) << c.Name;
        if (!c.Lost) {
            EXPECT_EQ(rule.Entries, c.Entries) << c.Name;
            EXPECT_EQ(rule.ClashName, c.ClashName) << c.Name;
        }
    }
    // Names the rule leaves as they stand: a long name that keeps its dot, and stems that are no
    // device.
    for (const char *name : {"x.txt.", "a...", "trail. .", "com0", "com10", "conx", "clock$"}) {
        EXPECT_FALSE(MtoolsFatName(name, CostOfName(name)).Applies) << name;
    }
}

// Names of ASCII alone take a shortcut; it must cost every name as the general path does.
TEST(CopyNames, TheAsciiShortcutCostsNamesAsTheGeneralPathDoes)
{
    // Besides plain names, the list has the empty name, bare dots, control bytes, forbidden
    // punctuation, and lengths of 255 and 256, on both sides of the longest name the formats take.
    // The last four are malformed UTF-8: a byte that can't occur, a sequence cut short, an
    // overlong form and a lone surrogate.
    const std::vector<std::string> names {"", "a", "A", ".", "..", "...", ".a", "a.", "a ", " a",
        "README.TXT", "readme.txt", "README.txt", "readme.TXT", "ReadMe.txt", "README.Txt",
        "ABCDEFGH", "ABCDEFGHI", "ABCDEFGH.TXT", "ABCDEFGH.TXTX", "AB.", "A.B.C", "a..b", ".hidden",
        "a b", "a+b", "A'B", "a[1]", "A!B", "A~1", "a-b", "a;b", "a=b", "a,b", "a:b", "a*b", "a?b",
        "a\"b", "a<b>", "a|b", "a\\b", "a\x01", "a\x1f", "a\x7f", "1234", "_", "{}",
        std::string(255, 'x'), std::string(256, 'x'), "café", "CAFÉ", "Ñb", "µ", "日本",
        "a\xf0\x9f\x98\x80", "\xff", "a\xc3", "\xc0\xaf", "\xed\xa0\x80"};
    for (const std::string &name : names) {
        // Every field is compared by itself, so a failure tells which part of the cost the
        // shortcut gets differently. A field added to NameCost needs a line here too.
        const NameCost shortcut = CostOfName(name);
        const NameCost general = CostOfNameByGeneralPath(name);
        EXPECT_EQ(shortcut.ValidUtf8, general.ValidUtf8) << name;
        EXPECT_EQ(shortcut.ForbiddenCharacter, general.ForbiddenCharacter) << name;
        EXPECT_EQ(shortcut.TrailingDotOrSpace, general.TrailingDotOrSpace) << name;
        EXPECT_EQ(shortcut.Utf16Units, general.Utf16Units) << name;
        EXPECT_EQ(shortcut.Characters, general.Characters) << name;
        EXPECT_EQ(shortcut.ShortNameFits, general.ShortNameFits) << name;
    }
}

// Twins are told apart whichever path costs each name: a name of ASCII alone against one that
// folds to it from beyond ASCII (the long s folds to S), in names shorter than a word of eight
// bytes, of whole words and of words and some bytes.
TEST(CopyGathering, TwinsAreFoundAcrossTheAsciiShortcut)
{
    CopyGatherer gatherer("/t");
    gatherer.DirectoryOpened("/t");
    gatherer.FileFound("s.txt", 10);
    gatherer.FileFound("\xc5\xbf.TXT", 10);
    gatherer.FileFound("K.txt", 10);
    gatherer.FileFound("\xe2\x84\xaa.txt", 10);
    gatherer.FileFound("notes.md", 10);
    gatherer.FileFound("NOTE\xc5\xbf.md", 10);
    gatherer.FileFound("Some long name.txt", 10);
    gatherer.FileFound("some long name.TXT", 10);
    gatherer.FileFound("\xc5\xbfome long name.txt", 10);
    gatherer.FileFound("some long name.tx", 10);
    gatherer.DirectoryLeft();
    CopyFigures figures = gatherer.TakeFigures();
    figures.Finish();
    // On FAT the long s and the Kelvin sign meet s and K in a short name alone (mcopy writes
    // them S and K), not in a long name (folded by lower case); exFAT's up-case table leaves both.
    const std::vector<UncopyableEntry> expected {
        {"/t/some long name.TXT", CopyBlock::CaseTwin, true, true},
        {"/t/\xc5\xbf.TXT", CopyBlock::CaseTwin, true, false},
        {"/t/\xe2\x84\xaa.txt", CopyBlock::CaseTwin, true, false},
    };
    EXPECT_EQ(figures.CannotCopy, expected);
}

TEST(CopyNames, FoldingIgnoresCaseBeyondAscii)
{
    std::string a;
    std::string b;
    // Ÿ lies outside Latin-1 while ÿ lies inside it, so folding by a fixed offset between the
    // cases would miss this pair. ß stands in both strings and must merely come out alike.
    FoldName("Straße Ÿ émile", a);
    FoldName("STRAßE ÿ ÉMILE", b);
    EXPECT_EQ(a, b);
    FoldName("a", a);
    FoldName("b", b);
    EXPECT_NE(a, b);
}

// mcopy's rule of case, pair by pair as mcopy met them (the second refused as already there) or
// kept both, read back from images: names of a short entry alone by the short name written,
// names with long entries by their lower case.
TEST(CopyNames, FatFoldsAsMcopyComparesNames)
{
    struct Pair
    {
        const char *First;
        const char *Second;
        bool Meet;
    };
    const Pair pairs[] = {
        {"k", "\u212a", true},
        {"a k1", "a \u212a1", true},
        {"\u212ab", "kB", true},
        {"y", "ÿ", true},
        {"ÿ", "Y", true},
        {"e", "€", true},
        {"€", "E", true},
        {"s", "ſ", true},
        {"i", "ı", true},
        {"ǆ", "ǅ", true},
        {"a ǆ", "a ǅ", true},
        {"a ǆ", "a Ǆ", true},
        {"a ß", "a ẞ", true},
        {"ω", "Ω", true},
        {"a å", "a Å", true},
        {"Ab", "ab", true},
        {"ſa", "sA", true},
        {"ÿy", "yY", true},
        {"€e", "eu", true},
        {"σ", "ς", false},
        {"a σ", "a ς", false},
        {"µ", "Μ", false},
        {"a µ", "a Μ", false},
        {"a y1", "a ÿ1", false},
        {"a s1", "a ſ1", false},
        {"a i", "a ı", false},
        {"a I", "a ı", false},
        {"€e", "Ee", false},
        {"ǅ", "dz", false},
        {"notes.md", "NOTEſ.md", false},
        {"Some long name.txt", "ſome long name.txt", false},
    };
    std::string first;
    std::string second;
    for (const Pair &pair : pairs) {
        FoldName(pair.First, first);
        FoldName(pair.Second, second);
        EXPECT_EQ(first == second, pair.Meet) << pair.First << " / " << pair.Second;
        uint64_t firstHash = 0;
        uint64_t secondHash = 0;
        uint64_t unused = 0;
        CostAndHash(pair.First, firstHash, unused);
        CostAndHash(pair.Second, secondHash, unused);
        if (pair.Meet) {
            EXPECT_EQ(firstHash, secondHash) << pair.First << " / " << pair.Second;
        }
    }
}

// exFAT compares names by the up-case table on the volume: the one mkfs.exfat writes, read from
// a fresh image, character by character over the BMP.
TEST(CopyNames, ExFatFoldsByTheUpcaseTableMkfsExFatWrites)
{
    if (std::system("command -v mkfs.exfat >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "exfatprogs is not installed";
    TempTree work;
    const std::string image = work.Path("upcase.img");
    ASSERT_EQ(std::system(("truncate -s 16M '" + image + "' && mkfs.exfat -c 4096 '" + image
                  + "' >/dev/null 2>&1")
                              .c_str()),
        0);
    std::ifstream in(image, std::ios::binary);
    const auto read = [&in](int64_t at, size_t bytes) {
        std::string data(bytes, '\0');
        in.seekg(at);
        in.read(data.data(), static_cast<std::streamsize>(bytes));
        return data;
    };
    const auto u32 = [](const std::string &data, size_t at) {
        uint32_t value = 0;
        for (size_t i = 0; i < 4; ++i)
            value |= uint32_t(static_cast<unsigned char>(data[at + i])) << (8 * i);
        return value;
    };
    const std::string boot = read(0, 512);
    const int64_t sector = int64_t(1) << static_cast<unsigned char>(boot[108]);
    const int64_t cluster = sector << static_cast<unsigned char>(boot[109]);
    const int64_t heap = u32(boot, 88) * sector;
    const auto clusterAt = [&](uint32_t number) { return heap + (number - 2) * cluster; };
    const std::string root = read(clusterAt(u32(boot, 96)), static_cast<size_t>(cluster));
    std::string table;
    for (size_t at = 0; at + 32 <= root.size(); at += 32) {
        if (static_cast<unsigned char>(root[at]) == 0x82)
            table = read(clusterAt(u32(root, at + 20)), u32(root, at + 24));
    }
    ASSERT_FALSE(table.empty());
    // The table's compressed form: 0xFFFF and a count stand for that many characters that map
    // to themselves.
    std::vector<char32_t> upper;
    for (size_t at = 0; at + 1 < table.size() && upper.size() < 0x10000; at += 2) {
        const auto unit = static_cast<char32_t>(
            static_cast<unsigned char>(table[at]) | static_cast<unsigned char>(table[at + 1]) << 8);
        if (unit == 0xFFFF && at + 3 < table.size()) {
            const auto count = static_cast<size_t>(static_cast<unsigned char>(table[at + 2])
                | static_cast<unsigned char>(table[at + 3]) << 8);
            for (size_t i = 0; i < count; ++i)
                upper.push_back(static_cast<char32_t>(upper.size()));
            at += 2;
        } else {
            upper.push_back(unit);
        }
    }
    ASSERT_EQ(upper.size(), 0x10000U);
    const auto utf8 = [](char32_t c) {
        std::string out;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        return out;
    };
    std::string folded;
    int wrong = 0;
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        FoldName(utf8(c), folded, CopyFamily::ExFat);
        if (folded != utf8(upper[c]) && ++wrong <= 10)
            ADD_FAILURE() << std::hex << "U+" << uint32_t(c) << " folds to another than U+"
                          << uint32_t(upper[c]);
    }
    EXPECT_EQ(wrong, 0);
    // Where the two writers part: the long s, dotless i and the title-case dz stay apart on
    // exFAT and meet their letters on FAT.
    for (const auto &[a, b] : {std::pair {"s", "ſ"}, {"i", "ı"}, {"ǆ", "ǅ"}}) {
        std::string x;
        std::string y;
        FoldName(a, x, CopyFamily::ExFat);
        FoldName(b, y, CopyFamily::ExFat);
        EXPECT_NE(x, y) << a << " " << b;
        FoldName(a, x, CopyFamily::Fat);
        FoldName(b, y, CopyFamily::Fat);
        EXPECT_EQ(x, y) << a << " " << b;
    }
}

// One folder's entries at 512-byte clusters: 16 entries a cluster.
TEST(CopyGathering, FolderEntriesCrossClusterBoundariesWhereTheFormatsPutThem)
{
    CopyGatherer gatherer("/t");
    gatherer.DirectoryOpened("/t");
    // "." and ".." with 14 short names fill one FAT cluster; the 15th needs a second.
    for (int i = 0; i < 14; ++i)
        gatherer.FileFound(Numbered("F", i), 0);
    const auto clustersAfter = [&gatherer](auto feed) {
        CopyGatherer copy = gatherer;
        feed(copy);
        copy.DirectoryLeft();
        return copy.Figures();
    };
    CopyFigures full = clustersAfter([](CopyGatherer &) {});
    EXPECT_EQ(full.Fat.FolderClusters[At512], 1);
    // 14 names of 3 entries each on exFAT: 42 entries, three clusters.
    EXPECT_EQ(full.ExFat.FolderClusters[At512], 3);
    CopyFigures over = clustersAfter([](CopyGatherer &g) { g.FileFound("F14", 0); });
    EXPECT_EQ(over.Fat.FolderClusters[At512], 2);
    // A 14-character name takes a short entry and two long ones; 16 characters on exFAT take
    // two name entries.
    CopyFigures longer = clustersAfter([](CopyGatherer &g) { g.FileFound("fourteen-chars", 0); });
    EXPECT_EQ(longer.Fat.FolderClusters[At512], 2);
    CopyFigures exLong = clustersAfter([](CopyGatherer &g) { g.FileFound("a-name-of-16-chr", 0); });
    // 42 + 4 entries: still three clusters of 16; and at 4 KiB one.
    EXPECT_EQ(exLong.ExFat.FolderClusters[At512], 3);
    EXPECT_EQ(exLong.ExFat.FolderClusters[At4K], 1);
}

TEST(CopyGathering, FilesTakeWholeClustersAndLinkedNamesAreFullCopies)
{
    CopyGatherer gatherer("/t");
    gatherer.DirectoryOpened("/t");
    gatherer.FileFound("EMPTY", 0);
    gatherer.FileFound("ONE", 4096);
    gatherer.FileFound("OVER", 4097);
    gatherer.LinkedNameFound("AGAIN", 4097);
    gatherer.DirectoryLeft();
    const CopyFigures &figures = gatherer.Figures();
    EXPECT_EQ(figures.Fat.LinkedCopies, 1);
    EXPECT_EQ(figures.Fat.FileClusters[At4K], 1 + 2 + 2);
    EXPECT_EQ(figures.Fat.FileClusters[At512], 8 + 9 + 9);
    EXPECT_EQ(figures.Fat.FileBytes, 4096 + 4097 * 2);
    EXPECT_EQ(figures.Fat.FileClusters[At64K], 3);

    const CopyAnswer answer =
        AnswerCopy(figures, {CopyFormat::Fat32, 4096, 5 * 4096 + 4095, std::nullopt});
    EXPECT_EQ(answer.FileClusters, 5);
    EXPECT_EQ(answer.FolderClusters, 1);
    EXPECT_EQ(answer.Clusters, 6);
    EXPECT_EQ(answer.Bytes, 6 * 4096);
    EXPECT_EQ(answer.Fits, false);
    EXPECT_EQ(answer.Margin(), -1);
    EXPECT_EQ(answer.Slack(), 5 * 4096 - (4096 + 4097 * 2));
    EXPECT_EQ(AnswerCopy(figures, {CopyFormat::Fat32, 4096, 6 * 4096, std::nullopt}).Fits, true);
    EXPECT_FALSE(AnswerCopy(figures, {CopyFormat::Fat32, 4096, std::nullopt, std::nullopt})
                     .Fits.has_value());
}

// An expected entry of the list of what cannot be copied. The two flags tell on which formats the
// entry is blocked; one blocked on FAT alone still counts in the exFAT figures.
struct Lost
{
    std::string Path;
    CopyBlock Reason;
    bool OnFat;
    bool OnExFat;
};

TEST(CopyGathering, WhatCannotBeCopiedIsListedForItsFormatsAndNotCounted)
{
    CopyGatherer gatherer("/t");
    gatherer.DirectoryOpened("/t");
    gatherer.FileFound("KEEP", 1);
    gatherer.FileFound("what?", 1);
    // mcopy writes these two as DOT and SPACE; "Space" is then a twin on FAT alone.
    gatherer.FileFound("dot.", 1);
    gatherer.FileFound("space ", 1);
    gatherer.FileFound("Space", 1);
    gatherer.FileFound("...", 1);
    gatherer.FileFound("con", 1);
    gatherer.FileFound(std::string("bad\xff"), 1);
    gatherer.FileFound("tab\there", 1);
    gatherer.FileFound("HUGE", int64_t(1) << 32);
    gatherer.FileFound("FITS", (int64_t(1) << 32) - 1);
    gatherer.FileFound("Twin", 1000);
    gatherer.FileFound("TWIN", 1000);
    gatherer.SpecialFound("link", SpecialKind::SymbolicLink);
    gatherer.SpecialFound("pipe", SpecialKind::Fifo);
    gatherer.DirectoryOpened("a:b");
    gatherer.FileFound("inside", 1);
    gatherer.SpecialFound("inner-link", SpecialKind::SymbolicLink);
    gatherer.DirectoryLeft();
    gatherer.DirectoryOpened("dots.");
    gatherer.FileFound("inside", 1);
    gatherer.DirectoryLeft();
    gatherer.DirectoryLeft();
    CopyFigures figures = gatherer.TakeFigures();
    figures.Finish();

    const Lost expected[] = {
        {"/t/...", CopyBlock::DotsAndSpacesOnly, true, false},
        {"/t/HUGE", CopyBlock::FileTooLarge, true, false},
        {"/t/Space", CopyBlock::CaseTwin, true, false},
        {"/t/TWIN", CopyBlock::CaseTwin, true, true},
        {"/t/a:b", CopyBlock::ForbiddenCharacter, true, true},
        {"/t/bad\xff", CopyBlock::NotUtf8, true, true},
        {"/t/con", CopyBlock::DeviceName, true, false},
        {"/t/link", CopyBlock::SymbolicLink, true, true},
        {"/t/pipe", CopyBlock::Fifo, true, true},
        {"/t/tab\there", CopyBlock::ForbiddenCharacter, true, true},
        {"/t/what?", CopyBlock::ForbiddenCharacter, true, true},
    };
    ASSERT_EQ(figures.CannotCopy.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const UncopyableEntry &entry = figures.CannotCopy[i];
        EXPECT_EQ(entry.Path, expected[i].Path);
        EXPECT_EQ(entry.Reason, expected[i].Reason) << entry.Path;
        EXPECT_EQ(entry.OnFat, expected[i].OnFat) << entry.Path;
        EXPECT_EQ(entry.OnExFat, expected[i].OnExFat) << entry.Path;
    }
    // FAT: KEEP, dot., space , FITS, Twin and dots./inside; exFAT adds Space, ..., con, HUGE.
    EXPECT_EQ(figures.Fat.FileBytes, 1 + 1 + 1 + ((int64_t(1) << 32) - 1) + 1000 + 1);
    EXPECT_EQ(figures.ExFat.FileBytes,
        1 + 1 + 1 + 1 + 1 + 1 + (int64_t(1) << 32) + ((int64_t(1) << 32) - 1) + 1000 + 1);
    EXPECT_EQ(figures.Fat.FileClusters[At64K], 1 + 1 + 1 + 65536 + 1 + 1);
    // The root and dots.; the forbidden folder is no folder of the copy.
    EXPECT_EQ(figures.Fat.FolderClusters[At64K], 2);
    EXPECT_EQ(figures.ExFat.FolderClusters[At64K], 2);
}

// Names of files with several links are copies of their own only where they are copied.
TEST(CopyGathering, LinkedCopiesCountOnlyTheNamesCopied)
{
    CopyGatherer gatherer("/t");
    gatherer.DirectoryOpened("/t");
    gatherer.FileFound("first", 10);
    gatherer.LinkedNameFound("again", 10);
    gatherer.LinkedNameFound("no:pe", 10);
    gatherer.LinkedNameFound("AGAIN", 10);
    gatherer.FileFound("BIG", int64_t(5) << 30);
    gatherer.LinkedNameFound("big-again", int64_t(5) << 30);
    gatherer.DirectoryOpened("dir:");
    gatherer.LinkedNameFound("inside", 10);
    gatherer.DirectoryLeft();
    gatherer.DirectoryLeft();
    const CopyFigures figures = gatherer.TakeFigures();
    // again on both; big-again on exFAT alone; the twin, the forbidden name and what the
    // forbidden folder holds nowhere.
    EXPECT_EQ(figures.Fat.LinkedCopies, 1);
    EXPECT_EQ(figures.ExFat.LinkedCopies, 2);
    EXPECT_EQ(
        AnswerCopy(figures, {CopyFormat::ExFat, 4096, std::nullopt, std::nullopt}).LinkedCopies, 2);
}

// Folders that differ only in case: mcopy enters the first with the second's files, so the
// second takes no cluster of its own and the first grows; cp through exfat-fuse refuses the
// second with all it holds.
TEST(CopyGathering, TwinFoldersMergeOnFatAndAreRefusedOnExFat)
{
    CopyGatherer gatherer("/t");
    gatherer.DirectoryOpened("/t");
    gatherer.DirectoryOpened("Sub");
    for (int i = 0; i < 10; ++i)
        gatherer.FileFound(Numbered("A", i), 600);
    gatherer.DirectoryLeft();
    gatherer.DirectoryOpened("SUB");
    for (int i = 0; i < 10; ++i)
        gatherer.FileFound(Numbered("B", i), 600);
    gatherer.DirectoryLeft();
    gatherer.DirectoryLeft();
    CopyFigures figures = gatherer.TakeFigures();
    figures.Finish();
    ASSERT_EQ(figures.CannotCopy.size(), 1U);
    EXPECT_EQ(
        figures.CannotCopy[0], (UncopyableEntry {"/t/SUB", CopyBlock::CaseTwin, false, true}));
    // FAT at 512 bytes: the root ("." "..", Sub with a long entry) one cluster; Sub with "."
    // "..", and 20 short names, 22 entries, two clusters.
    EXPECT_EQ(figures.Fat.FolderClusters[At512], 1 + 2);
    EXPECT_EQ(figures.Fat.FileClusters[At512], 20 * 2);
    // exFAT: the root and Sub with 10 names of 3 entries, 30: two clusters.
    EXPECT_EQ(figures.ExFat.FolderClusters[At512], 1 + 2);
    EXPECT_EQ(figures.ExFat.FileClusters[At512], 10 * 2);
}

// Linux's vfat driver refuses to grow a folder past FAT_MAX_DIR_ENTRIES (65,536) entries of 32
// bytes, "." and ".." included: such a folder cannot be copied to FAT, nor anything in it.
TEST(CopyGathering, AFatFolderOfMoreThan65536EntriesCannotBeCopied)
{
    for (const int files : {65534, 65535}) {
        SCOPED_TRACE(files);
        const bool fits = 2 + files <= 65536;
        CopyGatherer gatherer("/t");
        gatherer.DirectoryOpened("/t");
        gatherer.FileFound("OUTSIDE", 100);
        gatherer.DirectoryOpened("many");
        gatherer.DirectoryOpened("below");
        gatherer.FileFound("DEEP", 5000);
        gatherer.SpecialFound("link", SpecialKind::SymbolicLink);
        gatherer.DirectoryLeft();
        for (int i = 1; i < files; ++i)
            gatherer.FileFound(Numbered("F", i), 1);
        gatherer.DirectoryLeft();
        gatherer.DirectoryLeft();
        CopyFigures figures = gatherer.TakeFigures();
        figures.Finish();
        std::vector<UncopyableEntry> expected {
            {"/t/many/below/link", CopyBlock::SymbolicLink, fits, true}};
        if (!fits)
            expected = {{"/t/many", CopyBlock::FolderTooLarge, true, false},
                {"/t/many/below/link", CopyBlock::SymbolicLink, false, true}};
        EXPECT_EQ(figures.CannotCopy, expected);
        EXPECT_EQ(figures.Fat.FileBytes, fits ? 100 + 5000 + files - 1 : 100);
        EXPECT_EQ(figures.ExFat.FileBytes, 100 + 5000 + files - 1);
        // At 64 KiB: the root alone, or with many (65,536 entries, 32 clusters) and below.
        EXPECT_EQ(figures.Fat.FolderClusters[At64K], fits ? 1 + 32 + 1 : 1);
        EXPECT_EQ(figures.Fat.FileClusters[At64K], fits ? 1 + 1 + files - 1 : 1);
    }
}

// Where a folder that another thread walks decides the copy's figures (a twin, or one below a
// FAT folder past its limit, or the folder past its limit itself), the combined figures say that
// only a walk by one thread gives them; where it decides nothing, the one walk is enough. one
// walks /t, handing folders off to two, which walks each of them as the first folder of a walk.
TEST(CopyGathering, HandOffsThatDecideTheFiguresAskForOneWalker)
{
    using Walk = std::function<void(CopyGatherer &, CopyGatherer &)>;
    const auto many = [](CopyGatherer &gatherer) {
        for (int i = 0; i < 65535; ++i)
            gatherer.FileFound(Numbered("F", i), 0);
    };
    const auto files = [](CopyGatherer &gatherer, int count) {
        for (int i = 0; i < count; ++i)
            gatherer.FileFound(Numbered("f", i), 1000 * (i + 1));
    };
    struct Case
    {
        const char *Name;
        Walk Parallel;
        bool OneWalker;
    };
    const Case cases[] = {
        {"a plain folder handed off",
            [&](CopyGatherer &one, CopyGatherer &two) {
                one.DirectoryOpened("/t");
                one.DirectoryHandedOff(0, "/t/sub");
                one.DirectoryOpened("other");
                files(one, 3);
                one.DirectoryLeft();
                one.DirectoryLeft();
                two.DirectoryOpened("/t/sub");
                files(two, 5);
                two.DirectoryLeft();
            },
            false},
        {"the first twin handed off",
            [&](CopyGatherer &one, CopyGatherer &two) {
                one.DirectoryOpened("/t");
                one.DirectoryHandedOff(0, "/t/Photos");
                one.DirectoryOpened("PHOTOS");
                files(one, 3);
                one.DirectoryLeft();
                one.DirectoryLeft();
                two.DirectoryOpened("/t/Photos");
                files(two, 5);
                two.DirectoryLeft();
            },
            true},
        {"the second twin handed off",
            [&](CopyGatherer &one, CopyGatherer &two) {
                one.DirectoryOpened("/t");
                one.DirectoryOpened("Photos");
                files(one, 3);
                one.DirectoryLeft();
                one.DirectoryHandedOff(0, "/t/PHOTOS");
                one.DirectoryLeft();
                two.DirectoryOpened("/t/PHOTOS");
                files(two, 5);
                two.DirectoryLeft();
            },
            true},
        {"a folder handed off that a file twins",
            [&](CopyGatherer &one, CopyGatherer &two) {
                one.DirectoryOpened("/t");
                one.DirectoryHandedOff(0, "/t/PHOTOS");
                one.FileFound("photos", 10);
                one.DirectoryLeft();
                two.DirectoryOpened("/t/PHOTOS");
                files(two, 5);
                two.DirectoryLeft();
            },
            true},
        {"a folder handed off below a twin that exFAT refuses",
            [&](CopyGatherer &one, CopyGatherer &two) {
                one.DirectoryOpened("/t");
                one.DirectoryOpened("Photos");
                one.DirectoryLeft();
                one.DirectoryOpened("PHOTOS");
                one.DirectoryHandedOff(1, "/t/PHOTOS/x");
                one.DirectoryLeft();
                one.DirectoryLeft();
                two.DirectoryOpened("/t/PHOTOS/x");
                files(two, 5);
                two.DirectoryLeft();
            },
            true},
        {"a folder handed off below one whose name no format takes",
            [&](CopyGatherer &one, CopyGatherer &two) {
                one.DirectoryOpened("/t");
                one.DirectoryOpened("a:b");
                one.DirectoryHandedOff(1, "/t/a:b/x");
                one.DirectoryLeft();
                one.DirectoryLeft();
                two.DirectoryOpened("/t/a:b/x");
                files(two, 5);
                two.DirectoryLeft();
            },
            false},
        {"a folder handed off below one past the FAT limit",
            [&](CopyGatherer &one, CopyGatherer &two) {
                one.DirectoryOpened("/t");
                one.DirectoryOpened("many");
                one.DirectoryOpened("below");
                one.DirectoryHandedOff(2, "/t/many/below/sub");
                one.DirectoryLeft();
                many(one);
                one.DirectoryLeft();
                one.DirectoryLeft();
                two.DirectoryOpened("/t/many/below/sub");
                files(two, 5);
                two.DirectoryLeft();
            },
            true},
        {"the folder past the FAT limit handed off",
            [&](CopyGatherer &one, CopyGatherer &two) {
                one.DirectoryOpened("/t");
                one.DirectoryHandedOff(0, "/t/many");
                one.DirectoryLeft();
                two.DirectoryOpened("/t/many");
                many(two);
                two.DirectoryLeft();
            },
            true},
        {"a folder handed off beside one past the FAT limit",
            [&](CopyGatherer &one, CopyGatherer &two) {
                one.DirectoryOpened("/t");
                one.DirectoryHandedOff(0, "/t/sub");
                one.DirectoryOpened("many");
                many(one);
                one.DirectoryLeft();
                one.DirectoryLeft();
                two.DirectoryOpened("/t/sub");
                files(two, 5);
                two.DirectoryLeft();
            },
            false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.Name);
        CopyGatherer one("/t");
        CopyGatherer two("/t");
        test.Parallel(one, two);
        const CopyFigures figures = CopyGatherer::Combine({&one, &two});
        EXPECT_EQ(figures.NeedsOneWalker, test.OneWalker);
    }
}

// The copied root, folder or file, takes entries in the folder it goes into: a fresh volume's
// root, which grows only on FAT32 and exFAT, or a folder that already holds entries.
TEST(CopyGathering, TheTargetFolderGrowsByTheRootsEntries)
{
    const std::string name(200, 'n');
    CopyGatherer gatherer("/d/" + name);
    gatherer.DirectoryOpened("/d/" + name);
    gatherer.DirectoryLeft();
    const CopyFigures figures = gatherer.TakeFigures();
    // 16 long entries and a short one on FAT; 2 + 14 on exFAT.
    EXPECT_EQ(figures.Fat.RootEntries, 17);
    EXPECT_EQ(figures.ExFat.RootEntries, 16);
    const auto clusters = [&](CopyFormat format, int64_t cluster, std::optional<TargetFolder> in) {
        return AnswerCopy(figures, {format, cluster, std::nullopt, in}).FolderClusters;
    };
    // The folder itself, and one more where its root grows past a cluster.
    EXPECT_EQ(clusters(CopyFormat::Fat32, 512, FreshRoot(CopyFormat::Fat32)), 2);
    EXPECT_EQ(clusters(CopyFormat::Fat32, 1024, FreshRoot(CopyFormat::Fat32)), 1);
    EXPECT_EQ(clusters(CopyFormat::Fat16, 512, FreshRoot(CopyFormat::Fat16)), 1);
    EXPECT_EQ(clusters(CopyFormat::ExFat, 512, FreshRoot(CopyFormat::ExFat)), 2);
    EXPECT_EQ(clusters(CopyFormat::Fat32, 512, std::nullopt), 1);
    // A folder of two clusters with room for 16 more entries, and with room for 17.
    EXPECT_EQ(clusters(CopyFormat::Fat32, 512, TargetFolder {32 - 16 + 1, 2}), 2);
    EXPECT_EQ(clusters(CopyFormat::Fat32, 512, TargetFolder {32 - 17, 2}), 1);

    // A file gathered as the root: the folder that holds it is no part of the copy.
    CopyGatherer file("/d/five.bin");
    file.DirectoryOpened("/d");
    file.FileFound("five.bin", int64_t(5) << 30);
    file.DirectoryLeft();
    CopyFigures five = file.TakeFigures();
    five.Finish();
    EXPECT_EQ(five.CannotCopy,
        (std::vector<UncopyableEntry> {{"/d/five.bin", CopyBlock::FileTooLarge, true, false}}));
    EXPECT_EQ(five.ExFat.FolderClusters[At4K], 0);
    EXPECT_EQ(five.ExFat.FileClusters[At4K], (int64_t(5) << 30) / 4096);
    EXPECT_EQ(five.ExFat.RootEntries, 3);
    EXPECT_EQ(five.Fat.RootEntries, 0);
}

TEST(CopyGathering, AFolderHandedToAnotherGathererKeepsWhatItsPathForbids)
{
    CopyGatherer first("/t");
    first.DirectoryOpened("/t");
    first.DirectoryOpened("ok");
    first.DirectoryHandedOff(1, "/t/ok/no:pe");
    first.DirectoryLeft();
    first.DirectoryLeft();
    CopyGatherer second("/t");
    second.DirectoryOpened("/t/ok/no:pe/deeper");
    second.FileFound("FILE", 10);
    second.DirectoryLeft();
    CopyFigures figures = CopyGatherer::Combine({&first, &second});
    ASSERT_EQ(figures.CannotCopy.size(), 1U);
    EXPECT_EQ(figures.CannotCopy[0].Path, "/t/ok/no:pe");
    EXPECT_EQ(figures.Fat.FileBytes, 0);
    EXPECT_EQ(figures.Fat.FolderClusters[At512], 2);
}

// Gatherers take each entry's sort key as they list it, past their root; the combined list is in
// byte order wherever two paths part: within the key, past it, or where one path ends.
TEST(CopyGathering, GatheredListsAreInTheOrderOfTheirPaths)
{
    std::vector<std::string> names {"b", "a", "aa", "a-b", "a b", "A", "~", "\xc3\xa9",
        "the-same-sixteen-x", "the-same-sixteen", "the-same-sixteen-a", "the-same-sixteen-", "t",
        "the-same-sixteen-bytes-and-more-1", "the-same-sixteen-bytes-and-more-0", "seven-x",
        "fifteen-bytes-b", "fifteen-bytes-a"};
    // Names that part at each byte of the keys, in reverse order.
    for (size_t at = 0; at < 20; ++at) {
        for (char last = 'f'; last >= 'a'; --last)
            names.push_back(std::string(at, 'n') + last);
    }
    std::vector<std::unique_ptr<CopyGatherer>> gatherers;
    std::vector<CopyGatherer *> parts;
    std::vector<std::string> expected;
    for (const char *folder : {"/r", "/r/z", "/r/deeper/and/deeper", "/r/a"}) {
        gatherers.push_back(std::make_unique<CopyGatherer>("/r"));
        CopyGatherer &gatherer = *gatherers.back();
        gatherer.DirectoryOpened(folder);
        for (const std::string &name : names) {
            gatherer.SpecialFound(name, SpecialKind::Fifo);
            expected.push_back(std::string(folder) + "/" + name);
        }
        gatherer.DirectoryLeft();
        parts.push_back(&gatherer);
    }
    const CopyFigures figures = CopyGatherer::Combine(parts);
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> listed;
    for (const UncopyableEntry &entry : figures.CannotCopy)
        listed.emplace_back(entry.Path);
    EXPECT_EQ(listed, expected);
}

// A list comes out sorted by path, every entry once, however long it is: empty, one entry, or
// many paths that share their first sixteen bytes past the folder and part only after them.
TEST(CopyGathering, AListComesOutWholeAndSortedByPath)
{
    for (const int count : {0, 1, 2, 30000}) {
        std::vector<std::string> expected;
        CopyFigures figures;
        for (int i = 0; i < count; ++i) {
            // A fixed scramble of the numbers, each once.
            const std::string path =
                Numbered("/t/sixteen bytes long ", (i * 7919) % std::max(count, 1));
            figures.CannotCopy.Add({path});
            expected.push_back(path);
        }
        figures.Finish();
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> listed;
        for (const UncopyableEntry &entry : figures.CannotCopy)
            listed.emplace_back(entry.Path);
        EXPECT_EQ(listed, expected) << count;
    }
}

// A tree walked by one thread and by eight gives the same figures.
TEST(CopyGathering, ParallelWalkGathersWhatOneThreadGathers)
{
    TempTree tree;
    for (int d = 0; d < 24; ++d) {
        const std::string dir = Numbered("d", d);
        for (int f = 0; f < 20; ++f)
            tree.File(Numbered(dir + "/sub/File number ", f), f * 700);
        tree.File(dir + "/CASE", 10);
        tree.File(dir + "/case", 20);
        tree.Symlink("x", dir + "/sub/link");
    }
    tree.HardLink("d0/CASE", "d1/linked");
    tree.Dir("bad:dir/inner");
    tree.File("bad:dir/inner/f", 5);

    const auto gather = [&tree](int threads) {
        GatherRequest request;
        request.Copy = true;
        request.Root = tree.Root();
        ScanTotals totals;
        const std::atomic<bool> cancel {false};
        return *GatherWalk(request, size_t(threads), {}, [&](std::span<WalkObserver *const> hooks) {
            return threads == 1 ? WalkTree(tree.Root(), totals, *hooks.front(), cancel)
                                : WalkTreeParallel(tree.Root(), totals, hooks, cancel);
        }).Copy;
    };
    const CopyFigures one = gather(1);
    EXPECT_EQ(one.Fat.LinkedCopies, 1);
    EXPECT_EQ(one.CannotCopy.size(), 24U * 2 + 1);
    for (int round = 0; round < 5; ++round) {
        const CopyFigures many = gather(8);
        EXPECT_EQ(many.Fat, one.Fat);
        EXPECT_EQ(many.ExFat, one.ExFat);
        EXPECT_EQ(many.CannotCopy, one.CannotCopy);
    }
}

// Runs a command and gives what it wrote; empty when it failed.
std::string Output(const std::string &command)
{
    std::string out;
    // The pipe is closed by pclose as the pointer's deleter, and the exit status is dropped.
    // Callers that need to know of success end their command with "&& echo made" or look for a
    // line in the output.
    const std::unique_ptr<FILE, int (*)(FILE *)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return out;
    char buffer[4096];
    for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
        out.append(buffer, read);
    return out;
}

// Asks the shell whether it can find the tool: "command -v" gives status 0 if so. Its output is
// discarded to keep the test log clear.
bool Have(const char *tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct FatLayout
{
    int64_t ClusterSize = 0;
    int64_t DataClusters = 0;
};

// The boot sector of a FAT image: cluster size and the clusters of its data area.
FatLayout ReadFatBoot(const std::string &image)
{
    std::ifstream in(image, std::ios::binary);
    unsigned char b[512] = {};
    in.read(reinterpret_cast<char *>(b), sizeof b);
    // FAT stores its numbers with the low byte first. Reading them byte by byte gives the same
    // result on any machine and needs no aligned address.
    const auto u16 = [&b](int at) { return int64_t(b[at]) | int64_t(b[at + 1]) << 8; };
    const auto u32 = [&](int at) { return u16(at) | u16(at + 2) << 16; };
    const int64_t sector = u16(11);
    const int64_t perCluster = b[13];
    // The 16-bit field is zero when the count is kept in the 32-bit field instead; the size of a
    // FAT on the next line follows the same rule.
    const int64_t total = u16(19) != 0 ? u16(19) : u32(32);
    const int64_t fat = u16(22) != 0 ? u16(22) : u32(36);
    // The fixed root directory in whole sectors, rounded up: 512 entries of 32 bytes take 32
    // sectors of 512. FAT32 has zero entries here, which gives (0 + 511) / 512 = 0.
    const int64_t root = (u16(17) * 32 + sector - 1) / sector;
    const int64_t data = u16(14) + b[16] * fat + root;
    // Sectors left over at the end that do not fill a cluster are dropped by the division.
    return {sector * perCluster, perCluster ? (total - data) / perCluster : 0};
}

// One volume to make: format, size in bytes and cluster size in bytes. The test of default sizes
// puts zero for the cluster and does not read it.
struct FreshCase
{
    CopyFormat Format;
    int64_t Bytes;
    int64_t Cluster;
};

constexpr int64_t MiB = int64_t(1) << 20;

// mkfs.fat's data area for volumes of every type, aligned and not, at many cluster sizes.
TEST(FreshVolumes, FatDataAreaIsWhatMkfsFatMakes)
{
    if (!Have("mkfs.fat"))
        GTEST_SKIP() << "mkfs.fat is not installed (dosfstools)";
    TempTree tree;
    const std::string image = tree.Path("fat.img");
    const FreshCase cases[] = {
        {CopyFormat::Fat12, 2000 * 1024, 2048},
        {CopyFormat::Fat12, 2000 * 1024, 512},
        {CopyFormat::Fat12, 8000 * 1024, 4096},
        {CopyFormat::Fat12, 16 * MiB, 8192},
        {CopyFormat::Fat16, 16 * MiB, 2048},
        {CopyFormat::Fat16, 100000 * 1024, 4096},
        {CopyFormat::Fat16, 256 * MiB, 4096},
        {CopyFormat::Fat16, 300000 * 1024, 8192},
        {CopyFormat::Fat16, 1024 * MiB, 65536},
        {CopyFormat::Fat32, 64 * MiB, 512},
        {CopyFormat::Fat32, 260 * MiB, 2048},
        {CopyFormat::Fat32, 300000 * 1024, 4096},
        {CopyFormat::Fat32, 4096 * MiB, 32768},
    };
    for (const FreshCase &c : cases) {
        // Cuts "FAT" off the format's name to get the number for -F, such as "16" from "FAT16".
        const std::string bits = std::string(CopyFormatName(c.Format)).substr(3);
        // truncate only sets a file's length, so without removing the image first, bytes of the
        // previous case would remain in it. The new file is sparse and takes little disk even for
        // the large volumes.
        std::remove(image.c_str());
        // mkfs.fat wants the cluster in sectors, so 2048 bytes become -s 4. The word "made" is
        // printed only if both commands succeed.
        const std::string command = "truncate -s " + std::to_string(c.Bytes) + " '" + image
            + "' && mkfs.fat -F " + bits + " -s " + std::to_string(c.Cluster / 512) + " '" + image
            + "' >/dev/null 2>&1 && echo made";
        ASSERT_EQ(Output(command), "made\n") << command;
        const FatLayout made = ReadFatBoot(image);
        const auto modelled = FormatVolume(c.Format, c.Bytes, c.Cluster);
        ASSERT_TRUE(modelled) << command;
        EXPECT_EQ(modelled->DataClusters, made.DataClusters) << command;
        // FAT32 keeps its root directory in the data area, where it takes one cluster of a new
        // volume. FAT12 and FAT16 have theirs ahead of that area, so all their clusters are free.
        EXPECT_EQ(
            modelled->FreeClusters, made.DataClusters - (c.Format == CopyFormat::Fat32 ? 1 : 0))
            << command;
    }
}

TEST(FreshVolumes, ExFatFreeSpaceIsWhatMkfsExFatMakes)
{
    if (!Have("mkfs.exfat") || !Have("dump.exfat"))
        GTEST_SKIP() << "mkfs.exfat or dump.exfat is not installed (exfatprogs)";
    TempTree tree;
    const std::string image = tree.Path("exfat.img");
    const FreshCase cases[] = {
        {CopyFormat::ExFat, 4 * MiB, 512},
        {CopyFormat::ExFat, 100 * MiB, 4096},
        {CopyFormat::ExFat, 256 * MiB, 32768},
        {CopyFormat::ExFat, 1000 * MiB, 131072},
        {CopyFormat::ExFat, 4096 * MiB, 1 * MiB},
        {CopyFormat::ExFat, 40000 * MiB, 32 * MiB},
    };
    const std::regex freeLine(R"(Free Clusters:\s*(\d+))");
    for (const FreshCase &c : cases) {
        std::remove(image.c_str());
        // Unlike mkfs.fat, mkfs.exfat takes the cluster size in bytes. Free space is read from
        // what dump.exfat prints, so a failure of any command leaves no line to match.
        const std::string command = "truncate -s " + std::to_string(c.Bytes) + " '" + image
            + "' && mkfs.exfat -c " + std::to_string(c.Cluster) + " '" + image
            + "' >/dev/null 2>&1 && dump.exfat '" + image + "' 2>/dev/null";
        const std::string dump = Output(command);
        // The match points into dump, so that string has to stay alive and unchanged until the
        // number is read.
        std::smatch match;
        ASSERT_TRUE(std::regex_search(dump, match, freeLine)) << command;
        const auto modelled = FormatVolume(c.Format, c.Bytes, c.Cluster);
        ASSERT_TRUE(modelled) << command;
        EXPECT_EQ(modelled->FreeClusters, std::stoll(match[1].str())) << command;
    }
}

// The cluster size each tool picks when not told, on both sides of its steps.
TEST(FreshVolumes, DefaultClusterSizeIsWhatTheMkfsToolsPick)
{
    if (!Have("mkfs.fat") || !Have("mkfs.exfat") || !Have("dump.exfat"))
        GTEST_SKIP() << "dosfstools or exfatprogs is not installed";
    TempTree tree;
    const std::string image = tree.Path("default.img");
    // Several sizes come in pairs one MiB apart, such as 260 and 261 or 32768 and 32769, so a step
    // placed on the wrong side shows. The zeros are not passed on; the tools choose for
    // themselves.
    const FreshCase cases[] = {
        {CopyFormat::Fat12, 2000 * 1024, 0},
        {CopyFormat::Fat12, 16 * MiB, 0},
        {CopyFormat::Fat16, 16 * MiB, 0},
        {CopyFormat::Fat16, 256 * MiB, 0},
        {CopyFormat::Fat16, 1024 * MiB, 0},
        {CopyFormat::Fat32, 260 * MiB, 0},
        {CopyFormat::Fat32, 261 * MiB, 0},
        {CopyFormat::Fat32, 8192 * MiB, 0},
        {CopyFormat::Fat32, 8193 * MiB, 0},
        {CopyFormat::Fat32, 32769 * MiB, 0},
        {CopyFormat::ExFat, 256 * MiB, 0},
        {CopyFormat::ExFat, 257 * MiB, 0},
        {CopyFormat::ExFat, 32768 * MiB, 0},
        {CopyFormat::ExFat, 32769 * MiB, 0},
    };
    const std::regex clusterLine(R"(Cluster size:\s*(\d+))");
    for (const FreshCase &c : cases) {
        std::remove(image.c_str());
        const bool exfat = c.Format == CopyFormat::ExFat;
        const std::string make = exfat
            ? "mkfs.exfat '" + image + "' >/dev/null 2>&1 && dump.exfat '" + image + "'"
            : "mkfs.fat -F " + std::string(CopyFormatName(c.Format)).substr(3) + " '" + image
                + "' >/dev/null 2>&1 && echo made";
        const std::string out =
            Output("truncate -s " + std::to_string(c.Bytes) + " '" + image + "' && " + make);
        // Stays zero unless the tool succeeded and its cluster size was found, so the check below
        // stops a failed command from being compared. For exFAT the size comes from the dump's
        // text, for FAT from the boot sector.
        int64_t made = 0;
        std::smatch match;
        if (exfat && std::regex_search(out, match, clusterLine))
            made = std::stoll(match[1].str());
        else if (!exfat && out == "made\n")
            made = ReadFatBoot(image).ClusterSize;
        ASSERT_GT(made, 0) << make;
        EXPECT_EQ(DefaultClusterSize(c.Format, c.Bytes), made)
            << CopyFormatName(c.Format) << " " << c.Bytes;
    }
}

TEST(MountedTargets, BootSectorsTellTheFormatsApart)
{
    if (!Have("mkfs.fat") || !Have("mkfs.exfat"))
        GTEST_SKIP() << "dosfstools or exfatprogs is not installed";
    TempTree tree;
    const std::string image = tree.Path("boot.img");
    const std::pair<const char *, CopyFormat> cases[] = {
        {"mkfs.fat -F 12", CopyFormat::Fat12},
        {"mkfs.fat -F 16", CopyFormat::Fat16},
        {"mkfs.fat -F 32", CopyFormat::Fat32},
        {"mkfs.exfat", CopyFormat::ExFat},
    };
    for (const auto &[make, format] : cases) {
        std::remove(image.c_str());
        ASSERT_EQ(Output("truncate -s 64M '" + image + "' && " + make + " '" + image
                      + "' >/dev/null 2>&1 && echo made"),
            "made\n")
            << make;
        // Opened anew for each case, after mkfs has finished, so the sector read is that of the
        // image just made.
        std::ifstream in(image, std::ios::binary);
        std::array<unsigned char, 512> sector {};
        in.read(reinterpret_cast<char *>(sector.data()), sector.size());
        EXPECT_EQ(FormatOfBootSector(sector), format) << make;
        // Without the boot signature a FAT parameter block is not taken for one.
        sector[510] = 0;
        // The signature check is asked of the FAT images only; nothing is stated here about an
        // exFAT sector without it.
        if (format != CopyFormat::ExFat) {
            EXPECT_FALSE(FormatOfBootSector(sector).has_value()) << make;
        }
    }
    EXPECT_FALSE(FormatOfBootSector(std::array<unsigned char, 512> {}).has_value());
}

TEST(MountedTargets, AFolderOfAnotherKindOfVolumeIsNoTarget)
{
    TempTree tree;
    // The probe gives either a target or a message saying why there is none. The test relies on
    // the temporary folder not being on a FAT or exFAT volume itself.
    const auto probe = ProbeMountedTarget(tree.Root());
    ASSERT_TRUE(std::holds_alternative<std::string>(probe));
    EXPECT_NE(std::get<std::string>(probe).find("FAT12, FAT16, FAT32 or exFAT"), std::string::npos)
        << std::get<std::string>(probe);
    const auto missing = ProbeMountedTarget(tree.Path("none"));
    ASSERT_TRUE(std::holds_alternative<std::string>(missing));
    // Matches part of the system's own text for a missing path, so the reason must reach the
    // message.
    EXPECT_NE(std::get<std::string>(missing).find("No such file"), std::string::npos);
}

TEST(FreshVolumes, RecommendationListsTheSizesTheFormatAllowsAndMarksTheBest)
{
    CopyGatherer gatherer("/t");
    gatherer.DirectoryOpened("/t");
    for (int i = 0; i < 100; ++i)
        gatherer.FileFound(Numbered("F", i), 3000);
    gatherer.DirectoryLeft();
    const std::vector<ClusterChoice> choices =
        RecommendClusters(gatherer.Figures(), CopyFormat::Fat16, 256 * MiB);
    // FAT16 at 256 MiB: 4 KiB clusters give 65,467, 2 KiB too many; up to 64 KiB.
    ASSERT_EQ(choices.size(), 5U);
    EXPECT_EQ(choices.front().ClusterSize, 4096);
    EXPECT_EQ(choices.back().ClusterSize, 65536);
    EXPECT_TRUE(choices.front().Default);
    EXPECT_TRUE(choices.front().Best);
    EXPECT_EQ(choices.front().Bytes, (100 + 1) * 4096);
    EXPECT_EQ(choices.front().Slack, 100 * (4096 - 3000));
    EXPECT_EQ(choices.front().Left, choices.front().Free - choices.front().Bytes);
    for (const ClusterChoice &choice : choices)
        EXPECT_TRUE(choice.Fits);
    EXPECT_TRUE(RecommendClusters(gatherer.Figures(), CopyFormat::Fat32, 16 * MiB).empty());
}

} // namespace
} // namespace movra
