#pragma once

#include "core/brieflock.h"
#include "core/scantotals.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace movra {

// Files, their bytes and their slack at one cluster size; the sums are exact, as the totals'.
struct SlackTally
{
    int64_t Files = 0;
    Int128 Bytes = 0;
    Int128 Slack = 0;

    void AddFile(int64_t size, int64_t slack)
    {
        ++Files;
        Bytes += size;
        Slack += slack;
    }
    void Add(const SlackTally &other)
    {
        Files += other.Files;
        Bytes += other.Bytes;
        Slack += other.Slack;
    }
    bool operator==(const SlackTally &) const = default;
};

// The most cluster sizes one breakdown gathers in one walk: the window's rows, and the volume's
// own size where no row has it.
inline constexpr size_t MaxBreakdownSizes = RowCount + 1;

// A file's slack at each cluster size of a breakdown; 0 beyond its sizes.
using SizeSlacks = std::array<int64_t, MaxBreakdownSizes>;

// Files and their bytes, and their slack at each cluster size of a breakdown.
struct SizedTally
{
    int64_t Files = 0;
    Int128 Bytes = 0;
    std::array<Int128, MaxBreakdownSizes> Slack {};

    void AddFile(int64_t size, const SizeSlacks &slack)
    {
        ++Files;
        Bytes += size;
        for (size_t i = 0; i < MaxBreakdownSizes; ++i)
            Slack[i] += slack[i];
    }
    void Add(const SizedTally &other)
    {
        Files += other.Files;
        Bytes += other.Bytes;
        for (size_t i = 0; i < MaxBreakdownSizes; ++i)
            Slack[i] += other.Slack[i];
    }
    // The tally at the breakdown's size of that index.
    SlackTally At(size_t index) const { return {Files, Bytes, Slack[index]}; }
    bool operator==(const SizedTally &) const = default;
};

// File sizes in powers of two: band 0 holds the empty files, band k from 1 to 30 the sizes from
// 2^(k-1) to 2^k - 1, and the last band 1 GiB and more.
inline constexpr int SizeBandCount = 32;

constexpr int SizeBandOf(int64_t size)
{
    if (size <= 0)
        return 0;
    return std::min(
        static_cast<int>(std::bit_width(static_cast<uint64_t>(size))), SizeBandCount - 1);
}
// The smallest size of a band.
constexpr int64_t SizeBandFrom(int band)
{
    return band == 0 ? 0 : int64_t(1) << (band - 1);
}
// The largest size of a band, or -1 for the last band, which has no end.
constexpr int64_t SizeBandTo(int band)
{
    return band == 0 ? 0 : band == SizeBandCount - 1 ? -1 : (int64_t(1) << band) - 1;
}
// A size band's name for people: "0 B", "1 B", "[2 B, 4 B)", ..., "≥ 1 GiB".
std::string SizeBandLabel(int band);

// The text after the last dot of a file name, as it stands; empty for a name without a dot, or
// whose only dots are its first character (".profile") or its last ("notes.").
std::string_view ExtensionOf(std::string_view name);

struct FolderEntry
{
    std::string Path;
    SlackTally Tally;
    bool operator==(const FolderEntry &) const = default;
};

class SharedTopFolders;

// The folders with the most slack, at most a limit of them, in bounded room, so that memory does
// not grow with the number of folders offered. Of two equal slacks the smaller path ranks first.
// The entries stay in slots of their own and are ranked by small keys (the slack and the slot):
// an offer that may rank goes into a free slot, and once a quarter of the limit more than the
// limit are held, one selection keeps the best of them and frees the others' slots, raising
// the floor below which nothing is taken. An entry is never moved, and a path is copied only
// when taken.
// A ranking may instead feed a shared one, which the rankings of several threads fill together:
// it then keeps only a few entries of its own, passed on in batches, and none that the shared
// ranking already holds enough better entries to push out.
class TopFolders
{
public:
    explicit TopFolders(size_t limit = 0, SharedTopFolders *shared = nullptr)
        : m_limit(limit)
        , m_shared(shared)
    { }

    // Keeps the entry if it may rank among the limit best so far; a folder without files never
    // ranks. The path is copied only when kept, into the storage of a slot freed before.
    void Offer(std::string_view path, const SlackTally &tally);
    // Whether an entry with this tally may rank: false means Offer would not keep it, whatever
    // its path.
    bool MayKeep(const SlackTally &tally) const;
    void Merge(const TopFolders &other);
    // The same, moving the other's entries over: it is left empty.
    void Merge(TopFolders &&other);
    // The same for several at once, with one selection over all of their entries. The others
    // keep what did not rank (emptied strings in place of what did), so that the memory of
    // their paths goes back with them, on the thread that holds them, rather than here.
    void Merge(std::span<TopFolders *const> others);
    // Best first.
    std::vector<FolderEntry> Sorted() const;
    // The same, taking the entries: the ranking is left empty.
    std::vector<FolderEntry> TakeSorted();
    // For a ranking that feeds a shared one: passes on the entries it holds.
    void Flush();

private:
    friend class SharedTopFolders;

    // How many entries a ranking that feeds a shared one gathers before it passes them on,
    // when the shared one is free; and how many at most, when the lock is taken by another
    // thread whenever it tries, before it waits for it.
    static constexpr size_t Batch = 8;
    static constexpr size_t MostBatched = 32;

    // An entry held: its slack, as far as 64 bits hold it (the slot's tally has it whole), and
    // its slot.
    struct Key
    {
        int64_t Slack;
        size_t Slot;
    };

    // Whether the entry of a ranks before that of b.
    bool Before(const Key &a, const Key &b) const;
    // Offer for an entry that the shared ranking's floor, if any, does not turn away.
    void Keep(std::string_view path, const SlackTally &tally);
    // The slot for an entry with that tally, its key and tally placed; none when its slack is
    // below the floor, raised first if the room was full.
    FolderEntry *Place(const SlackTally &tally);
    // Keeps the limit best entries and frees the slots of the others.
    void Select();
    // The entries held, by key, best first: limit at most.
    std::vector<Key> SortedKeys() const;
    void Clear();
    // Takes the entry if it may rank, swapping its path with the storage of the slot it takes.
    void Take(FolderEntry &entry);

    size_t m_limit;
    SharedTopFolders *m_shared;
    // The entries' slots, and as many keys: the first m_count name the entries held, in no
    // order, and the others free slots.
    std::vector<FolderEntry> m_slots;
    std::vector<Key> m_keys;
    size_t m_count = 0;
    // Once limit entries were held, no entry with less slack ranks.
    bool m_floored = false;
    Int128 m_floor = 0;
    // For a ranking that feeds a shared one, the batch: its first m_batched entries, the
    // strings of the others kept for their storage.
    std::vector<FolderEntry> m_batch;
    size_t m_batched = 0;
};

// A ranking that the rankings of several threads fill together (see TopFolders), under a lock
// taken once a batch, and not waited for while a batch has room. Its floor, once it has one, is
// published to them, so that what cannot rank any more is turned away by the thread that meets
// it, unlocked; it has a cache line of its own, which only a rise of the floor writes.
class alignas(64) SharedTopFolders
{
public:
    explicit SharedTopFolders(size_t limit)
        : m_top(limit)
    { }
    SharedTopFolders(const SharedTopFolders &) = delete;
    SharedTopFolders &operator=(const SharedTopFolders &) = delete;

    // No entry with less slack ranks (0 until the ranking has held its limit). A slack past the
    // range of this value is published as its largest, still a floor.
    int64_t Floor() const { return m_floor.load(std::memory_order_relaxed); }
    // Offers each entry, taking the paths of those it keeps in exchange for storage of its own.
    void Offer(std::span<FolderEntry> entries);
    // The same if no other thread holds the lock; false, with nothing offered, if one does.
    bool TryOffer(std::span<FolderEntry> entries);
    // Best first, taking the entries: the ranking is left empty.
    std::vector<FolderEntry> TakeSorted();

private:
    void OfferLocked(std::span<FolderEntry> entries);

    BriefLock m_mutex;
    TopFolders m_top;
    alignas(64) std::atomic<int64_t> m_floor {0};
};

// Inline, as it is met for every folder at every size, and most are turned away here.
inline void TopFolders::Offer(std::string_view path, const SlackTally &tally)
{
    if (m_limit == 0 || tally.Files == 0)
        return;
    if (m_shared && tally.Slack < Int128(m_shared->Floor()))
        return;
    Keep(path, tally);
}

// The rankings that the breakdowns of one walk share, one of each kind per cluster size.
struct SharedRankings
{
    SharedRankings(size_t sizes, size_t folderLimit, size_t subtreeLimit);

    std::vector<std::unique_ptr<SharedTopFolders>> Folders;
    std::vector<std::unique_ptr<SharedTopFolders>> Subtrees;
};

struct TypeEntry
{
    // Folded to ASCII lower case; empty for the files without an extension.
    std::string Type;
    SlackTally Tally;
    bool operator==(const TypeEntry &) const = default;
};

// Slack per file type, at each cluster size of a breakdown. Counting a file of a type met before
// allocates nothing.
class TypeTable
{
public:
    void AddFile(std::string_view name, int64_t size, const SizeSlacks &slack);
    // Takes the other's types, which it leaves empty.
    void Merge(TypeTable &&other);
    size_t Size() const { return m_types.size(); }
    // All files counted.
    SizedTally Total() const;
    // The limit types with the most slack at the size of that index, most first; of two equal
    // slacks the smaller type first. Only those are copied.
    std::vector<TypeEntry> Top(size_t limit, size_t sizeIndex = 0) const;

private:
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept
        {
            return std::hash<std::string_view> {}(text);
        }
    };
    std::unordered_map<std::string, SizedTally, Hash, std::equal_to<>> m_types;
    // The extension being looked up, folded; kept to reuse its storage.
    std::string m_folded;
};

// Subtree sums of the directories whose subtrees reach into other workers of a parallel walk.
// Such a directory is done only when its own walk and every walk handed off below it are; until
// then its sum waits here, shared by the workers. Nothing else is kept per directory: a node goes
// as soon as its subtree is complete, and holds only its name below its parent, so that a deep
// tree costs memory in proportion to its depth; a path is put together only for a subtree that
// may rank. Every member locks; a node is only ever closed by the worker that opened it.
class SubtreeLedger
{
public:
    // What a node sums for its subtree: at every size of its breakdown.
    using Tally = SizedTally;
    // The ranking of subtrees at each size of the breakdown, in its order.
    using Rankings = std::vector<TopFolders>;
    struct Node;

    SubtreeLedger() = default;
    SubtreeLedger(const SubtreeLedger &) = delete;
    SubtreeLedger &operator=(const SubtreeLedger &) = delete;

    // A node for the directory whose path is parent's followed by name (for the top, with no
    // parent, name is the whole path); its sum goes to parent when done. countsAsChild says
    // whether parent waits for it as one more child; a directory that was itself handed off
    // takes the place its hand-off already holds.
    Node *Open(std::string_view name, Node *parent, bool countsAsChild);
    // The walk of the node's own directory is over; its sum so far is subtree.
    void Close(Node *node, const Tally &subtree, Rankings &done);
    // A directory at path is handed to another worker; parent waits for its subtree.
    void Expect(std::string path, Node *parent);
    // The node waiting for the subtree of the handed-off directory at path, which the calling
    // worker now walks; none if the directory was not handed off.
    Node *Take(std::string_view path);
    // A handed-off subtree without a node of its own is complete.
    void Deliver(Node *parent, const Tally &subtree, Rankings &done);
    // Completes what waits for directories that were handed off but never walked (a cancelled
    // walk drops them), so that the sums reach the top.
    void Finish(Rankings &done);

private:
    void SettleLocked(Node *node, Rankings &done);

    BriefLock m_mutex;
    std::list<Node> m_nodes;
    // The directories handed off and not yet taken: no more than the walk's queue holds.
    std::unordered_map<std::string, Node *> m_expected;
    // The path of the node being settled, reused.
    std::string m_path;
};

struct SubtreeLedger::Node
{
    // What follows the parent's path, the separator included.
    std::string Name;
    // The length of the whole path.
    size_t PathLength = 0;
    Tally Sum;
    Node *Parent = nullptr;
    // Children handed off or with nodes of their own whose subtrees have not arrived.
    int64_t Pending = 0;
    bool Open = true;
    std::list<Node>::iterator Self;
};

// What the breakdown shows; a table with a limit of 0 is not made.
struct BreakdownSettings
{
    int64_t ClusterSize = 4096;
    // The folders ranked by the slack of their own files.
    size_t FolderLimit = 0;
    // Ranks whole subtrees too, with the same limit.
    bool Subtrees = false;
    size_t TypeLimit = 0;
    bool BySize = false;
    // Further cluster sizes at which the same tables are made in the same walk, each a result of
    // its own; those past MaxBreakdownSizes in all are left out.
    std::vector<int64_t> MoreClusterSizes;
};

// Everything the breakdown found, at one cluster size.
struct BreakdownResult
{
    // Its ClusterSize is the result's; MoreClusterSizes is empty.
    BreakdownSettings Settings;
    std::vector<FolderEntry> Folders;
    std::vector<FolderEntry> SubtreeFolders;
    // At most TypeLimit types, most slack first; the others are summed in OtherTypes.
    std::vector<TypeEntry> Types;
    SlackTally OtherTypes;
    int64_t OtherTypeCount = 0;
    std::array<SlackTally, SizeBandCount> Bands {};
};

// The tables of several finished scans at one cluster size (the first part's) as one table,
// depth entries deep, as a saved scan keeps it: the folders and subtrees ranked again among all
// of theirs, each named by name(part, path), those of one name in several parts summed; the types
// summed by name and ranked as a walk ranks them, those beyond depth joining the rest; the rest and
// the size bands summed.
BreakdownResult MergeBreakdowns(std::span<const BreakdownResult *const> parts, size_t depth,
    const std::function<std::string(size_t part, const std::string &path)> &name);

// The breakdown of one walking thread, fed by the walk's hooks: slack per folder, per subtree,
// per file type and per size band, at one cluster size or at several in the same walk (one path,
// one stack of frames, a tally per size). Per file it allocates nothing; per directory it keeps
// a frame only while the directory is open.
class SlackBreakdown
{
public:
    // ledger is shared by the breakdowns of one parallel walk; it may be null for a walk on one
    // thread. So are rankings, made for the settings, when not null: the breakdowns of one walk
    // are given the same, or all none.
    SlackBreakdown(const BreakdownSettings &settings, SubtreeLedger *ledger,
        SharedRankings *rankings = nullptr);
    // The number of cluster sizes the settings give tables for.
    static size_t SizeCount(const BreakdownSettings &settings)
    {
        return std::min(1 + settings.MoreClusterSizes.size(), MaxBreakdownSizes);
    }

    // The walk's hooks of the same names, from the thread this breakdown belongs to.
    void FileFound(std::string_view name, int64_t size);
    void DirectoryOpened(std::string_view name);
    void DirectoryLeft();
    void DirectoryHandedOff(size_t level, std::string_view path);

    // The result of a whole walk from the breakdowns of all its threads, the ledger's waiting
    // sums included, at the settings' ClusterSize. The parts give up their type tables to it.
    static BreakdownResult Combine(
        const std::vector<SlackBreakdown *> &parts, SubtreeLedger *ledger);
    // The same at every size: ClusterSize first, then MoreClusterSizes in their order.
    static std::vector<BreakdownResult> CombineEach(
        const std::vector<SlackBreakdown *> &parts, SubtreeLedger *ledger);

private:
    // An open directory, but for its sums (in m_sums, at its level).
    struct Frame
    {
        size_t PathEnd = 0;
        SubtreeLedger::Node *Node = nullptr;
    };

    SubtreeLedger::Node *NodeOf(size_t level);
    // The sums of the open directory at a level, m_levelWidth values: a tally (the count of
    // its own files, their bytes, and their slack at each of the breakdown's sizes, no more)
    // and with subtrees a second for the subtrees below it that have no ledger node.
    Int128 *SumsOf(size_t level) { return m_sums.data() + level * m_levelWidth; }
    // A tally of m_tallyWidth values at the size of that index.
    static SlackTally TallyOf(const Int128 *tally, size_t index)
    {
        return {tally[0].SaturatedInt64(), tally[1], tally[2 + index]};
    }
    SizedTally SizedOf(const Int128 *tally) const;
    static void AddFile(Int128 *tally, int64_t size, const SizeSlacks &slack, size_t sizes)
    {
        tally[0] += 1;
        tally[1] += size;
        for (size_t i = 0; i < sizes; ++i)
            tally[2 + i] += slack[i];
    }

    BreakdownSettings m_settings;
    SubtreeLedger *m_ledger;
    bool m_folders;
    // The cluster sizes, and for those that are powers of two the mask of a cluster's offsets
    // (0 for the others), so that the slack of most sizes costs no division.
    std::array<int64_t, MaxBreakdownSizes> m_sizes {};
    std::array<int64_t, MaxBreakdownSizes> m_masks {};
    size_t m_sizeCount = 1;
    // The values of one tally (2 + m_sizeCount), and of one level's sums (one tally, or two
    // with subtrees).
    size_t m_tallyWidth = 0;
    size_t m_levelWidth = 0;
    std::vector<Frame> m_frames;
    // The open directories' sums, level after level; a frame's grow and shrink with the depth
    // alone, so that a deep tree costs a few dozen bytes a level.
    std::vector<Int128> m_sums;
    // The sums of the innermost open directory, which its files go to.
    Int128 *m_own = nullptr;
    size_t m_depth = 0;
    // For the first directory of a walk that another worker handed off: who waits for it.
    SubtreeLedger::Node *m_origin = nullptr;
    std::string m_path;
    SharedRankings *m_rankings;
    // One ranking per size.
    std::vector<TopFolders> m_top;
    std::vector<TopFolders> m_subtrees;
    TypeTable m_types;
    // A tally per size band, with BySize alone, once a file is counted.
    std::vector<Int128> m_bands;
};

} // namespace movra
