#pragma once

#include "core/copyformat.h"
#include "core/uncopyable.h"
#include "core/walk.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace movra {

// The kernel's vfat driver (FAT_MAX_DIR_ENTRIES) and Windows refuse to grow a FAT folder past
// this many 32-byte entries, "." and ".." and long-name entries included.
inline constexpr int64_t FatMaxFolderEntries = 65536;

// What one family of formats (FAT, exFAT) would hold of the tree: every count for each cluster
// size of the figures.
struct CopyFamilyFigures
{
    CopyClusterSums FileClusters {};
    CopyClusterSums FolderClusters {};
    // Bytes of the files that can be copied, every name of a linked file counted.
    int64_t FileBytes = 0;
    // Names of files with several links beyond the first one met that are copied: each becomes
    // a full copy.
    int64_t LinkedCopies = 0;
    // Entries that the gathered root (a folder, or a file) takes in the folder it is copied into.
    int64_t RootEntries = 0;

    void Merge(const CopyFamilyFigures &other);
    bool operator==(const CopyFamilyFigures &) const = default;
};

// The gathered figures of a tree, from which any target is answered. Mergeable: a parallel walk
// gathers one per thread and adds them up.
struct CopyFigures
{
    CopyFamilyFigures Fat;
    CopyFamilyFigures ExFat;
    // Sorted by path once Finish() has run.
    UncopyableList CannotCopy;
    // A folder that another thread walked decides some figure: a twin folder (which one is met
    // first, what the first one holds), a FAT folder past its limit or a folder inside one, or a
    // folder inside a twin that a format refuses. Only a walk by one thread gives the figures
    // then.
    bool NeedsOneWalker = false;

    void Merge(const CopyFigures &other);
    // Sorts the list; for the end of a walk, after the merges.
    void Finish();
};

// Gathers CopyFigures from the walk of a tree, through calls that mirror the walk's hooks, so
// that a walk, a parallel walk or a list of records can feed it. Nothing is allocated per file
// once the folders have been seen at their depth: the names of a folder go into buffers that
// every folder at the same depth reuses.
//
// The model of each format, exact to the cluster, one rule per routine:
// - A file takes ceil(size / cluster) clusters, an empty file none; every name of a file with
//   several links becomes a copy of its own (AddFileClusters).
// - A FAT folder takes ceil(32 * entries / cluster) clusters, at least one: "." and "..", and
//   for each child a short entry and, for a name that is no short name, one long-name entry
//   per 13 characters (FatEntriesOf, MtoolsFatName: as mcopy writes them). A folder of more
//   than FatMaxFolderEntries entries cannot be copied to FAT (DirectoryLeft).
// - An exFAT folder takes ceil(32 * entries / cluster), at least one, with 2 + ceil(units / 15)
//   entries per child, units being the child's name length in UTF-16 (ExFatEntriesOf).
// - Names that differ only in case: the first one met is copied, a later file is lost
//   (SettleTwins); a later folder is merged into the first by mcopy on FAT, and refused by
//   cp through exfat-fuse on exFAT, with all it holds (TwinFolder).
// - The gathered root, a folder or a file, takes RootEntries in the folder it is copied
//   into; AnswerCopy counts what that folder grows by when it is known (TargetFolder).
// What cannot be copied is listed (UncopyableEntry) and not counted; in a folder that cannot
// be copied, nothing below it is counted or listed.
class CopyGatherer
{
public:
    // root: the path of the tree's top folder, as the first DirectoryOpened gives it.
    explicit CopyGatherer(std::string root = {});

    // A folder entered. The first folder of a walk (the root, or a folder handed over from
    // another thread) comes with its whole path; a folder that another thread's gatherer
    // named through DirectoryHandedOff is taken as one of its children, already counted there.
    void DirectoryOpened(std::string_view name);
    // The folder entered last is done: its entries are counted.
    void DirectoryLeft();
    // A subfolder that another gatherer will walk, named at level (0 for a child of the first
    // folder of this walk) by its path.
    void DirectoryHandedOff(size_t level, std::string_view path);
    // A regular file of the folder entered last, by the first of its names met.
    void FileFound(std::string_view name, int64_t size);
    // Another name of a file with several links, met already under another name.
    void LinkedNameFound(std::string_view name, int64_t size);
    // An entry that is neither a regular file nor a folder.
    void SpecialFound(std::string_view name, SpecialKind kind);

    const CopyFigures &Figures() const
    {
        SettleOnes();
        return m_figures;
    }
    CopyFigures TakeFigures();

    // Merges the gatherers' figures, taking them out of the gatherers, and sorts the list.
    static CopyFigures Combine(const std::vector<CopyGatherer *> &parts);

private:
    enum class ChildKind : uint8_t { File, Folder };
    struct Child
    {
        // The hash of the folded name, and of the name that mcopy compares on FAT.
        uint64_t Hash = 0;
        uint64_t FatHash = 0;
        // The name as it stands, in the level's buffer; mcopy compares its first FatLength
        // bytes.
        uint32_t NameAt = 0;
        uint32_t NameLength = 0;
        uint32_t FatLength = 0;
        int64_t Size = 0;
        // A folder once left: the entries of its own on FAT, into which a twin is merged.
        int64_t FolderFatEntries = 0;
        // Entries the child takes in its folder on FAT and on exFAT.
        uint16_t FatEntries = 0;
        uint16_t ExFatEntries = 0;
        ChildKind Kind = ChildKind::File;
        bool OnFat = false;
        bool OnExFat = false;
        // Another name of a file with several links.
        bool Linked = false;
        // A folder walked and left by this gatherer, whose FolderFatEntries are known.
        bool Walked = false;
        // A folder that another gatherer walks.
        bool HandedOff = false;
    };
    // The FAT figures and the list when a folder was entered, to take its tree back.
    struct FatMark
    {
        CopyClusterSums FileClusters {};
        CopyClusterSums FolderClusters {};
        CopyClusterSums OnesFrom {};
        CopyClusterSums BothClusters {};
        int64_t FileBytes = 0;
        int64_t LinkedCopies = 0;
        size_t Listed = 0;
    };
    static constexpr size_t NoChild = ~size_t(0);
    struct Level
    {
        // Length of m_path up to this folder.
        size_t PathLength = 0;
        int64_t FatEntries = 0;
        int64_t ExFatEntries = 0;
        // Whether the folder itself is copied to each family.
        bool OnFat = true;
        bool OnExFat = true;
        // The folder that holds a file gathered as the root: not copied, its one child is.
        bool Holder = false;
        // The gathered root.
        bool Root = false;
        // Some child's name is compared on FAT otherwise than as it stands.
        bool FatKeysDiffer = false;
        // Its record among its parent's children, and on FAT the earlier twin it is merged into.
        size_t ChildAt = NoChild;
        size_t MergeInto = NoChild;
        FatMark Mark;
        // m_handedOff when the folder was entered.
        uint64_t HandOffsBefore = 0;
        // The folder or one above it is a twin that a format refuses.
        bool RefusedTwin = false;
        std::vector<Child> Children;
        std::string Names;
    };

    void Push(std::string_view name, bool onFat, bool onExFat);
    void AddChild(size_t level, std::string_view name, ChildKind kind, int64_t size, bool linked);
    void List(size_t level, std::string_view name, CopyBlock reason, bool onFat, bool onExFat);
    // Lists the folder entered last, by its whole path.
    void ListFolder(size_t level, CopyBlock reason, bool onFat, bool onExFat);
    // A folder whose name differs only in case from a folder met before it in the same folder.
    void TwinFolder(size_t parent, size_t child, bool &onFat, bool &onExFat, size_t &mergeInto,
        bool &onFatAlone);
    // Whether two children of the folder share a hash, so that they may be twins.
    bool HashesRepeat(const Level &level, bool fatKeys);
    // Takes back the later names of the same fold in the families asked for, and lists them
    // (list) or marks them in m_lost.
    void SettleTwins(Level &level, size_t index, bool fat, bool exFat, bool list);
    // Takes back on FAT all that was counted and listed since the folder was entered.
    void TakeBackFat(const Level &level);
    // Adds (sign 1) or takes back (-1) a file in the families it is copied to.
    void AddFileClusters(int64_t size, bool onFat, bool onExFat, int sign);
    // Adds the files counted in m_onesFrom and m_bothClusters to the figures' file clusters.
    void SettleOnes() const;

    std::string m_root;
    // Folders named through DirectoryHandedOff so far.
    uint64_t m_handedOff = 0;
    // Complete once SettleOnes has run: the file clusters wait for m_onesFrom.
    mutable CopyFigures m_figures;
    // For each family and cluster size, the files (taken back: negative) that take one cluster
    // from that size on: most files are small, and are counted there in one step instead of at
    // every size.
    mutable std::array<CopyClusterSums, 2> m_onesFrom {};
    // Clusters of files that both families take, beyond those of m_onesFrom.
    mutable CopyClusterSums m_bothClusters {};
    std::vector<Level> m_levels;
    size_t m_depth = 0;
    // The path of the folder entered last.
    std::string m_path;
    // Scratch space of SettleTwins, kept to be reused.
    std::string m_folded;
    std::string m_twinFolded;
    std::vector<uint32_t> m_order;
    std::vector<uint64_t> m_seen;
    std::vector<uint8_t> m_lost;
};

// The folder a copy goes into, as far as what it holds is known.
struct TargetFolder
{
    // 32-byte entries it holds.
    int64_t Entries = 0;
    // Clusters it takes now; 0 for a root outside the data area (FAT12 and FAT16), which
    // does not grow.
    int64_t Clusters = 1;
};

// Where a copy goes.
struct CopyTarget
{
    CopyFormat Format = CopyFormat::ExFat;
    int64_t ClusterSize = 0;
    // Free bytes of the target, when known.
    std::optional<int64_t> Free;
    // The folder the copy goes into, when known: its growth is counted with the folders.
    std::optional<TargetFolder> Folder;
};

struct CopyAnswer
{
    CopyFormat Format = CopyFormat::ExFat;
    int64_t ClusterSize = 0;
    int64_t FileClusters = 0;
    int64_t FolderClusters = 0;
    int64_t Clusters = 0;
    // Clusters times the cluster size.
    int64_t Bytes = 0;
    // Bytes of the files copied.
    int64_t FileBytes = 0;
    std::optional<int64_t> Free;
    // Unknown without the free space.
    std::optional<bool> Fits;
    int64_t LinkedCopies = 0;
    // What this format cannot take, sorted by path.
    UncopyableList CannotCopy;

    // Free less Bytes: what is left (positive) or missing (negative); 0 without the free space.
    int64_t Margin() const { return Free ? *Free - Bytes : 0; }
    // Bytes the files' clusters hold beyond the files.
    int64_t Slack() const { return FileClusters * ClusterSize - FileBytes; }
};

// The answer for a target whose cluster size ClusterSizeAllowed; an empty answer otherwise.
CopyAnswer AnswerCopy(const CopyFigures &figures, const CopyTarget &target);
// The same, taking the figures' list instead of copying it.
CopyAnswer AnswerCopy(CopyFigures &&figures, const CopyTarget &target);

} // namespace movra
