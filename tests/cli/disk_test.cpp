// What the files take on real volumes: images made by each filesystem's own mkfs on loop
// devices, holding a small tree with one file for each cause of a gap between size and use, and
// every figure of the scanner's JSON compared with what the filesystem's own tools say.

#include "tests/cli/json.h"
#include "tests/cli/runscanner.h"
#include "tests/support/temptree.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace movra::testing {
namespace {

std::string Output(const std::string &command)
{
    std::string out;
    if (std::FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, got);
        ::pclose(pipe);
    }
    return out;
}

bool Shell(const std::string &command)
{
    return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
}

// An image of the given size made by a mkfs command and mounted (through a loop device that
// the unmount gives back) in a temporary directory; Error says why where that cannot be done.
class Volume
{
public:
    Volume(const std::string &mkfs, const std::string &size, const std::string &options = {})
    {
        if (!Prepare(mkfs))
            return;
        const std::string tool = mkfs.substr(0, mkfs.find(' '));
        if (!Shell(
                "truncate -s " + size + " '" + m_image + "' && " + mkfs + " '" + m_image + "'")) {
            Error = tool + " failed";
            return;
        }
        if (!Mounted(options))
            Error = "the image cannot be mounted here";
    }
    // For an image made from a tree (mksquashfs, mkfs.erofs): mkfs gets the image, then src.
    Volume(const std::string &mkfs, TempTree &source)
    {
        if (!Prepare(mkfs))
            return;
        const std::string tool = mkfs.substr(0, mkfs.find(' '));
        const bool made = mkfs.starts_with("mksquashfs")
            ? Shell(mkfs + " '" + source.Root() + "' '" + m_image + "' -noappend")
            : Shell(mkfs + " '" + m_image + "' '" + source.Root() + "'");
        if (!made) {
            Error = tool + " failed";
            return;
        }
        if (!Mounted("ro"))
            Error = "the image cannot be mounted here";
    }
    ~Volume()
    {
        if (m_mounted)
            ::umount2(Mount.c_str(), MNT_DETACH);
    }

    // The loop device that holds the image.
    std::string Device() const
    {
        const std::string line = Output("findmnt -n -o SOURCE '" + Mount + "'");
        return line.substr(0, line.find('\n'));
    }
    int64_t UsedBytes() const
    {
        Shell("sync");
        return std::stoll(Output("df -B1 --output=used '" + Mount + "' | tail -n 1"));
    }

    std::string Error;
    std::string Mount;

private:
    // What every image needs: root, loop devices, its mkfs, and a folder for the image and the
    // mount point that the user nobody may enter too. False, with Error set, where one is missing.
    bool Prepare(const std::string &mkfs)
    {
        if (::geteuid() != 0) {
            Error = "mounting an image needs root";
            return false;
        }
        if (::access("/dev/loop-control", F_OK) != 0) {
            Error = "no loop devices here (/dev/loop-control)";
            return false;
        }
        const std::string tool = mkfs.substr(0, mkfs.find(' '));
        if (!Shell("command -v " + tool)) {
            Error = tool + " is not installed";
            return false;
        }
        m_image = m_tree.Path("image");
        Mount = m_tree.Path("mnt");
        m_tree.Dir("mnt");
        m_tree.Chmod("", 0755);
        return true;
    }
    bool Mounted(const std::string &options)
    {
        m_mounted = Shell("mount -o loop" + (options.empty() ? "" : "," + options) + " '" + m_image
            + "' '" + Mount + "'");
        return m_mounted;
    }

    TempTree m_tree;
    std::string m_image;
    bool m_mounted = false;
};

// The tree: one file for each cause. Its data is written with the tools a user has.
void Fill(const std::string &root, bool reflink)
{
    const std::string d = "'" + root + "/tree'";
    ASSERT_TRUE(Shell("mkdir " + d));
    ASSERT_TRUE(Shell("printf abc > " + d + "/tiny"));
    ASSERT_TRUE(Shell("head -c 5000 /dev/urandom > " + d + "/tail"));
    // 15,000 bytes of data 4,096 bytes into a file of 1 MiB: holes before and after.
    ASSERT_TRUE(Shell("truncate -s 1M " + d + "/sparse && head -c 15000 /dev/urandom | dd of=" + d
        + "/sparse bs=4096 seek=1 conv=notrunc iflag=fullblock"));
    // No data at all, larger than any inode that could hold it: a hole end to end.
    ASSERT_TRUE(Shell("truncate -s 3M " + d + "/void"));
    ASSERT_TRUE(Shell("fallocate -l 256K " + d + "/preallocated"));
    ASSERT_TRUE(Shell("head -c 100000 /dev/urandom > " + d
        + "/pastend && fallocate -n -o 100000 -l "
          "256K "
        + d + "/pastend"));
    ASSERT_TRUE(Shell("yes compressible | head -c 200000 > " + d + "/text"));
    // A folder of small files whose extent items (inline data on btrfs) take more than one
    // search's answer.
    ASSERT_TRUE(Shell("mkdir " + d
        + "/crowd && for i in $(seq 10 99); do head -c 1900 "
          "/dev/urandom > "
        + d + "/crowd/f$i; done"));
    // No data and small enough for an inode to hold: on ext4 with inline_data it still has no
    // blocks and no extent, as an inline file is counted in the sectors of its size. (In the
    // crowd, which takes blocks anyway: one more name would move the tree's own folder out of
    // its inode.)
    ASSERT_TRUE(Shell("truncate -s 100 " + d + "/crowd/blank"));
    if (reflink) {
        ASSERT_TRUE(Shell("cp --reflink=always " + d + "/text " + d + "/text.copy"));
    }
    ASSERT_TRUE(Shell("sync"));
}

struct Extent
{
    int64_t Logical = 0, Physical = 0, Length = 0;
    std::string Flags;
    bool Has(const std::string &flag) const
    {
        std::stringstream list(Flags);
        std::string item;
        while (std::getline(list, item, ','))
            if (item == flag)
                return true;
        return false;
    }
};

// The extents of a file as filefrag -v says them, in bytes.
std::vector<Extent> FileFrag(const std::string &path, int64_t &size)
{
    const std::string out = Output("filefrag -v -b1 '" + path + "'");
    std::vector<Extent> extents;
    std::stringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("File size of"))
            size = std::stoll(line.substr(line.find(" is ") + 4));
        std::vector<std::string> fields;
        std::stringstream parts(line);
        std::string field;
        while (std::getline(parts, field, ':'))
            fields.push_back(field);
        if (fields.size() < 5 || fields[1].find("..") == std::string::npos)
            continue;
        Extent extent;
        extent.Logical = std::stoll(fields[1]);
        extent.Physical = std::stoll(fields[2]);
        extent.Length = std::stoll(fields[3]);
        extent.Flags = fields.back();
        extent.Flags.erase(0, extent.Flags.find_first_not_of(' '));
        extents.push_back(extent);
    }
    return extents;
}

int64_t Up(int64_t value, int64_t unit)
{
    return (value + unit - 1) / unit * unit;
}

// The figures as filefrag shows them for every file of the tree. Where the scanner reads no
// extents (its block count is what its size gives), the file is whole units and its unwritten
// ranges cannot show: measureAll says whether the volume has every file read.
struct Expected
{
    int64_t Allocated = 0, Slack = 0, Holes = 0, Unwritten = 0, PastEnd = 0, Inline = 0, Shared = 0,
            Compressed = 0;
};

Expected FromFileFrag(const std::string &dir, int64_t unit, bool measureAll)
{
    Expected expected;
    std::set<int64_t> seen;
    std::vector<std::string> names = {"tiny", "tail", "sparse", "void", "crowd/blank",
        "preallocated", "pastend", "text", "text.copy"};
    for (int i = 10; i < 100; ++i)
        names.push_back("crowd/f" + std::to_string(i));
    for (const std::string &name : names) {
        const std::string path = dir + "/" + name;
        if (::access(path.c_str(), F_OK) != 0)
            continue;
        int64_t size = 0;
        const std::vector<Extent> extents = FileFrag(path, size);
        int64_t covered = 0;
        // Where the last unit counted for the file ends: two extents may share a unit.
        int64_t counted = 0;
        for (const Extent &e : extents) {
            const int64_t end = e.Logical + e.Length;
            const int64_t inFile = std::max<int64_t>(0, std::min(end, size) - e.Logical);
            covered += inFile;
            if (e.Has("inline")) {
                expected.Inline += inFile;
                continue;
            }
            if (e.Has("encoded")) {
                expected.Compressed += inFile;
                continue;
            }
            const int64_t units =
                std::max<int64_t>(0, Up(end, unit) - std::max(e.Logical / unit * unit, counted));
            if (e.Has("shared") && !seen.insert(e.Physical).second) {
                expected.Shared += units;
                continue;
            }
            expected.Allocated += units;
            counted = std::max(counted, Up(end, unit));
            if (e.Has("unwritten") && measureAll)
                expected.Unwritten += inFile;
            expected.PastEnd += std::max<int64_t>(
                0, Up(end, unit) - std::max(Up(size, unit), e.Logical / unit * unit));
            if (e.Logical < size && size <= end)
                expected.Slack += std::min(Up(end, unit), Up(size, unit)) - size;
        }
        expected.Holes += size - covered;
    }
    return expected;
}

JsonValue Scan(const std::string &path, const RunSettings &settings = {}, int exitCode = 0)
{
    const ScanRun run = RunScanner({"--json", path}, settings);
    EXPECT_EQ(run.ExitCode, exitCode) << run.Err;
    std::string error;
    auto doc = ParseJson(run.Out, &error);
    EXPECT_TRUE(doc) << error << run.Out;
    return doc ? *doc : JsonValue {};
}

// A scan of one walker, whose extents are counted on a thread beside it where they come from
// extent items (btrfs, root).
JsonValue ScanAlone(const std::string &path)
{
    const ScanRun run = RunScanner({"--json", "--jobs", "1", path});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    auto doc = ParseJson(run.Out);
    EXPECT_TRUE(doc) << run.Out;
    return doc ? *doc : JsonValue {};
}

int64_t OwnRows(const JsonValue &doc)
{
    int64_t own = 0;
    for (const JsonValue &row : doc["rows"].Items)
        own += row["own"].Boolean ? 1 : 0;
    return own;
}

void ExpectFigures(const JsonValue &doc, const Expected &expected)
{
    const JsonValue &disk = doc["disk"];
    ASSERT_FALSE(disk.IsNull());
    EXPECT_EQ(disk["allocated"].Integer(), expected.Allocated);
    EXPECT_EQ(disk["slack"].Integer(), expected.Slack);
    EXPECT_EQ(disk["holes"]["bytes"].Integer(), expected.Holes);
    EXPECT_EQ(disk["unwritten"]["bytes"].Integer(), expected.Unwritten);
    EXPECT_EQ(disk["past_end"]["bytes"].Integer(), expected.PastEnd);
    EXPECT_EQ(disk["inline"]["bytes"].Integer(), expected.Inline);
    EXPECT_EQ(disk["shared"]["bytes"].Integer(), expected.Shared);
    EXPECT_EQ(disk["compressed"]["bytes"].Integer(), expected.Compressed);
    EXPECT_EQ(disk["held"].Integer(), doc["total_bytes"].Integer() - expected.Holes);
    EXPECT_EQ(disk["unmeasured_files"].Integer(), 0);
}

// ext4 in three forms: the unit from dumpe2fs, every figure from filefrag, and the allocation
// against what df says the tree took.
TEST(DiskUse, Ext4FiguresMatchItsOwnTools)
{
    struct Case
    {
        const char *Name;
        const char *Mkfs;
        int64_t Inline;
        // Units the tree's two directories take: none for one small enough to be inline.
        int64_t DirectoryUnits;
    };
    const Case cases[] = {
        {"plain", "mkfs.ext4 -q -F -b 4096", 0, 2},
        {"inline_data", "mkfs.ext4 -q -F -b 4096 -O inline_data", 3, 1},
        {"bigalloc", "mkfs.ext4 -q -F -b 4096 -O bigalloc -C 65536", 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Volume volume(c.Mkfs, "48M");
        if (!volume.Error.empty())
            GTEST_SKIP() << volume.Error;
        const int64_t before = volume.UsedBytes();
        Fill(volume.Mount, false);
        const int64_t grown = volume.UsedBytes() - before;
        const std::string header = Output("dumpe2fs -h '" + volume.Device() + "' 2>/dev/null");
        const auto field = [&](const std::string &name) {
            const size_t at = header.find(name + ":");
            return at == std::string::npos ? int64_t(0)
                                           : std::stoll(header.substr(at + name.size() + 1));
        };
        const int64_t unit = field("Cluster size") ? field("Cluster size") : field("Block size");
        ASSERT_GT(unit, 0) << header;

        const JsonValue doc = Scan(volume.Mount);
        EXPECT_EQ(doc["cluster_size"].Integer(), unit);
        EXPECT_EQ(doc["disk"]["unit_source"].Text, "superblock");
        EXPECT_TRUE(doc["slack_applies"].Boolean);
        EXPECT_EQ(OwnRows(doc), 1);
        const Expected expected = FromFileFrag(volume.Mount + "/tree", unit, false);
        EXPECT_EQ(expected.Inline, c.Inline);
        ExpectFigures(doc, expected);
        // The tree's own directory takes a unit; the rest of what df saw is the files.
        EXPECT_EQ(doc["disk"]["allocated"].Integer() + c.DirectoryUnits * unit, grown);

        // Without root the superblock cannot be read; the root directory tells the cluster.
        // (lost+found is root's alone.)
        if (NobodyCanRunTheScanner()) {
            RunSettings nobody;
            nobody.AsNobody = true;
            const JsonValue seen = Scan(volume.Mount, nobody, 1);
            EXPECT_EQ(seen["cluster_size"].Integer(), unit);
        }
    }
}

// The compressed size of btrfs's extents as its dump of the file tree says them: each disk
// extent once, and again what further references to them take.
struct Compressed
{
    int64_t OnDisk = 0;
    int64_t Again = 0;
};

Compressed CompressedOnDisk(const std::string &device)
{
    const std::string dump = Output("btrfs inspect-internal dump-tree -t 5 '" + device + "'");
    std::stringstream lines(dump);
    std::string line;
    std::set<int64_t> seen;
    int64_t start = 0, bytes = 0;
    Compressed total;
    while (std::getline(lines, line)) {
        if (const size_t at = line.find("extent data disk byte "); at != std::string::npos) {
            std::stringstream numbers(line.substr(at + 22));
            std::string nr;
            numbers >> start >> nr >> bytes;
        } else if (const size_t at = line.find("extent compression "); at != std::string::npos) {
            if (std::stoi(line.substr(at + 19)) != 0 && start != 0)
                (seen.insert(start).second ? total.OnDisk : total.Again) += bytes;
        }
    }
    return total;
}

// btrfs plain and compressed, xfs with reflink: every file's extents read, shared ones once,
// compressed ones at their size on disk (and unknown without root).
TEST(DiskUse, SharingAndCompressingFilesystemsMatchTheirTools)
{
    struct Case
    {
        const char *Name;
        const char *Mkfs;
        const char *Size;
        const char *Options;
    };
    const Case cases[] = {
        {"btrfs", "mkfs.btrfs -q -f", "128M", ""},
        {"btrfs zstd", "mkfs.btrfs -q -f", "128M", "compress=zstd"},
        {"xfs reflink", "mkfs.xfs -q -f -m reflink=1", "300M", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Volume volume(c.Mkfs, c.Size, c.Options);
        if (!volume.Error.empty())
            GTEST_SKIP() << volume.Error;
        Fill(volume.Mount, true);
        const JsonValue doc = Scan(volume.Mount);
        const int64_t unit = doc["cluster_size"].Integer();
        EXPECT_EQ(unit, std::stoll(Output("stat -f -c %S '" + volume.Mount + "'")));
        const Expected fromMap = FromFileFrag(volume.Mount + "/tree", unit, true);
        const bool compressing = std::string(c.Options) == "compress=zstd";
        // What the extent map cannot say of compressed extents, the extent items do.
        const Compressed items = compressing ? CompressedOnDisk(volume.Device()) : Compressed {};
        Expected expected = fromMap;
        expected.Allocated += items.OnDisk;
        expected.Shared += items.Again;
        ExpectFigures(doc, expected);
        ExpectFigures(ScanAlone(volume.Mount), expected);
        EXPECT_GT(expected.Shared, 0);
        EXPECT_GT(expected.Unwritten, 0);
        const JsonValue &disk = doc["disk"];
        if (compressing) {
            EXPECT_GT(expected.Compressed, 0);
            EXPECT_GT(items.OnDisk, 0);
            EXPECT_EQ(disk["compressed_on_disk"].Integer(), items.OnDisk);
            if (NobodyCanRunTheScanner()) {
                RunSettings nobody;
                nobody.AsNobody = true;
                const JsonValue seen = Scan(volume.Mount, nobody);
                EXPECT_TRUE(seen["disk"]["compressed_on_disk"].IsNull());
                EXPECT_GT(seen["disk"]["compressed_unknown_files"].Integer(), 0);
                EXPECT_EQ(seen["disk"]["allocated"].Integer(), fromMap.Allocated);
                const ScanRun text = RunScanner({volume.Mount}, nobody);
                EXPECT_NE(text.Out.find("size on disk unknown"), std::string::npos) << text.Out;
            }
        } else {
            EXPECT_EQ(disk["compressed"]["files"].Integer(), 0);
        }

        // A saved scan keeps the figures; a merge of two adds them up.
        TempTree saves;
        const std::string saved = saves.Path("scan.json");
        ASSERT_EQ(RunScanner({"--save", saved, volume.Mount}).ExitCode, 0);
        const ScanRun loaded = RunScanner({"--json", "--load", saved});
        const auto loadedDoc = ParseJson(loaded.Out);
        ASSERT_TRUE(loadedDoc) << loaded.Err;
        const JsonValue &again = *loadedDoc;
        EXPECT_EQ(again["disk"]["allocated"].Text, disk["allocated"].Text);
        EXPECT_EQ(again["disk"]["shared"]["bytes"].Text, disk["shared"]["bytes"].Text);
        EXPECT_EQ(again["disk"]["compressed_on_disk"].Text, disk["compressed_on_disk"].Text);
        EXPECT_EQ(again["slack_applies"].Boolean, true);
        // A second scan of the same volume: one scan is never merged with itself.
        const std::string second = saves.Path("again.json");
        ASSERT_EQ(RunScanner({"--save", second, volume.Mount}).ExitCode, 0);
        const ScanRun merged = RunScanner({"--json", "--merge", saved, second});
        const auto mergedDoc = ParseJson(merged.Out);
        ASSERT_TRUE(mergedDoc) << merged.Err;
        const JsonValue &both = *mergedDoc;
        EXPECT_EQ(both["disk"]["holes"]["bytes"].Integer(), 2 * disk["holes"]["bytes"].Integer());
        EXPECT_EQ(both["disk"]["held"].Integer(), 2 * disk["held"].Integer());
        // A comparison with a later scan carries the figures too: a file written since.
        ASSERT_TRUE(Shell("head -c 10000 /dev/urandom > '" + volume.Mount + "/tree/new' && sync"));
        const ScanRun compared = RunScanner({"--json", "--compare", saved, volume.Mount});
        const JsonValue change = (*ParseJson(compared.Out))["compare"]["disk_allocated"];
        EXPECT_EQ(change["old"].Text, disk["allocated"].Text);
        EXPECT_EQ(change["change"].Integer(), Up(10000, unit)) << compared.Out;

        // A file whose data is not on the disk yet takes its units all the same, not a hole
        // (in a folder of its own, which the walk reads from the folder's descriptor).
        const JsonValue before = Scan(volume.Mount)["disk"];
        ASSERT_TRUE(
            Shell("mkdir '" + volume.Mount + "/tree/late' && head -c 100000 /dev/urandom > '"
                + volume.Mount + "/tree/late/unwritten'"));
        for (const JsonValue &after :
            {Scan(volume.Mount)["disk"], ScanAlone(volume.Mount)["disk"]}) {
            EXPECT_EQ(
                after["allocated"].Integer() - before["allocated"].Integer(), Up(100000, unit));
            EXPECT_EQ(after["holes"]["bytes"].Text, before["holes"]["bytes"].Text);
            EXPECT_EQ(after["unmeasured_files"].Text, before["unmeasured_files"].Text);
        }
    }
}

// A list names files without their extents, and says so.
TEST(DiskUse, AListSaysItsExtentsWereNotRead)
{
    TempTree tree;
    tree.File("a", 5000);
    Shell("find '" + tree.Root() + "' -type f -printf '%s %b %p\\n' > '" + tree.Path("list") + "'");
    const ScanRun text =
        RunScanner({"--from-list", tree.Path("list"), "--list-format", "%s %b %p"});
    EXPECT_EQ(text.ExitCode, 0) << text.Err;
    EXPECT_NE(text.Out.find("Extents       not read (a list is counted, not the files)"),
        std::string::npos)
        << text.Out;
    const ScanRun json =
        RunScanner({"--json", "--from-list", tree.Path("list"), "--list-format", "%s %b %p"});
    EXPECT_TRUE((*ParseJson(json.Out))["disk"].IsNull());
}

// Volumes that pack tails and compress: no row is the waste that is real.
TEST(DiskUse, PackedVolumesMarkNoRowAsReal)
{
    TempTree source;
    source.File("tail", 5000);
    source.File("small", 3);
    for (const char *mkfs : {"mksquashfs", "mkfs.erofs"}) {
        SCOPED_TRACE(mkfs);
        Volume volume(mkfs, source);
        if (!volume.Error.empty())
            GTEST_SKIP() << volume.Error;
        const JsonValue doc = Scan(volume.Mount);
        EXPECT_FALSE(doc["slack_applies"].Boolean);
        EXPECT_EQ(OwnRows(doc), 0);
        const ScanRun text = RunScanner({volume.Mount});
        EXPECT_NE(text.Out.find("Slack         does not apply"), std::string::npos) << text.Out;
        EXPECT_EQ(text.Out.find("* the volume's own cluster size"), std::string::npos) << text.Out;
    }
}

} // namespace
} // namespace movra::testing
