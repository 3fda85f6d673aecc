// --target and --recommend against real images: a tree copied by mtools (FAT) and through
// exfat-fuse (exFAT, where root may mount) into fresh images made by mkfs.fat and mkfs.exfat,
// the clusters it used compared with the model's.
#include "core/fatcopy.h"
#include "tests/cli/json.h"
#include "tests/cli/runscanner.h"
#include "tests/support/temptree.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>

namespace movra {
namespace {

using testing::JsonValue;
using testing::ParseJson;
using testing::RunScanner;
using testing::ScanRun;
using testing::TempTree;

struct Shell
{
    int Status = -1;
    std::string Out;
};

// Runs a command through sh with mtools kept from any user's configuration and names read as
// UTF-8; standard error joins the output.
Shell Sh(const std::string &command)
{
    Shell shell;
    const std::string full =
        "export LC_ALL=C.UTF-8 MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1; (" + command + ") 2>&1";
    FILE *pipe = ::popen(full.c_str(), "r");
    if (!pipe)
        return shell;
    char buffer[4096];
    for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        shell.Out.append(buffer, read);
    const int status = ::pclose(pipe);
    shell.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return shell;
}

bool Have(const char *tool)
{
    return Sh(std::string("command -v ") + tool + " >/dev/null").Status == 0;
}

std::string Quote(const std::string &path)
{
    std::string quoted = "'";
    for (const char c : path) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

JsonValue Document(const ScanRun &run)
{
    std::string error;
    const auto json = ParseJson(run.Out, &error);
    EXPECT_TRUE(json.has_value()) << error << "\n" << run.Out << run.Err;
    return json.value_or(JsonValue {});
}

// A path of the report back as bytes: the scanner writes a byte that is no UTF-8 as \xNN and a
// backslash as two.
std::string Unescaped(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'x' && i + 3 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else if (text[i] == '\\' && i + 1 < text.size()) {
            out.push_back(text[++i]);
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// A tree of what moves the answer: short names in upper, lower and mixed case, long and
// non-ASCII names, empty files and files of exactly a cluster and one byte over, a folder whose
// entries cross cluster boundaries, deep folders, hard links, and every kind of name that cannot
// go.
void MakeTree(TempTree &tree)
{
    const std::pair<const char *, int64_t> files[] = {
        {"top/README.TXT", 1000},
        {"top/readme2.txt", 513},
        {"top/MixedCase.Txt", 512},
        {"top/a long name that takes several long entries of thirteen.data", 4097},
        {"top/café.txt", 4096},
        {"top/Ñandú.txt", 2048},
        {"top/日本語のファイル名.txt", 65537},
        {"top/emoji 😀 name", 10},
        {"top/.hidden", 1},
        {"top/empty", 0},
        {"top/EXACT512", 512},
        {"top/over512", 513},
        {"top/exact4k", 4096},
        {"top/Over4K", 4097},
        {"top/exact64k.bin", 65536},
        {"top/over64k.bin", 65537},
        {"top/exact1m.bin", 1 << 20},
        {"top/over1m.bin", (1 << 20) + 1},
        {"top/Twin.txt", 3000},
        {"top/TWIN.TXT", 5000},
        {"top/a:b", 10},
        {"top/dot.", 10},
        {"top/space ", 10},
        {"top/bad?dir/inner/file", 10},
        {"top/bad\xff", 10},
    };
    for (const auto &[name, size] : files)
        tree.File(name, size);
    for (int i = 0; i < 40; ++i) {
        std::string name = "top/wide/F";
        tree.File(name.append(std::to_string(i)), 100 + i);
    }
    for (int i = 0; i < 20; ++i) {
        std::string name = "top/wide/a file with a long name, number ";
        tree.File(name.append(std::to_string(i)), 700 * i);
    }
    tree.Chain("top/deep", "Level", 12, 3, 1500);
    tree.HardLink("top/README.TXT", "top/wide/LINKED.TXT");
    tree.HardLink("top/Over4K", "top/deep/again");
    tree.HardLink("top/Over4K", "top/deep/Level/third");
    // A further name that no format takes is no copy of its own.
    tree.HardLink("top/README.TXT", "top/li:nk");
    tree.Symlink("README.TXT", "top/link");
    tree.Fifo("top/fifo");
    tree.Socket("top/socket");
}

// The copy a user would make: the tree without what the report says cannot go.
void Stage(const TempTree &tree, const JsonValue &target, const std::string &staging)
{
    ASSERT_EQ(Sh("rm -rf " + Quote(staging) + " && mkdir -p " + Quote(staging) + " && cp -a "
                  + Quote(tree.Path("top")) + " " + Quote(staging) + "/")
                  .Status,
        0);
    const std::string prefix = tree.Path("top");
    for (const JsonValue &entry : target["cannot_copy"].Items) {
        const std::string path = Unescaped(entry["path"].Text);
        ASSERT_EQ(path.rfind(prefix, 0), 0U) << path;
        ASSERT_EQ(Sh("rm -rf " + Quote(staging + "/top" + path.substr(prefix.size()))).Status, 0);
    }
}

// What mtools says is free on the image, in bytes.
int64_t MtoolsFree(const std::string &image)
{
    const Shell listing = Sh("mdir -i " + Quote(image) + " ::");
    std::smatch match;
    const std::regex free(R"(([0-9][0-9 ]*) bytes free)");
    if (!std::regex_search(listing.Out, match, free))
        return -1;
    std::string digits = match[1].str();
    std::erase(digits, ' ');
    return std::stoll(digits);
}

JsonValue TargetOf(const TempTree &tree, const std::string &where, int *status = nullptr)
{
    const ScanRun run = RunScanner({"--folder", "--json", "--target", where, tree.Path("top")});
    if (status)
        *status = run.ExitCode;
    const JsonValue doc = Document(run);
    return doc.Has("target") ? doc["target"] : JsonValue {};
}

std::set<std::string> ReasonsOf(const JsonValue &target)
{
    std::set<std::string> reasons;
    for (const JsonValue &entry : target["cannot_copy"].Items)
        reasons.insert(entry["reason"].Text);
    return reasons;
}

struct FatImage
{
    int Bits;
    int64_t Cluster;
    const char *Size;
};

// mtools copies the tree into fresh FAT12, FAT16 and FAT32 images at every cluster size from 512
// bytes to 64 KB: it uses exactly the clusters the model says.
TEST(CopyTargets, MtoolsCopyUsesTheModelledClustersOnFat)
{
    if (!Have("mkfs.fat") || !Have("mcopy") || !Have("mdir"))
        GTEST_SKIP() << "dosfstools or mtools is not installed";
    TempTree tree;
    MakeTree(tree);
    const FatImage images[] = {
        {32, 512, "64M"},
        {16, 2048, "64M"},
        {12, 4096, "8M"},
        {32, 4096, "300M"},
        {16, 8192, "256M"},
        {32, 16384, "1100M"},
        {16, 32768, "1G"},
        {16, 65536, "2G"},
    };
    TempTree work;
    const std::string image = work.Path("fat.img");
    for (const FatImage &fat : images) {
        const std::string where =
            "fat" + std::to_string(fat.Bits) + ":" + std::to_string(fat.Cluster);
        SCOPED_TRACE(where);
        int status = 0;
        const JsonValue target = TargetOf(tree, where, &status);
        EXPECT_EQ(status, 3);
        EXPECT_EQ(target["format"].Text, "fat" + std::to_string(fat.Bits));
        EXPECT_TRUE(target["fits"].IsNull());
        EXPECT_EQ(target["linked_copies"].Integer(), 3);
        EXPECT_EQ(ReasonsOf(target),
            (std::set<std::string> {"character the format forbids",
                "differs from another name only in case", "symbolic link", "FIFO", "socket",
                "name not valid UTF-8"}));
        EXPECT_EQ(target["clusters"].Integer(),
            target["file_clusters"].Integer() + target["folder_clusters"].Integer());
        Stage(tree, target, work.Path("staging"));
        ASSERT_EQ(Sh("rm -f " + Quote(image) + " && truncate -s " + fat.Size + " " + Quote(image)
                      + " && mkfs.fat -F " + std::to_string(fat.Bits) + " -s "
                      + std::to_string(fat.Cluster / 512) + " " + Quote(image) + " >/dev/null")
                      .Status,
            0);
        const int64_t before = MtoolsFree(image);
        const Shell copy = Sh("mcopy -s -i " + Quote(image) + " " + Quote(work.Path("staging/top"))
            + " ::/ </dev/null");
        ASSERT_EQ(copy.Status, 0) << copy.Out;
        const int64_t after = MtoolsFree(image);
        ASSERT_GT(before, 0);
        EXPECT_EQ((before - after) / fat.Cluster, target["clusters"].Integer());
    }
}

// At the edge: a fresh volume with exactly the clusters the copy needs takes it, and one a
// cluster smaller does not, both as the model says and as mtools finds.
TEST(CopyTargets, FitsOnBothSidesOfTheEdge)
{
    if (!Have("mkfs.fat") || !Have("mcopy") || !Have("mdir"))
        GTEST_SKIP() << "dosfstools or mtools is not installed";
    TempTree tree;
    tree.Sparse("top/filler", 5 << 20);
    for (int i = 0; i < 30; ++i) {
        std::string name = "top/sub/part ";
        tree.File(name.append(std::to_string(i)), 20000 + i);
    }
    constexpr int64_t Cluster = 16384;
    const JsonValue target = TargetOf(tree, "fat12:16K");
    const int64_t needed = target["clusters"].Integer();
    ASSERT_GT(needed, 0);
    // FAT12 at 16 KiB clusters: every 16 KiB more of volume is one cluster more.
    int64_t exact = 0;
    for (int64_t size = (4 << 20) + Cluster; size < (64 << 20) && exact == 0; size += Cluster) {
        const auto volume = FormatVolume(CopyFormat::Fat12, size, Cluster);
        if (volume && volume->FreeClusters == needed)
            exact = size;
    }
    ASSERT_GT(exact, 0);
    ASSERT_EQ(FormatVolume(CopyFormat::Fat12, exact - Cluster, Cluster)->FreeClusters, needed - 1);

    TempTree work;
    const std::string image = work.Path("edge.img");
    for (const bool roomy : {true, false}) {
        const int64_t size = roomy ? exact : exact - Cluster;
        SCOPED_TRACE(size);
        int status = 0;
        const JsonValue answer = TargetOf(tree, "fat12:16K:" + std::to_string(size), &status);
        EXPECT_EQ(answer["fits"].Boolean, roomy);
        EXPECT_EQ(answer["free"].Integer(), (roomy ? needed : needed - 1) * Cluster);
        EXPECT_EQ(status, roomy ? 0 : 3);
        ASSERT_EQ(Sh("rm -f " + Quote(image) + " && truncate -s " + std::to_string(size) + " "
                      + Quote(image) + " && mkfs.fat -F 12 -s 32 " + Quote(image) + " >/dev/null")
                      .Status,
            0);
        EXPECT_EQ(MtoolsFree(image), answer["free"].Integer());
        const Shell copy =
            Sh("mcopy -s -i " + Quote(image) + " " + Quote(tree.Path("top")) + " ::/ </dev/null");
        if (roomy) {
            EXPECT_EQ(copy.Status, 0) << copy.Out;
            EXPECT_EQ(MtoolsFree(image), 0);
        } else {
            EXPECT_NE(copy.Status, 0) << copy.Out;
        }
    }
}

// Why a machine cannot mount an exFAT image through FUSE, or nothing when it can.
std::string ExFatMountMissing()
{
    if (::geteuid() != 0)
        return "mounting needs root";
    for (const char *tool : {"mkfs.exfat", "dump.exfat", "mount.exfat-fuse", "losetup"}) {
        if (!Have(tool))
            return std::string(tool) + " is not installed";
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return "no /dev/fuse";
    if (::access("/dev/loop-control", R_OK | W_OK) != 0)
        return "no loop devices";
    return {};
}

// A loop device with an exFAT image mounted through exfat-fuse; unmounted and detached again.
class ExFatMount
{
public:
    ExFatMount(const std::string &image, const std::string &directory)
        : m_directory(directory)
    {
        const Shell loop = Sh("losetup -f --show " + Quote(image));
        if (loop.Status != 0) {
            m_error = "losetup failed: " + loop.Out;
            return;
        }
        m_device = loop.Out.substr(0, loop.Out.find('\n'));
        const Shell mount = Sh("mkdir -p " + Quote(directory) + " && mount.exfat-fuse "
            + Quote(m_device) + " " + Quote(directory));
        if (mount.Status != 0)
            m_error = "mount.exfat-fuse failed: " + mount.Out;
        else
            m_mounted = true;
    }
    ~ExFatMount() { Release(); }
    ExFatMount(const ExFatMount &) = delete;
    ExFatMount &operator=(const ExFatMount &) = delete;

    const std::string &Error() const { return m_error; }
    const std::string &Device() const { return m_device; }

    void Release()
    {
        if (m_mounted) {
            Sh("umount " + Quote(m_directory));
            WaitForDaemon();
        }
        m_mounted = false;
        if (!m_device.empty())
            Sh("losetup -d " + Quote(m_device));
        m_device.clear();
    }

private:
    // A FUSE unmount returns before the driver has written all of the volume and let go of the
    // device: wait (ten seconds at most) until no process holds the device open.
    void WaitForDaemon() const
    {
        for (int tries = 0; tries < 200 && DeviceHeld(); ++tries)
            ::usleep(50000);
    }

    // Whether a process has the device open; processes that end while they are looked at are
    // passed by.
    bool DeviceHeld() const
    {
        namespace fs = std::filesystem;
        std::error_code error;
        for (fs::directory_iterator process("/proc", error), end; !error && process != end;
             process.increment(error)) {
            std::error_code inner;
            for (fs::directory_iterator fd(process->path() / "fd", inner); !inner && fd != end;
                 fd.increment(inner)) {
                std::error_code link;
                if (fs::read_symlink(fd->path(), link) == m_device)
                    return true;
            }
        }
        return false;
    }

    std::string m_directory;
    std::string m_device;
    std::string m_error;
    bool m_mounted = false;
};

int64_t ExFatFreeClusters(const std::string &image)
{
    const Shell dump = Sh("dump.exfat " + Quote(image));
    std::smatch match;
    const std::regex free(R"(Free Clusters:\s*(\d+))");
    return std::regex_search(dump.Out, match, free) ? std::stoll(match[1].str()) : -1;
}

// cp copies the tree into fresh exFAT images mounted through FUSE, at 512 bytes to 1 MB
// clusters; the mount itself is a target whose format, cluster size and free space the
// scanner reads.
TEST(CopyTargets, CopyThroughExFatFuseUsesTheModelledClusters)
{
    const std::string missing = ExFatMountMissing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    TempTree tree;
    MakeTree(tree);
    TempTree work;
    const std::string image = work.Path("exfat.img");
    const std::string mountPoint = work.Path("mnt");
    for (const int64_t cluster : {512, 4096, 32768, 131072, 1 << 20}) {
        SCOPED_TRACE(cluster);
        const JsonValue target = TargetOf(tree, "exfat:" + std::to_string(cluster));
        EXPECT_EQ(ReasonsOf(target),
            (std::set<std::string> {"character the format forbids",
                "differs from another name only in case", "symbolic link", "FIFO", "socket",
                "name not valid UTF-8"}));
        EXPECT_EQ(target["linked_copies"].Integer(), 3);
        Stage(tree, target, work.Path("staging"));
        ASSERT_EQ(Sh("rm -f " + Quote(image) + " && truncate -s 256M " + Quote(image)
                      + " && mkfs.exfat -c " + std::to_string(cluster) + " " + Quote(image)
                      + " >/dev/null")
                      .Status,
            0);
        const int64_t before = ExFatFreeClusters(image);
        {
            ExFatMount mount(image, mountPoint);
            if (!mount.Error().empty())
                GTEST_SKIP() << mount.Error();
            int status = 0;
            const JsonValue mounted = TargetOf(tree, mountPoint, &status);
            EXPECT_EQ(mounted["format"].Text, "exfat");
            EXPECT_EQ(mounted["cluster_size"].Integer(), cluster);
            struct statvfs space = {};
            ASSERT_EQ(::statvfs(mountPoint.c_str(), &space), 0);
            EXPECT_EQ(
                mounted["free"].Integer(), static_cast<int64_t>(space.f_bavail * space.f_frsize));
            EXPECT_TRUE(mounted["fits"].Boolean);
            EXPECT_EQ(mounted["clusters"].Integer(), target["clusters"].Integer());
            EXPECT_EQ(status, 3);
            const Shell copy =
                Sh("cp -r " + Quote(work.Path("staging/top")) + " " + Quote(mountPoint) + "/");
            ASSERT_EQ(copy.Status, 0) << copy.Out;
        }
        EXPECT_EQ(before - ExFatFreeClusters(image), target["clusters"].Integer());
    }
}

struct BadTarget
{
    std::vector<std::string> Arguments;
    const char *Message;
};

TEST(CopyTargets, BadTargetsAreUsageErrorsThatSayWhy)
{
    TempTree tree;
    tree.File("top/f", 1);
    const BadTarget cases[] = {
        {{"--target", "exfat:3K"}, "powers of two from 512 to 32M"},
        {{"--target", "fat32:128K"}, "powers of two from 512 to 64K"},
        {{"--target", "fat32:4K:16M"}, "a fat32 volume of 16M cannot have clusters of 4K"},
        {{"--target", "exfat:32M:64M"}, "an exfat volume of 64M cannot have clusters of 32M"},
        {{"--target", "exfat:4K:lots"}, "bad volume size 'lots'"},
        {{"--target", tree.Path("none")}, "No such file or directory"},
        {{"--target", tree.Path("top")}, "FAT12, FAT16, FAT32 or exFAT"},
        {{"--recommend", "fat32:16M"}, "no cluster size makes a fat32 volume of 16M"},
        {{"--recommend", "ntfs:64G"}, "FORMAT:SIZE"},
        {{"--target", "exfat:4K", "--csv", "rows"}, "needs a walk of the tree"},
        {{"--recommend", "exfat:64G", "--compare", "old.json"}, "needs a walk of the tree"},
    };
    for (const BadTarget &c : cases) {
        std::vector<std::string> arguments = c.Arguments;
        arguments.push_back(tree.Path("top"));
        const ScanRun run = RunScanner(arguments);
        EXPECT_EQ(run.ExitCode, 2) << c.Arguments[1];
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        EXPECT_TRUE(run.Out.empty());
    }
}

// A tree that fits and holds nothing that cannot go gives status 0, one that does not fit 3,
// and a scan that could not read everything 1 even when the copy does not fit.
TEST(CopyTargets, ExitStatusSaysWhetherTheCopyFitsAndUnreadableFoldersGoFirst)
{
    TempTree tree;
    tree.File("top/a", 30000);
    tree.File("top/sub/b", 30000);
    EXPECT_EQ(RunScanner({"--target", "exfat:4K:64M", tree.Path("top")}).ExitCode, 0);
    EXPECT_EQ(RunScanner({"--target", "exfat:4K", tree.Path("top")}).ExitCode, 0);
    const ScanRun full = RunScanner({"--target", "fat16:64K:256M", tree.Path("top")});
    EXPECT_EQ(full.ExitCode, 0);
    EXPECT_NE(full.Out.find("Fits          yes"), std::string::npos) << full.Out;

    tree.Dir("top/locked");
    tree.File("top/locked/c", 1);
    // The temporary tree is the test's alone; nobody may enter it to find the locked folder.
    tree.Chmod("", 0755);
    tree.Chmod("top/locked", 0);
    if (!testing::ReadableForNobody(tree.Path("top")))
        GTEST_SKIP() << "the user nobody cannot read the tree";
    testing::RunSettings nobody;
    nobody.AsNobody = true;
    const ScanRun partial = RunScanner({"--target", "fat12:512:64K", tree.Path("top")}, nobody);
    EXPECT_EQ(partial.ExitCode, 1) << partial.Err;
    EXPECT_NE(partial.Out.find("Fits          no"), std::string::npos) << partial.Out;
    tree.Chmod("top/locked", 0755);
}

TEST(CopyTargets, RecommendationMarksTheDefaultAndTheSizeWithTheMostRoom)
{
    TempTree tree;
    for (int i = 0; i < 50; ++i) {
        std::string name = "top/f";
        tree.File(name.append(std::to_string(i)), 3000);
    }
    const ScanRun run = RunScanner({"--json", "--recommend", "exfat:64G", tree.Path("top")});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const JsonValue doc = Document(run);
    const JsonValue &choices = doc["recommend"];
    ASSERT_EQ(choices.Items.size(), 17U);
    EXPECT_EQ(choices[0]["cluster_size"].Integer(), 512);
    EXPECT_EQ(choices[16]["cluster_size"].Integer(), 32 << 20);
    int defaults = 0;
    int best = 0;
    for (const JsonValue &choice : choices.Items) {
        defaults += choice["default"].Boolean;
        best += choice["best"].Boolean;
        EXPECT_EQ(choice["left"].Integer(), choice["free"].Integer() - choice["bytes"].Integer());
        if (choice["default"].Boolean) {
            EXPECT_EQ(choice["cluster_size"].Integer(), 131072);
        }
    }
    EXPECT_EQ(defaults, 1);
    EXPECT_EQ(best, 1);
    // 50 files of 3,000 bytes: at 4 KiB no slack beyond 1,096 a file.
    EXPECT_EQ(choices[3]["slack"].Integer(), 50 * (4096 - 3000));
    EXPECT_FALSE(doc.Has("target"));
}

// A fresh FAT image made by mkfs.fat: -C at a floppy's size in KiB, or a truncated file with
// -F and -s.
bool MakeFatImage(const std::string &image, int bits, int64_t cluster, const std::string &size)
{
    const std::string command = bits == 0
        ? "rm -f " + Quote(image) + " && mkfs.fat -C " + Quote(image) + " " + size
        : "rm -f " + Quote(image) + " && truncate -s " + size + " " + Quote(image)
            + " && mkfs.fat -F " + std::to_string(bits) + " -s " + std::to_string(cluster / 512)
            + " " + Quote(image);
    return Sh(command + " >/dev/null").Status == 0;
}

// The clusters that mcopy -s uses to copy the paths into the image's root.
int64_t McopyClusters(const std::string &image, const std::string &paths, int64_t cluster)
{
    const int64_t before = MtoolsFree(image);
    // mcopy asks what to do when a short name meets another, and spins without a terminal.
    const Shell copy =
        Sh("timeout -s KILL 60 mcopy -s -i " + Quote(image) + " " + paths + " ::/ </dev/null");
    EXPECT_EQ(copy.Status, 0) << copy.Out;
    return (before - MtoolsFree(image)) / cluster;
}

bool HaveMtools()
{
    return Have("mkfs.fat") && Have("mcopy") && Have("mdir") && Have("minfo");
}

// A file as PATH is answered as the copy of that one file: its clusters and the entries it
// adds to the target's root; a file of 4 GiB or more cannot go to FAT.
TEST(CopyTargets, AFileAsPathIsAnsweredForTheOneFile)
{
    TempTree tree;
    tree.Sparse("five.bin", int64_t(5) << 30);
    tree.File("a file name long enough for two long entries.bin", 300000);
    const std::string five = tree.Path("five.bin");
    const ScanRun fat = RunScanner({"--json", "--target", "fat32:4K:1G", five});
    EXPECT_EQ(fat.ExitCode, 3) << fat.Err;
    const JsonValue fatDoc = Document(fat);
    ASSERT_TRUE(fatDoc.Has("target")) << fat.Out;
    ASSERT_EQ(fatDoc["target"]["cannot_copy"].Items.size(), 1U);
    EXPECT_EQ(fatDoc["target"]["cannot_copy"][0]["reason"].Text, "file of 4 GiB or more");
    EXPECT_EQ(fatDoc["target"]["clusters"].Integer(), 0);
    const ScanRun exfat =
        RunScanner({"--json", "--target", "exfat:4K:8G", "--recommend", "exfat:8G", five});
    EXPECT_EQ(exfat.ExitCode, 0) << exfat.Err;
    const JsonValue exDoc = Document(exfat);
    EXPECT_EQ(exDoc["target"]["clusters"].Integer(), (int64_t(5) << 30) / 4096);
    EXPECT_EQ(exDoc["target"]["folder_clusters"].Integer(), 0);
    EXPECT_EQ(exDoc["recommend"].Items.size(), 17U);

    if (!HaveMtools())
        GTEST_SKIP() << "dosfstools or mtools is not installed";
    TempTree work;
    const std::string image = work.Path("file.img");
    const std::string file = tree.Path("a file name long enough for two long entries.bin");
    for (const auto &[bits, cluster, size] :
        {FatImage {12, 512, "1440"}, FatImage {32, 512, "64M"}, FatImage {16, 2048, "64M"}}) {
        const std::string where = "fat" + std::to_string(bits) + ":" + std::to_string(cluster);
        SCOPED_TRACE(where);
        const ScanRun run = RunScanner({"--json", "--target", where, file});
        const JsonValue answer = Document(run)["target"];
        ASSERT_TRUE(MakeFatImage(image, bits == 12 ? 0 : bits, cluster, size));
        EXPECT_EQ(McopyClusters(image, Quote(file), cluster), answer["clusters"].Integer());
    }
}

// At the floppy sizes mkfs.fat -C formats with a floppy's geometry: its free space and its
// default cluster size are those of --recommend, and a folder that takes exactly the free space
// fits, as mcopy finds.
TEST(CopyTargets, FloppiesAreWhatMkfsFatMakesOfThem)
{
    if (!HaveMtools())
        GTEST_SKIP() << "dosfstools or mtools is not installed";
    TempTree work;
    const std::string image = work.Path("floppy.img");
    for (const int kib : {360, 720, 1200, 1440, 2880}) {
        SCOPED_TRACE(kib);
        ASSERT_TRUE(MakeFatImage(image, 0, 0, std::to_string(kib)));
        const Shell info = Sh("minfo -i " + Quote(image) + " ::");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(info.Out, match, std::regex(R"(cluster size: (\d+) sector)")))
            << info.Out;
        const int64_t cluster = 512 * std::stoll(match[1].str());
        const int64_t free = MtoolsFree(image);

        TempTree empty;
        empty.Dir("top");
        const ScanRun run = RunScanner(
            {"--json", "--recommend", "fat12:" + std::to_string(kib) + "K", empty.Path("top")});
        const JsonValue doc = Document(run);
        bool found = false;
        for (const JsonValue &choice : doc["recommend"].Items) {
            if (choice["default"].Boolean) {
                found = true;
                EXPECT_EQ(choice["cluster_size"].Integer(), cluster);
                EXPECT_EQ(choice["free"].Integer(), free);
            }
        }
        EXPECT_TRUE(found) << run.Out;

        // One cluster for the folder, the rest for its one file.
        TempTree tree;
        tree.File("top/FILL.BIN", free - cluster);
        const std::string where =
            "fat12:" + std::to_string(cluster) + ":" + std::to_string(kib) + "K";
        int status = 0;
        const JsonValue target = TargetOf(tree, where, &status);
        EXPECT_TRUE(target["fits"].Boolean);
        EXPECT_EQ(target["free"].Integer() - target["bytes"].Integer(), 0);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(McopyClusters(image, Quote(tree.Path("top")), cluster) * cluster, free);
    }
}

// Names that mcopy changes: ending spaces dropped, a dot kept in long names and dropped from a
// short one, DOS device names with an extension given a long entry, and those without one and
// names of dots alone not written; characters beyond code page 850 written as look-alikes in a
// short name alone (ſ, Ā, Ł, a combining accent), others with long entries. No two of the names
// share a short name, on which mcopy would stop to ask. At 512-byte clusters one entry more or less
// moves the folder across a cluster edge.
TEST(CopyTargets, NamesMtoolsChangesTakeTheEntriesItWrites)
{
    if (!HaveMtools())
        GTEST_SKIP() << "dosfstools or mtools is not installed";
    TempTree tree;
    const char *const patterns[] = {"trail%d ", "dot%d.", "Mixed%d.", "long name %d here ",
        "long name %d there.", "x.t%d ", "con.%d", "AUX.c%d", "nul.T%d", "com1.%d", "Lpt9.x%d",
        "a%d.b.", "ſ%d", "Ā%d.txt", "q\u0301%d", "\u0141ODZ%d", "σ%d"};
    for (int i = 0; i < 6; ++i) {
        for (const char *pattern : patterns) {
            char name[80];
            std::snprintf(name, sizeof name, pattern, i);
            tree.File(std::string("top/") + name, 100 * i + 1);
        }
    }
    for (const char *lost : {"con", "NUL", "com3", "...", ". .", "   ", "same"})
        tree.File(std::string("top/") + lost, 10);
    // A twin once mcopy has dropped the space.
    tree.File("top/SAME ", 10);
    // Written as a space or as nothing: a short name of nothing, so a long entry each; with
    // ".", ".." and five short names, 17 entries: two clusters at 512 bytes, one if they took
    // one entry each.
    for (const char *blank :
        {"\u3000", "\u200b", "\ufeff", "\u200b.txt", "\u3000.TXT", "1", "2", "3", "4", "5"})
        tree.File(std::string("top/blank/") + blank, 10);
    TempTree work;
    const std::string image = work.Path("names.img");
    for (const auto &[bits, cluster, size] :
        {FatImage {32, 512, "64M"}, FatImage {16, 2048, "64M"}}) {
        const std::string where = "fat" + std::to_string(bits) + ":" + std::to_string(cluster);
        SCOPED_TRACE(where);
        const JsonValue target = TargetOf(tree, where);
        EXPECT_EQ(ReasonsOf(target),
            (std::set<std::string> {"DOS device name", "name of dots and spaces alone",
                "differs from another name only in case"}));
        EXPECT_EQ(target["cannot_copy"].Items.size(), 7U);
        Stage(tree, target, work.Path("staging"));
        ASSERT_TRUE(MakeFatImage(image, bits, cluster, size));
        EXPECT_EQ(McopyClusters(image, Quote(work.Path("staging/top")), cluster),
            target["clusters"].Integer());
    }
}

// Folders that differ only in case: mcopy merges the second into the first (no cluster of its
// own, the first one grows), cp through exfat-fuse refuses it ("File exists") with all it holds.
TEST(CopyTargets, TwinFoldersAreCopiedAsEachWriterCopiesThem)
{
    TempTree tree;
    for (int i = 0; i < 12; ++i) {
        tree.File("top/Photos/a" + std::to_string(i), 700);
        tree.File("top/PHOTOS/b" + std::to_string(i), 700);
    }
    // Twins on FAT, but not by the up-case table of mkfs.exfat, which exfat-fuse compares by.
    for (const char *name : {"s.txt", "ſ.txt", "i", "ı", "ǆ", "ǅ"})
        tree.File(std::string("top/folds/") + name, 10);
    // Siblings enough that the parallel walk hands the twins to other threads.
    for (int i = 0; i < 100; ++i)
        tree.File("top/d" + std::to_string(i) + "/f", 600);
    TempTree work;
    if (HaveMtools()) {
        const JsonValue target = TargetOf(tree, "fat32:512");
        EXPECT_EQ(target["cannot_copy"].Items.size(), 3U);
        Stage(tree, target, work.Path("staging"));
        const std::string image = work.Path("twins.img");
        ASSERT_TRUE(MakeFatImage(image, 32, 512, "64M"));
        EXPECT_EQ(McopyClusters(image, Quote(work.Path("staging/top")), 512),
            target["clusters"].Integer());
    }
    const std::string missing = ExFatMountMissing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const JsonValue target = TargetOf(tree, "exfat:512");
    ASSERT_EQ(target["cannot_copy"].Items.size(), 1U);
    EXPECT_EQ(target["cannot_copy"][0]["reason"].Text, "differs from another name only in case");
    Stage(tree, target, work.Path("staging"));
    const std::string image = work.Path("twins-ex.img");
    ASSERT_EQ(Sh("truncate -s 64M " + Quote(image) + " && mkfs.exfat -c 512 " + Quote(image)
                  + " >/dev/null")
                  .Status,
        0);
    const int64_t before = ExFatFreeClusters(image);
    {
        ExFatMount mount(image, work.Path("mnt"));
        if (!mount.Error().empty())
            GTEST_SKIP() << mount.Error();
        ASSERT_EQ(
            Sh("cp -r " + Quote(work.Path("staging/top")) + " " + Quote(work.Path("mnt")) + "/")
                .Status,
            0);
    }
    EXPECT_EQ(before - ExFatFreeClusters(image), target["clusters"].Integer());
}

// mcopy's rule of case on FAT: each pair in a folder of its own, copied whole with -D s (a
// name mcopy finds already there is skipped); a pair is one file on the image exactly where the
// report lists a case twin, and the clusters used are those the report says.
TEST(CopyTargets, FatCaseTwinsAreTheNamesMcopyMeets)
{
    if (!HaveMtools())
        GTEST_SKIP() << "dosfstools or mtools is not installed";
    const std::pair<const char *, const char *> pairs[] = {{"k", "\u212a"}, {"y", "ÿ"}, {"e", "€"},
        {"s", "ſ"}, {"ÿy", "yY"}, {"€e", "eu"}, {"a ǆ", "a Ǆ"}, {"a ω", "a Ω"}, {"σ", "ς"},
        {"a y", "a ÿ"}, {"a s", "a ſ"}, {"€e", "Ee"}, {"notes.md", "NOTEſ.md"}};
    TempTree tree;
    for (size_t i = 0; i < std::size(pairs); ++i) {
        const std::string folder = "top/p" + std::to_string(i) + "/";
        tree.File(folder + pairs[i].first, 600);
        tree.File(folder + pairs[i].second, 600);
    }
    const JsonValue target = TargetOf(tree, "fat32:512");
    std::set<std::string> listed;
    for (const JsonValue &entry : target["cannot_copy"].Items) {
        EXPECT_EQ(entry["reason"].Text, "differs from another name only in case");
        const std::string path = Unescaped(entry["path"].Text);
        listed.insert(path.substr(0, path.find_last_of('/')));
    }
    TempTree work;
    const std::string image = work.Path("case.img");
    ASSERT_TRUE(MakeFatImage(image, 32, 512, "64M"));
    const int64_t before = MtoolsFree(image);
    const Shell copy = Sh("timeout -s KILL 60 mcopy -s -D s -i " + Quote(image) + " "
        + Quote(tree.Path("top")) + " ::/ </dev/null");
    // 1: some name was skipped; killed, it would have stopped to ask.
    ASSERT_TRUE(copy.Status == 0 || copy.Status == 1) << copy.Status << copy.Out;
    for (size_t i = 0; i < std::size(pairs); ++i) {
        const std::string folder = "p" + std::to_string(i);
        SCOPED_TRACE(std::string(pairs[i].first) + " / " + pairs[i].second);
        const Shell listing = Sh("mdir -b -i " + Quote(image) + " ::/top/" + folder);
        const auto files = std::count(listing.Out.begin(), listing.Out.end(), '\n');
        EXPECT_EQ(files == 1, listed.count(tree.Path("top/" + folder)) == 1) << listing.Out;
    }
    EXPECT_EQ((before - MtoolsFree(image)) / 512, target["clusters"].Integer());
}

// The folder the copy goes into grows by the entries of the copied folder's name: the root of
// a fresh FAT32 volume, and a folder of a mounted exFAT volume that already holds entries.
TEST(CopyTargets, TheTargetFolderGrowsWhereTheCopyGoes)
{
    TempTree tree;
    const std::string name(200, 'n');
    tree.File(name + "/FILE", 1000);
    TempTree work;
    if (HaveMtools()) {
        const ScanRun run =
            RunScanner({"--folder", "--json", "--target", "fat32:512:64M", tree.Path(name)});
        const JsonValue target = Document(run)["target"];
        // The folder, its file, and the root's second cluster.
        EXPECT_EQ(target["folder_clusters"].Integer(), 2);
        const std::string image = work.Path("root.img");
        ASSERT_TRUE(MakeFatImage(image, 32, 512, "64M"));
        EXPECT_EQ(McopyClusters(image, Quote(tree.Path(name)), 512), target["clusters"].Integer());
    }
    const std::string missing = ExFatMountMissing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    const std::string image = work.Path("folder.img");
    ASSERT_EQ(Sh("truncate -s 64M " + Quote(image) + " && mkfs.exfat -c 512 " + Quote(image)
                  + " >/dev/null")
                  .Status,
        0);
    // 13 names of 3 entries: 39 of the 48 that 3 clusters hold; the copy's 16 more need a fourth.
    const std::string dest = work.Path("mnt/dest");
    {
        ExFatMount mount(image, work.Path("mnt"));
        if (!mount.Error().empty())
            GTEST_SKIP() << mount.Error();
        ASSERT_EQ(Sh("mkdir " + Quote(dest) + " && for i in $(seq 10 22); do echo x > "
                      + Quote(dest) + "/file-$i; done")
                      .Status,
            0);
    }
    const int64_t before = ExFatFreeClusters(image);
    JsonValue answer;
    {
        ExFatMount mount(image, work.Path("mnt"));
        if (!mount.Error().empty())
            GTEST_SKIP() << mount.Error();
        const ScanRun run = RunScanner({"--folder", "--json", "--target", dest, tree.Path(name)});
        answer = Document(run)["target"];
        ASSERT_EQ(Sh("cp -r " + Quote(tree.Path(name)) + " " + Quote(dest) + "/").Status, 0);
    }
    EXPECT_EQ(before - ExFatFreeClusters(image), answer["clusters"].Integer());
    EXPECT_EQ(answer["folder_clusters"].Integer(), 2);
}

// A walk by several threads hands folders to other threads; the copy's answer is the one a walk
// by one thread gives all the same. Many sibling folders keep the threads asking for work, so
// that twin folders, and the subfolders of a FAT folder past its 65,536 entries, are walked by
// others than the thread that reads their parent. One tree holds every case, each a folder
// scanned on its own.
TEST(CopyTargets, ParallelWalksAnswerAsOneThreadDoes)
{
    TempTree tree;
    for (const char *top : {"twins", "nested", "huge"}) {
        for (int i = 0; i < 120; ++i)
            tree.File(std::string(top) + "/d" + std::to_string(i) + "/f", 100 * i);
    }
    // Twins with files at depth, the second of each holding more than its first.
    for (const char *twin : {"twins/Photos", "twins/PHOTOS", "twins/photos"}) {
        for (int i = 0; i < 30; ++i)
            tree.File(std::string(twin) + "/y" + std::to_string(i % 3) + "/deep/f"
                    + std::to_string(i) + twin[6],
                1000 + 97 * i);
    }
    // Twins below a folder that is itself one of twins, and below one that is not.
    for (const char *twin : {"nested/A/b/C", "nested/A/b/c", "nested/a/B/c", "nested/a/B/C/d"}) {
        for (int i = 0; i < 20; ++i)
            tree.File(std::string(twin) + "/f" + std::to_string(i), 3000 * i);
    }
    // 65,600 entries in one folder, with subfolders holding files and twins of their own.
    for (int i = 0; i < 65600; ++i)
        tree.File("huge/many/e" + std::to_string(i), 0);
    for (int i = 0; i < 40; ++i) {
        tree.File("huge/many/s" + std::to_string(i) + "/t/f", 5000 + i);
        tree.File("huge/many/S" + std::to_string(i) + "/g", 7000 + i);
    }
    for (const char *top : {"twins", "nested", "huge"}) {
        for (const char *where : {"fat32:4K:1G", "exfat:4K:1G"}) {
            SCOPED_TRACE(std::string(top) + " " + where);
            std::string alone;
            for (const char *jobs : {"1", "2", "4", "8"}) {
                const ScanRun run = RunScanner(
                    {"--folder", "--json", "--jobs", jobs, "--target", where, tree.Path(top)});
                const JsonValue doc = Document(run);
                ASSERT_TRUE(doc.Has("target")) << run.Out << run.Err;
                const std::string answer = testing::Canonical(doc["target"]);
                if (alone.empty())
                    alone = answer;
                else
                    EXPECT_EQ(answer, alone) << "--jobs " << jobs;
            }
        }
    }
}

} // namespace
} // namespace movra
