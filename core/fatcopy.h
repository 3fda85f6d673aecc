#pragma once

#include "core/walk.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace movra {

// The formats a copy of a tree can be modelled on.
enum class CopyFormat { Fat12, Fat16, Fat32, ExFat };

// "fat12", "fat16", "fat32", "exfat".
std::string_view CopyFormatName(CopyFormat format);
// The format of one of those names, in any case; nothing for another name.
std::optional<CopyFormat> ParseCopyFormat(std::string_view name);

// Why an entry of the tree cannot be copied to a format.
enum class CopyBlock {
    // A file of 4 GiB or more on FAT, whose sizes end at 4 GiB - 1.
    FileTooLarge,
    // One of " * / : < > ? \ | or a control character.
    ForbiddenCharacter,
    // A name ending in a dot or a space, which FAT drops.
    TrailingDotOrSpace,
    // More than 255 UTF-16 units.
    NameTooLong,
    NotUtf8,
    // Another name of the same folder differs from it only in case; the first one met is copied.
    CaseTwin,
    SymbolicLink,
    Fifo,
    Socket,
    Device,
};

// The reason in a few words, as the report and the JSON document give it ("symbolic link").
std::string_view CopyBlockText(CopyBlock block);

// An entry of an UncopyableList, as the list hands it out: the path is a view into the list and
// lives as long as the list is not changed.
struct UncopyableEntry
{
    // The path as the walk knows it: below the gathered root.
    std::string_view Path;
    CopyBlock Reason = CopyBlock::ForbiddenCharacter;
    // The FAT formats and exFAT, each whether the entry is lost there.
    bool OnFat = false;
    bool OnExFat = false;
    bool operator==(const UncopyableEntry &) const = default;
};

// What cannot be copied, entry by entry. The paths of all entries share one buffer, so that a
// tree with many links costs no allocation per entry, and a list is sorted, filtered, merged and
// freed in a few passes over small records. Copies of a list are lists of their own.
class UncopyableList
{
public:
    // Adds the entry folder + "/" + name.
    void Add(
        std::string_view folder, std::string_view name, CopyBlock reason, bool onFat, bool onExFat);
    // Adds the entry as it stands (its path is copied).
    void Add(const UncopyableEntry &entry);
    // Adds the other list's entries after this one's.
    void Append(const UncopyableList &other);
    // The same, taking the other list's paths over instead of copying them.
    void Append(UncopyableList &&other);
    // Makes room for entries.
    void Reserve(size_t entries);
    // Sorts the entries by path, byte by byte.
    void Sort();
    // The entries to come share their first bytes (the folder a walk starts from): their sort
    // keys are taken at once, after those bytes, where they were added, not all in Sort. Only
    // for an empty list.
    void KeysFrom(size_t sharedBytes);
    // Keeps the entries lost on FAT (fat) or on exFAT (!fat), in their order.
    void KeepLostOn(bool fat);

    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    UncopyableEntry operator[](size_t index) const { return Entry(m_items[index]); }

    class Iterator
    {
    public:
        using value_type = UncopyableEntry;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        Iterator(const UncopyableList *list, size_t index)
            : m_list(list)
            , m_index(index)
        { }
        UncopyableEntry operator*() const { return (*m_list)[m_index]; }
        Iterator &operator++()
        {
            ++m_index;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const Iterator &other) const { return m_index == other.m_index; }

    private:
        const UncopyableList *m_list = nullptr;
        size_t m_index = 0;
    };
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, m_items.size()}; }

    // Entry by entry, paths by their bytes.
    bool operator==(const UncopyableList &other) const;
    // The same against entries given one by one (for tests and callers that build lists).
    bool operator==(const std::vector<UncopyableEntry> &entries) const;

private:
    // An entry's path is in one of the buffers: the buffer's index above TextShift bits of
    // place in it.
    static constexpr int TextShift = 40;
    struct Item
    {
        // The path's place in a sort, set by Sort.
        uint64_t KeyHigh = 0;
        uint64_t KeyLow = 0;
        uint64_t At = 0;
        uint32_t Length = 0;
        CopyBlock Reason = CopyBlock::ForbiddenCharacter;
        bool OnFat = false;
        bool OnExFat = false;
    };
    std::string_view PathOf(const Item &item) const
    {
        return std::string_view(m_texts[item.At >> TextShift])
            .substr(item.At & ((uint64_t(1) << TextShift) - 1), item.Length);
    }
    UncopyableEntry Entry(const Item &item) const
    {
        return {PathOf(item), item.Reason, item.OnFat, item.OnExFat};
    }
    // Where the next path goes.
    std::string &Tail();

    std::vector<std::string> m_texts;
    // Where the entries' keys were taken when they were added, if they all were at one place.
    std::optional<size_t> m_keysFrom;
    std::vector<Item> m_items;
};

// The cluster sizes the figures hold: the powers of two from 512 bytes to 32 MiB.
inline constexpr int CopyClusterShiftFirst = 9;
inline constexpr int CopyClusterShiftLast = 25;
inline constexpr int CopyClusterSizeCount = CopyClusterShiftLast - CopyClusterShiftFirst + 1;
using CopyClusterSums = std::array<int64_t, CopyClusterSizeCount>;

// What one family of formats (FAT, exFAT) would hold of the tree: every count for each cluster
// size of the figures.
struct CopyFamilyFigures
{
    CopyClusterSums FileClusters {};
    CopyClusterSums FolderClusters {};
    // Bytes of the files that can be copied, every name of a linked file counted.
    int64_t FileBytes = 0;

    void Merge(const CopyFamilyFigures &other);
    bool operator==(const CopyFamilyFigures &) const = default;
};

// The gathered figures of a tree, from which any target is answered. Mergeable: a parallel walk
// gathers one per thread and adds them up.
struct CopyFigures
{
    CopyFamilyFigures Fat;
    CopyFamilyFigures ExFat;
    // Names of files with several links beyond the first one met: each becomes a full copy.
    int64_t LinkedCopies = 0;
    // Sorted by path once Finish() has run.
    UncopyableList CannotCopy;

    void Merge(const CopyFigures &other);
    // Sorts the list; for the end of a walk, after the merges.
    void Finish();
};

// Gathers CopyFigures from the walk of a tree, through calls that mirror the walk's hooks, so
// that a walk, a parallel walk or a list of records can feed it. Nothing is allocated per file
// once the folders have been seen at their depth: the names of a folder go into buffers that
// every folder at the same depth reuses.
//
// The model of each format, exact to the cluster:
// - A file takes ceil(size / cluster) clusters, an empty file none; every name of a file with
//   several links becomes a copy of its own.
// - A FAT folder takes ceil(32 * entries / cluster) clusters, at least one: "." and "..", one
//   short entry per child, and one long-name entry per 13 characters of a child whose name is
//   no short name (ShortNameFits).
// - An exFAT folder takes ceil(32 * entries / cluster), at least one, with 2 + ceil(units / 15)
//   entries per child, units being the child's name length in UTF-16.
// - The gathered root becomes one new folder on the target, its own entry in a target folder
//   that has room.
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
        uint64_t Hash = 0;
        // The name as it stands, in the level's buffer.
        uint32_t NameAt = 0;
        uint32_t NameLength = 0;
        int64_t Size = 0;
        // Entries the child takes in its folder on FAT and on exFAT.
        uint16_t FatEntries = 0;
        uint16_t ExFatEntries = 0;
        ChildKind Kind = ChildKind::File;
        bool OnFat = false;
        bool OnExFat = false;
    };
    struct Level
    {
        // Length of m_path up to this folder.
        size_t PathLength = 0;
        int64_t FatEntries = 0;
        int64_t ExFatEntries = 0;
        // Whether the folder itself is copied to each family.
        bool OnFat = true;
        bool OnExFat = true;
        std::vector<Child> Children;
        std::string Names;
    };

    void Push(std::string_view name, bool onFat, bool onExFat);
    void AddChild(size_t level, std::string_view name, ChildKind kind, int64_t size);
    void AddFile(std::string_view name, int64_t size);
    void List(size_t level, std::string_view name, CopyBlock reason, bool onFat, bool onExFat);
    // Whether two children of the folder share a hash, so that they may be twins.
    bool HashesRepeat(const Level &level);
    void SettleTwins(Level &level, size_t index);
    // Adds (sign 1) or takes back (-1) a file in the families it is copied to.
    void AddFileClusters(int64_t size, bool onFat, bool onExFat, int sign);
    // Adds the files counted in m_onesFrom and m_bothClusters to the figures' file clusters.
    void SettleOnes() const;

    std::string m_root;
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
};

// What one name is worth to the formats.
struct NameCost
{
    bool ValidUtf8 = true;
    bool ForbiddenCharacter = false;
    bool TrailingDotOrSpace = false;
    // Length in UTF-16 units and in characters.
    size_t Utf16Units = 0;
    size_t Characters = 0;
    // The name is stored in a FAT short entry alone.
    bool ShortNameFits = false;
};

// The cost of a name. FAT's short names follow mtools: a name fits when it has a stem of one to
// eight characters and at most one dot with an extension of up to three after it, neither the
// stem nor the extension mixes upper and lower case, and every character is a letter or digit
// of code page 850 (whose upper case the code page holds too) or one of ! # $ % & ( ) - @ ^ _ `
// { } ~. A name with a space, a leading dot, or one of + , ; = [ ] ' needs long entries. Long
// entries hold 13 characters each, a character outside the BMP counted once as mtools does.
NameCost CostOfName(std::string_view name);
// The same by the path for any name, which CostOfName leaves for names of ASCII alone; for
// checking that shortcut against it.
NameCost CostOfNameByGeneralPath(std::string_view name);

// The name folded for comparison without case, as the formats compare names: each character's
// simple upper case.
void FoldName(std::string_view name, std::string &folded);

// Where a copy goes.
struct CopyTarget
{
    CopyFormat Format = CopyFormat::ExFat;
    int64_t ClusterSize = 0;
    // Free bytes of the target, when known.
    std::optional<int64_t> Free;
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

// Whether the figures can answer for this cluster size: a power of two from 512 bytes to
// 32 MiB.
bool CopyClusterSizeKnown(int64_t clusterSize);
// The cluster sizes each format allows: 512 bytes to 64 KiB on FAT, to 32 MiB on exFAT.
bool ClusterSizeAllowed(CopyFormat format, int64_t clusterSize);

// The answer for a target whose cluster size ClusterSizeAllowed; an empty answer otherwise.
CopyAnswer AnswerCopy(const CopyFigures &figures, const CopyTarget &target);
// The same, taking the figures' list instead of copying it.
CopyAnswer AnswerCopy(CopyFigures &&figures, const CopyTarget &target);

// A volume of a size as Debian's mkfs.fat and mkfs.exfat make it with a cluster size.
struct FreshVolume
{
    int64_t ClusterSize = 0;
    // Clusters of the data area.
    int64_t DataClusters = 0;
    // Clusters free on the fresh volume: the data area less the FAT32 root, or exFAT's bitmap,
    // up-case table and root.
    int64_t FreeClusters = 0;
    int64_t FreeBytes() const { return FreeClusters * ClusterSize; }
};

// The fresh volume of that format, size in bytes and cluster size, or nothing where the format
// cannot have that cluster size at that size (a cluster count out of the format's range, a
// volume too small for its structures).
std::optional<FreshVolume> FormatVolume(
    CopyFormat format, int64_t volumeBytes, int64_t clusterSize);

// The cluster size mkfs.fat -F 12/16/32 or mkfs.exfat chooses for a volume of that size without
// being told one; 0 where it makes none of that format.
int64_t DefaultClusterSize(CopyFormat format, int64_t volumeBytes);

// One cluster size of a recommendation.
struct ClusterChoice
{
    int64_t ClusterSize = 0;
    // What the copy takes.
    int64_t Bytes = 0;
    int64_t Free = 0;
    // Free less Bytes, negative when the copy does not fit.
    int64_t Left = 0;
    int64_t Slack = 0;
    bool Fits = false;
    // The cluster size the mkfs tool chooses for this size.
    bool Default = false;
    // The one that leaves the most room; the smaller of equals.
    bool Best = false;
};

// Every cluster size the format allows at the size, ascending; empty when there is none.
std::vector<ClusterChoice> RecommendClusters(
    const CopyFigures &figures, CopyFormat format, int64_t volumeBytes);

} // namespace movra
