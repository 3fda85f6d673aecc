/*
 * Gathers slack during a directory walk and turns it into ranked tables by folder, subtree, file
 * type and size band, at one or several cluster sizes. A SlackBreakdown receives a thread's walk
 * events and keeps running sums for the open directories; leaving a directory offers its sums to
 * bounded rankings. Subtrees that reach into other workers wait in the shared SubtreeLedger until
 * their last missing piece arrives, and then settle upwards. When walking is over, CombineEach
 * finishes the ledger, joins the parts and builds one result per cluster size, taking the parts'
 * contents as it goes. MergeBreakdowns joins results that are already finished.
 */
#include "core/breakdown.h"

#include <algorithm>
#include <exception>
#include <map>
#include <system_error>
#include <thread>

namespace movra {

namespace {

// Whether a ranks before b: more slack, or as much and the smaller path.
bool RanksBefore(Int128 slackA, std::string_view pathA, Int128 slackB, std::string_view pathB)
{
    return slackA != slackB ? slackA > slackB : pathA < pathB;
}

bool RanksBefore(const FolderEntry &a, const FolderEntry &b)
{
    return RanksBefore(a.Tally.Slack, a.Path, b.Tally.Slack, b.Path);
}

char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string PowerOfTwo(int exponent)
{
    static constexpr std::array<std::string_view, 4> Units {"B", "KiB", "MiB", "GiB"};
    // Ten powers of two make one unit, and what is left of the exponent is the number in front: 14
    // gives unit 1 and 1 << 4, so "16 KiB". Capping the unit at 3 keeps the index inside the
    // table; from 40 on the number in front grows instead.
    const int unit = std::min(exponent / 10, 3);
    return std::to_string(int64_t(1) << (exponent - unit * 10)) + " "
        + std::string(Units[static_cast<size_t>(unit)]);
}

} // namespace

std::string SizeBandLabel(int band)
{
    if (band <= 0)
        return "0 B";
    if (band == 1)
        return "1 B";
    if (band >= SizeBandCount - 1)
        return std::string("≥ ").append(PowerOfTwo(SizeBandCount - 2));
    // Band k starts at 2^(k-1), so band 11 reads "[1 KiB, 2 KiB)". The upper end is excluded, as 2
    // KiB itself has one bit more and belongs to band 12.
    return std::string("[")
        .append(PowerOfTwo(band - 1))
        .append(", ")
        .append(PowerOfTwo(band))
        .append(")");
}

std::string_view ExtensionOf(std::string_view name)
{
    // Only the last dot counts: "a.tar.gz" gives "gz". The result is a view into name and lives no
    // longer than the text behind it.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return name.substr(dot + 1);
}

namespace {

// How many entries a ranking of that limit holds before it selects the best again: a quarter
// of the limit more, so that a selection, linear in what it holds, comes once every quarter of
// a limit, and the room held beyond the limit stays small.
size_t RoomFor(size_t limit)
{
    // A limit of 100 gives room for 125, a limit of 1 room for 2. The room must exceed the limit
    // by at least one: Place relies on a free slot being there after a selection, which leaves
    // exactly limit entries held.
    return limit + std::max<size_t>(limit / 4, 1);
}

// A path into storage kept from an entry before, unless that storage is far longer than the
// path: a slot whose first entries were deep folders would hold their long paths' room to the
// end.
void AssignPath(std::string &storage, std::string_view path)
{
    // For a path of 40 characters, storage of 1000 is dropped (500 > 104) while storage of 200 is
    // reused (100 is not above 104). The 64 keeps short paths from causing a new allocation over
    // small differences.
    if (storage.capacity() / 2 > path.size() + 64)
        storage = std::string(path);
    else
        storage.assign(path);
}

} // namespace

bool TopFolders::Before(const Key &a, const Key &b) const
{
    // Keys that differ already give the true order, since saturating never swaps two slacks. Only
    // a tie reads the slots, so most comparisons stay within the small keys.
    if (a.Slack != b.Slack)
        return a.Slack > b.Slack;
    // Equal as far as 64 bits go: the whole slacks decide, then the paths.
    const FolderEntry &first = m_slots[a.Slot];
    const FolderEntry &second = m_slots[b.Slot];
    return RanksBefore(first, second);
}

// The returned slot still holds the path of an earlier entry, or none. The caller must set the
// path before the next call, because a selection compares paths on equal slacks, and must not keep
// the pointer beyond it, because growing m_slots may move the slots.
FolderEntry *TopFolders::Place(const SlackTally &tally)
{
    // A slack equal to the floor is let through, since its path may still rank it before the entry
    // that set the floor.
    if (m_floored && tally.Slack < m_floor)
        return nullptr;
    if (m_count == m_keys.size()) {
        if (m_keys.size() < RoomFor(m_limit)) {
            // Keys and slots grow in step and only when no free one is left, so a ranking that
            // meets few folders never takes its full room. The new key names the slot appended on
            // the next line.
            m_keys.push_back({0, m_slots.size()});
            m_slots.emplace_back();
        } else {
            // The selection leaves fewer keys in use than there are, so a free one follows. It may
            // also have raised the floor above this tally, hence the second test.
            Select();
            if (tally.Slack < m_floor)
                return nullptr;
        }
    }
    Key &key = m_keys[m_count++];
    key.Slack = tally.Slack.SaturatedInt64();
    FolderEntry *slot = &m_slots[key.Slot];
    slot->Tally = tally;
    // This happens once, when the ranking first becomes full. The new entry's tally is already in
    // its slot, so the loop covers all the held entries; later the floor is raised by selections.
    if (!m_floored && m_count == m_limit) {
        // The first limit entries: the least of them is a floor already.
        m_floor = tally.Slack;
        for (size_t k = 0; k < m_count; ++k)
            m_floor = std::min(m_floor, m_slots[m_keys[k].Slot].Tally.Slack);
        m_floored = true;
    }
    return slot;
}

void TopFolders::Select()
{
    if (m_count <= m_limit)
        return;
    // Points at the place of the last entry to keep. After nth_element the entries before it rank
    // no lower and those after it no higher, so its slack is the new floor. The subtraction cannot
    // wrap: with a limit of 0 nothing is ever held and the method has returned above.
    const auto last = m_keys.begin() + static_cast<ptrdiff_t>(m_limit - 1);
    std::nth_element(m_keys.begin(), last, m_keys.begin() + static_cast<ptrdiff_t>(m_count),
        [this](const Key &a, const Key &b) { return Before(a, b); });
    // Lowering the count is all it takes to free the rest: their keys stay behind the first
    // m_count and still name their slots, whose strings the next entries reuse.
    m_count = m_limit;
    m_floor = m_slots[last->Slot].Tally.Slack;
    m_floored = true;
}

void TopFolders::Keep(std::string_view path, const SlackTally &tally)
{
    // From the eighth entry on, each further one tries to pass the batch on without waiting; the
    // thirty-second waits for the lock. Setting m_batched back to 0 keeps the strings, which by
    // then may be storage swapped out of the shared ranking.
    if (m_shared) {
        if (m_batched == m_batch.size())
            m_batch.emplace_back();
        FolderEntry &entry = m_batch[m_batched++];
        AssignPath(entry.Path, path);
        entry.Tally = tally;
        if (m_batched == MostBatched) {
            Flush();
        } else if (m_batched >= Batch && m_shared->TryOffer(std::span(m_batch.data(), m_batched))) {
            m_batched = 0;
        }
        return;
    }
    if (FolderEntry *slot = Place(tally))
        AssignPath(slot->Path, path);
}

void TopFolders::Take(FolderEntry &entry)
{
    // Batched entries reach the shared ranking without passing through its Offer, so the tests for
    // a limit of 0 and for folders without files are made here again.
    if (m_limit == 0 || entry.Tally.Files == 0)
        return;
    if (FolderEntry *slot = Place(entry.Tally))
        slot->Path.swap(entry.Path);
}

bool TopFolders::MayKeep(const SlackTally &tally) const
{
    if (m_limit == 0 || tally.Files == 0)
        return false;
    // The floor read here may be out of date, but during a walk it only rises. An old value lets
    // through an entry that Take refuses later; it does not turn away one that would rank.
    if (m_shared)
        return tally.Slack >= Int128(m_shared->Floor());
    return !m_floored || tally.Slack >= m_floor;
}

// Unlike the attempts in Keep, this waits for the lock. Every feeding ranking has to be flushed
// before the shared one is taken, or the last entries of its batch are missing from the result.
void TopFolders::Flush()
{
    if (!m_shared || m_batched == 0)
        return;
    m_shared->Offer(std::span(m_batch.data(), m_batched));
    m_batched = 0;
}

void SharedTopFolders::Offer(std::span<FolderEntry> entries)
{
    const std::lock_guard lock(m_mutex);
    OfferLocked(entries);
}

bool SharedTopFolders::TryOffer(std::span<FolderEntry> entries)
{
    const std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock)
        return false;
    OfferLocked(entries);
    return true;
}

void SharedTopFolders::OfferLocked(std::span<FolderEntry> entries)
{
    for (FolderEntry &entry : entries)
        m_top.Take(entry);
    // Written only when it rises, so that the threads reading it keep their copy of its line.
    const int64_t floor = m_top.m_floored ? m_top.m_floor.SaturatedInt64() : 0;
    // Relaxed order is enough, because the published floor only filters early. Whether an entry
    // ranks is decided in Take, under the lock.
    if (floor != m_floor.load(std::memory_order_relaxed))
        m_floor.store(floor, std::memory_order_relaxed);
}

std::vector<FolderEntry> SharedTopFolders::TakeSorted()
{
    const std::lock_guard lock(m_mutex);
    return m_top.TakeSorted();
}

SharedRankings::SharedRankings(size_t sizes, size_t folderLimit, size_t subtreeLimit)
{
    // The index is the cluster size's place in the breakdown's order. The rankings are held by
    // pointer because they can be neither copied nor moved, which a growing vector would need.
    for (size_t i = 0; i < sizes; ++i) {
        Folders.push_back(std::make_unique<SharedTopFolders>(folderLimit));
        Subtrees.push_back(std::make_unique<SharedTopFolders>(subtreeLimit));
    }
}

// Copies, and leaves the other ranking as it was. Going through Offer applies this ranking's own
// floor, or passes the entries on if it feeds a shared one.
void TopFolders::Merge(const TopFolders &other)
{
    for (const Key &key : other.SortedKeys()) {
        const FolderEntry &entry = other.m_slots[key.Slot];
        Offer(entry.Path, entry.Tally);
    }
}

void TopFolders::Merge(TopFolders &&other)
{
    TopFolders *const one = &other;
    Merge(std::span(&one, 1));
    other.Clear();
}

// Entries of the same path in two rankings are not summed; each keeps its own place. Those moved
// out leave their tallies behind with emptied paths, so the others are fit only to be cleared or
// destroyed afterwards.
void TopFolders::Merge(std::span<TopFolders *const> others)
{
    // The best of all the entries are chosen by address and only they are moved: no path is
    // copied, and the work is linear in the entries. Of each ranking only its best are
    // entries: what else it holds waits for a selection.
    Select();
    for (TopFolders *other : others)
        other->Select();
    std::vector<FolderEntry *> entries;
    size_t total = m_count;
    for (const TopFolders *other : others)
        total += other->m_count;
    entries.reserve(total);
    // The addresses gathered here stay good because no slots are added or moved until the chosen
    // entries have been taken out.
    for (size_t k = 0; k < m_count; ++k)
        entries.push_back(&m_slots[m_keys[k].Slot]);
    for (TopFolders *other : others) {
        for (size_t k = 0; k < other->m_count; ++k)
            entries.push_back(&other->m_slots[other->m_keys[k].Slot]);
    }
    const auto ranksBefore = [](const FolderEntry *a, const FolderEntry *b) {
        return RanksBefore(*a, *b);
    };
    if (entries.size() > m_limit) {
        std::nth_element(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(m_limit),
            entries.end(), ranksBefore);
        entries.resize(m_limit);
    }
    std::vector<FolderEntry> kept;
    kept.reserve(entries.size());
    // This ranking's own entries are among the chosen ones, so they have to be moved out before
    // m_slots is replaced.
    for (FolderEntry *entry : entries)
        kept.push_back(std::move(*entry));
    m_slots = std::move(kept);
    m_keys.clear();
    // Only a full ranking may turn entries away. With fewer than the limit, the least slack found
    // by the loop below is no floor, and it is set back to 0 at the end.
    m_floored = m_limit > 0 && m_slots.size() == m_limit;
    for (size_t slot = 0; slot < m_slots.size(); ++slot) {
        const Int128 &slack = m_slots[slot].Tally.Slack;
        m_keys.push_back({slack.SaturatedInt64(), slot});
        if (slot == 0 || slack < m_floor)
            m_floor = slack;
    }
    m_count = m_keys.size();
    if (!m_floored)
        m_floor = 0;
}

std::vector<TopFolders::Key> TopFolders::SortedKeys() const
{
    // Works on a copy of the keys in use, so the ranking itself stays as it was and its entries
    // are not touched.
    std::vector<Key> keys(m_keys.begin(), m_keys.begin() + static_cast<ptrdiff_t>(m_count));
    const auto before = [this](const Key &a, const Key &b) { return Before(a, b); };
    // A selection first, linear, so that the sort orders no more than the limit.
    if (keys.size() > m_limit) {
        const auto end = keys.begin() + static_cast<ptrdiff_t>(m_limit);
        std::nth_element(keys.begin(), end, keys.end(), before);
        keys.erase(end, keys.end());
    }
    std::sort(keys.begin(), keys.end(), before);
    return keys;
}

// The limit and the link to a shared ranking stay, so the ranking can be filled again. A batch not
// yet passed on is left alone.
void TopFolders::Clear()
{
    m_slots = {};
    m_keys = {};
    m_count = 0;
    m_floored = false;
    m_floor = 0;
}

std::vector<FolderEntry> TopFolders::TakeSorted()
{
    std::vector<FolderEntry> sorted;
    // The order must be settled before the first entry is moved out, since ties are decided by the
    // paths in the slots.
    const std::vector<Key> keys = SortedKeys();
    sorted.reserve(keys.size());
    for (const Key &key : keys)
        sorted.push_back(std::move(m_slots[key.Slot]));
    Clear();
    return sorted;
}

std::vector<FolderEntry> TopFolders::Sorted() const
{
    std::vector<FolderEntry> sorted;
    const std::vector<Key> keys = SortedKeys();
    sorted.reserve(keys.size());
    for (const Key &key : keys)
        sorted.push_back(m_slots[key.Slot]);
    return sorted;
}

// The extension is folded into a reused string and looked up as a view, so "A.JPG" and "b.jpg"
// count as one type and only a new type copies the text. Bytes outside A to Z stay as they are.
void TypeTable::AddFile(std::string_view name, int64_t size, const SizeSlacks &slack)
{
    const std::string_view extension = ExtensionOf(name);
    m_folded.resize(extension.size());
    std::transform(extension.begin(), extension.end(), m_folded.begin(), FoldAscii);
    auto found = m_types.find(std::string_view(m_folded));
    if (found == m_types.end())
        found = m_types.emplace(m_folded, SizedTally {}).first;
    found->second.AddFile(size, slack);
}

void TypeTable::Merge(TypeTable &&other)
{
    if (m_types.empty()) {
        m_types.swap(other.m_types);
        return;
    }
    // Nodes move over whole, so the merge allocates nothing for a type new to this table.
    while (!other.m_types.empty()) {
        // Taking the node out first keeps the loop ending on an empty table. When the type is
        // known here, its tally is added and the node is freed at the end of the pass.
        auto node = other.m_types.extract(other.m_types.begin());
        const auto found = m_types.find(node.key());
        if (found != m_types.end())
            found->second.Add(node.mapped());
        else
            m_types.insert(std::move(node));
    }
}

SizedTally TypeTable::Total() const
{
    SizedTally total;
    for (const auto &[type, tally] : m_types)
        total.Add(tally);
    return total;
}

std::vector<TypeEntry> TypeTable::Top(size_t limit, size_t sizeIndex) const
{
    using Item = decltype(m_types)::value_type;
    std::vector<const Item *> ranked;
    ranked.reserve(m_types.size());
    for (const Item &item : m_types)
        ranked.push_back(&item);
    // Clamped, so a limit of 10 with 4 types sorts all 4. Only the part before this point is put
    // in order, and the sort moves pointers rather than tallies.
    const auto middle = ranked.begin() + static_cast<ptrdiff_t>(std::min(limit, ranked.size()));
    std::partial_sort(ranked.begin(), middle, ranked.end(), [&](const Item *a, const Item *b) {
        return RanksBefore(
            a->second.Slack[sizeIndex], a->first, b->second.Slack[sizeIndex], b->first);
    });
    std::vector<TypeEntry> top;
    top.reserve(static_cast<size_t>(middle - ranked.begin()));
    for (auto it = ranked.begin(); it != middle; ++it)
        top.push_back({(*it)->first, (*it)->second.At(sizeIndex)});
    return top;
}

// Nodes live in a list because their addresses and iterators must survive other nodes coming and
// going. Counting a handed-off directory again would leave its parent waiting for a child that
// never arrives, as Expect has already raised Pending for it.
SubtreeLedger::Node *SubtreeLedger::Open(std::string_view name, Node *parent, bool countsAsChild)
{
    const std::lock_guard lock(m_mutex);
    Node &node = m_nodes.emplace_back();
    node.Name.assign(name);
    node.PathLength = (parent ? parent->PathLength : 0) + name.size();
    node.Parent = parent;
    node.Self = std::prev(m_nodes.end());
    if (parent && countsAsChild)
        ++parent->Pending;
    return &node;
}

// Adds rather than assigns, as subtrees from other workers may have arrived already. The node may
// be erased before this returns, so the caller must not use it again.
void SubtreeLedger::Close(Node *node, const Tally &subtree, Rankings &done)
{
    const std::lock_guard lock(m_mutex);
    node->Sum.Add(subtree);
    node->Open = false;
    SettleLocked(node, done);
}

// Call it while the parent is still open, and before another worker can open the path. Otherwise
// the parent could settle without this subtree, or Take would find no one waiting for it.
void SubtreeLedger::Expect(std::string path, Node *parent)
{
    const std::lock_guard lock(m_mutex);
    ++parent->Pending;
    m_expected.insert_or_assign(std::move(path), parent);
}

// Pending stays raised: the place passes to the caller, who gives it up through Deliver or through
// a node opened without being counted as a child.
SubtreeLedger::Node *SubtreeLedger::Take(std::string_view path)
{
    const std::lock_guard lock(m_mutex);
    if (m_expected.empty())
        return nullptr;
    const auto found = m_expected.find(std::string(path));
    if (found == m_expected.end())
        return nullptr;
    Node *parent = found->second;
    m_expected.erase(found);
    return parent;
}

void SubtreeLedger::Deliver(Node *parent, const Tally &subtree, Rankings &done)
{
    const std::lock_guard lock(m_mutex);
    parent->Sum.Add(subtree);
    --parent->Pending;
    SettleLocked(parent, done);
}

void SubtreeLedger::Finish(Rankings &done)
{
    const std::lock_guard lock(m_mutex);
    // A parent waiting for two dropped directories appears twice; the first pass leaves Pending at
    // 1 and only the second can settle it. So no parent is erased while a later entry still points
    // to it.
    for (const auto &[path, parent] : m_expected) {
        --parent->Pending;
        SettleLocked(parent, done);
    }
    m_expected.clear();
}

void SubtreeLedger::SettleLocked(Node *node, Rankings &done)
{
    // The nodes settled here run up one line of ancestors, each path a beginning of the one
    // before: the path is put together once, for the deepest that may rank, and cut shorter.
    bool pathBuilt = false;
    // Climbs until an ancestor is still being walked or still waits for a child. The last child to
    // arrive is thus the one that completes the parent, whichever thread brings it.
    while (node && !node->Open && node->Pending == 0) {
        for (size_t size = 0; size < done.size(); ++size) {
            const SlackTally sum = node->Sum.At(size);
            if (!done[size].MayKeep(sum))
                continue;
            if (!pathBuilt) {
                m_path.resize(node->PathLength);
                // Each name is written so that it ends at its node's PathLength, filling the path
                // from the back. With "/a" and "/b" below it, "/b" goes to positions 2 and 3, then
                // "/a" to 0 and 1; the parent's turn later uses the first 2 characters.
                for (const Node *at = node; at; at = at->Parent) {
                    const size_t from = at->PathLength - at->Name.size();
                    std::copy(at->Name.begin(), at->Name.end(),
                        m_path.begin() + static_cast<ptrdiff_t>(from));
                }
                pathBuilt = true;
            }
            // This may take a shared ranking's lock while the ledger's is held. Code that runs
            // under a ranking's lock must therefore never call into the ledger.
            done[size].Offer(std::string_view(m_path).substr(0, node->PathLength), sum);
        }
        Node *parent = node->Parent;
        if (parent) {
            parent->Sum.Add(node->Sum);
            --parent->Pending;
        }
        m_nodes.erase(node->Self);
        node = parent;
    }
}

SlackBreakdown::SlackBreakdown(
    const BreakdownSettings &settings, SubtreeLedger *ledger, SharedRankings *rankings)
    : m_settings(settings)
    , m_ledger(ledger)
    , m_folders(settings.FolderLimit > 0)
    , m_rankings(rankings)
{
    m_sizes[0] = settings.ClusterSize;
    for (int64_t size : settings.MoreClusterSizes) {
        if (m_sizeCount == MaxBreakdownSizes)
            break;
        m_sizes[m_sizeCount++] = size;
    }
    m_settings.MoreClusterSizes.assign(m_sizes.begin() + 1, m_sizes.begin() + m_sizeCount);
    // A cluster of 4096 gets the mask 4095. Sizes that are not powers of two, or not positive,
    // keep 0, as does a size of 1; FileFound then uses ShareOf.
    for (size_t i = 0; i < m_sizeCount; ++i)
        m_masks[i] =
            m_sizes[i] > 0 && std::has_single_bit(uint64_t(m_sizes[i])) ? m_sizes[i] - 1 : 0;
    // With three cluster sizes a tally is 5 values wide, and a level with subtrees 10: the
    // directory's own files first, then what lies below.
    m_tallyWidth = 2 + m_sizeCount;
    m_levelWidth = settings.Subtrees ? 2 * m_tallyWidth : m_tallyWidth;
    const size_t subtreeLimit = settings.Subtrees ? settings.FolderLimit : 0;
    for (size_t i = 0; i < m_sizeCount; ++i) {
        m_top.emplace_back(settings.FolderLimit, rankings ? rankings->Folders[i].get() : nullptr);
        m_subtrees.emplace_back(subtreeLimit, rankings ? rankings->Subtrees[i].get() : nullptr);
    }
}

SizedTally SlackBreakdown::SizedOf(const Int128 *tally) const
{
    SizedTally sized;
    sized.Files = tally[0].SaturatedInt64();
    sized.Bytes = tally[1];
    for (size_t i = 0; i < m_sizeCount; ++i)
        sized.Slack[i] = tally[2 + i];
    return sized;
}

void SlackBreakdown::FileFound(std::string_view name, int64_t size)
{
    SizeSlacks slack {};
    for (size_t i = 0; i < m_sizeCount; ++i) {
        // The space after the file's last byte up to the end of its cluster.
        slack[i] = m_masks[i] ? (-size) & m_masks[i] : ShareOf(size, m_sizes[i]).Slack;
    }
    // Null when folders are not ranked or no directory is open; the file still counts towards its
    // type and size band.
    if (m_own)
        AddFile(m_own, size, slack, m_sizeCount);
    if (m_settings.TypeLimit > 0)
        m_types.AddFile(name, size, slack);
    if (m_settings.BySize) {
        // Made at the first file, so that the breakdowns of walkers that count none take no
        // room for them.
        if (m_bands.empty())
            m_bands.resize(SizeBandCount * m_tallyWidth);
        AddFile(&m_bands[static_cast<size_t>(SizeBandOf(size)) * m_tallyWidth], size, slack,
            m_sizeCount);
    }
}

void SlackBreakdown::DirectoryOpened(std::string_view name)
{
    if (!m_folders)
        return;
    if (m_depth == m_frames.size())
        m_frames.emplace_back();
    // Growing may move the sums, so m_own is stale from here until it is set again below.
    if (m_sums.size() < (m_depth + 1) * m_levelWidth)
        m_sums.resize((m_depth + 1) * m_levelWidth);
    Frame &frame = m_frames[m_depth];
    // A directory closed earlier at this depth may have left its ledger node here, which must not
    // be taken for this one's.
    frame = Frame {};
    if (m_depth == 0) {
        m_path.assign(name);
        m_origin = m_ledger && m_settings.Subtrees ? m_ledger->Take(name) : nullptr;
    } else {
        // A top directory such as "/" already ends in a separator and gets no second one.
        if (m_path.empty() || m_path.back() != '/')
            m_path.push_back('/');
        m_path.append(name);
    }
    frame.PathEnd = m_path.size();
    m_own = SumsOf(m_depth);
    // Clears both tallies of the level, which still hold the sums of the last directory at this
    // depth.
    std::fill(m_own, m_own + m_levelWidth, Int128 {});
    ++m_depth;
}

void SlackBreakdown::DirectoryLeft()
{
    if (!m_folders || m_depth == 0)
        return;
    const Frame &frame = m_frames[m_depth - 1];
    // A view into m_path, so the offers below have to come before the path is cut back to the
    // parent's.
    const std::string_view path(m_path.data(), frame.PathEnd);
    const Int128 *own = m_own;
    for (size_t i = 0; i < m_sizeCount; ++i)
        m_top[i].Offer(path, TallyOf(own, i));
    if (m_settings.Subtrees) {
        // The subtree's sums take the place of those of the subtrees below.
        Int128 *subtree = m_own + m_tallyWidth;
        for (size_t k = 0; k < m_tallyWidth; ++k)
            subtree[k] += own[k];
        // A directory with a node hands its sum to the ledger alone, which adds it to the parent's
        // node. Adding it to the parent's sums here as well would count it twice.
        if (frame.Node) {
            m_ledger->Close(frame.Node, SizedOf(subtree), m_subtrees);
        } else {
            for (size_t i = 0; i < m_sizeCount; ++i)
                m_subtrees[i].Offer(path, TallyOf(subtree, i));
            if (m_depth > 1) {
                Int128 *parentBelow = SumsOf(m_depth - 2) + m_tallyWidth;
                for (size_t k = 0; k < m_tallyWidth; ++k)
                    parentBelow[k] += subtree[k];
            } else if (m_origin) {
                m_ledger->Deliver(m_origin, SizedOf(subtree), m_subtrees);
            }
        }
    }
    --m_depth;
    m_path.resize(m_depth == 0 ? 0 : m_frames[m_depth - 1].PathEnd);
    m_own = m_depth == 0 ? nullptr : SumsOf(m_depth - 1);
}

// The path must be spelled exactly as the other worker will pass it to DirectoryOpened for its
// first directory, since the ledger matches the whole string.
void SlackBreakdown::DirectoryHandedOff(size_t level, std::string_view path)
{
    if (!m_folders || !m_settings.Subtrees || !m_ledger || level >= m_depth)
        return;
    m_ledger->Expect(std::string(path), NodeOf(level));
}

SubtreeLedger::Node *SlackBreakdown::NodeOf(size_t level)
{
    Frame &frame = m_frames[level];
    if (!frame.Node) {
        // A node stands for its directory in its parent's sum: the parent needs one too, up to
        // the first directory of this walk, whose place is held by its hand-off if it had one.
        SubtreeLedger::Node *parent = level > 0 ? NodeOf(level - 1) : m_origin;
        // The path of a handed-off directory begins with the path of the node that waits for it.
        const size_t from = level > 0 ? m_frames[level - 1].PathEnd
            : parent                  ? std::min(parent->PathLength, frame.PathEnd)
                                      : 0;
        frame.Node = m_ledger->Open(
            std::string_view(m_path).substr(from, frame.PathEnd - from), parent, level > 0);
    }
    return frame.Node;
}

BreakdownResult MergeBreakdowns(std::span<const BreakdownResult *const> parts, size_t depth,
    const std::function<std::string(size_t part, const std::string &path)> &name)
{
    BreakdownResult into;
    into.Settings = {
        parts.empty() ? 0 : parts.front()->Settings.ClusterSize, depth, true, depth, true, {}};
    // A folder that two parts hold (one tree inside another's) is summed, so named once.
    std::map<std::string, SlackTally> folders;
    std::map<std::string, SlackTally> subtrees;
    std::map<std::string, SlackTally> types;
    for (size_t i = 0; i < parts.size(); ++i) {
        for (const FolderEntry &entry : parts[i]->Folders)
            folders[name(i, entry.Path)].Add(entry.Tally);
        for (const FolderEntry &entry : parts[i]->SubtreeFolders)
            subtrees[name(i, entry.Path)].Add(entry.Tally);
        for (const TypeEntry &entry : parts[i]->Types)
            types[entry.Type].Add(entry.Tally);
        into.OtherTypes.Add(parts[i]->OtherTypes);
        // The left-out types come without names, so how many of them the parts share cannot be
        // known. Counts of 5 and 3 give 5, where a sum could count the same type twice.
        into.OtherTypeCount = std::max(into.OtherTypeCount, parts[i]->OtherTypeCount);
        for (int band = 0; band < SizeBandCount; ++band)
            into.Bands[band].Add(parts[i]->Bands[band]);
    }
    TopFolders topFolders(depth);
    for (const auto &[path, tally] : folders)
        topFolders.Offer(path, tally);
    TopFolders topSubtrees(depth);
    for (const auto &[path, tally] : subtrees)
        topSubtrees.Offer(path, tally);
    into.Folders = topFolders.Sorted();
    into.SubtreeFolders = topSubtrees.Sorted();
    for (const auto &[type, tally] : types)
        into.Types.push_back({type, tally});
    std::sort(into.Types.begin(), into.Types.end(), [](const TypeEntry &a, const TypeEntry &b) {
        return RanksBefore(a.Tally.Slack, a.Type, b.Tally.Slack, b.Type);
    });
    // The list is sorted, so the back holds the type with the least slack. With a depth of 10 and
    // 12 types, two are folded into the rest and the count rises by 2.
    while (into.Types.size() > depth) {
        into.OtherTypes.Add(into.Types.back().Tally);
        ++into.OtherTypeCount;
        into.Types.pop_back();
    }
    return into;
}

BreakdownResult SlackBreakdown::Combine(
    const std::vector<SlackBreakdown *> &parts, SubtreeLedger *ledger)
{
    std::vector<BreakdownResult> results = CombineEach(parts, ledger);
    return results.empty() ? BreakdownResult {} : std::move(results.front());
}

// Call it once the walk's threads are done with their parts. Settings, sizes and shared rankings
// are read from the first part alone, so all parts must have been made alike.
std::vector<BreakdownResult> SlackBreakdown::CombineEach(
    const std::vector<SlackBreakdown *> &parts, SubtreeLedger *ledger)
{
    if (parts.empty())
        return {};
    const SlackBreakdown &first = *parts.front();
    const BreakdownSettings &settings = first.m_settings;
    const size_t sizes = first.m_sizeCount;
    SharedRankings *const shared = first.m_rankings;
    std::vector<TopFolders> top(sizes, TopFolders(settings.FolderLimit));
    std::vector<TopFolders> subtrees(
        sizes, TopFolders(settings.Subtrees ? settings.FolderLimit : 0));
    if (shared) {
        // The rankings are whole once every part has passed on what it holds, at each size on
        // the thread that combines that size.
        if (ledger)
            ledger->Finish(parts.front()->m_subtrees);
    } else if (ledger) {
        ledger->Finish(subtrees);
    }
    std::vector<Int128> bands(settings.BySize ? SizeBandCount * first.m_tallyWidth : 0);
    for (SlackBreakdown *part : parts) {
        if (part != parts.front())
            parts.front()->m_types.Merge(std::move(part->m_types));
        // A part that counted no file has no bands at all, which the second bound allows for.
        for (size_t k = 0; k < bands.size() && k < part->m_bands.size(); ++k)
            bands[k] += part->m_bands[k];
    }
    const TypeTable &types = parts.front()->m_types;
    const SizedTally allTypes = types.Total();
    std::vector<BreakdownResult> results(sizes);
    // Each size's tables on a thread of their own: they share nothing but the type table, which
    // they only read. The parts' rankings are taken.
    const auto combine = [&](size_t i) {
        BreakdownResult &result = results[i];
        if (shared) {
            // The parts' rankings are spent once passed on: their batches' room goes back here,
            // on the thread of this size, rather than all on one thread when the parts go.
            for (SlackBreakdown *part : parts) {
                // All parts have to flush this size before its shared ranking is taken below. Each
                // thread touches only index i of the parts' rankings, which keeps the threads
                // apart.
                part->m_top[i].Flush();
                part->m_subtrees[i].Flush();
                part->m_top[i] = TopFolders();
                part->m_subtrees[i] = TopFolders();
            }
            result.Folders = shared->Folders[i]->TakeSorted();
            result.SubtreeFolders = shared->Subtrees[i]->TakeSorted();
        } else {
            std::vector<TopFolders *> ownRankings;
            std::vector<TopFolders *> subtreeRankings;
            for (SlackBreakdown *part : parts) {
                ownRankings.push_back(&part->m_top[i]);
                subtreeRankings.push_back(&part->m_subtrees[i]);
            }
            top[i].Merge(ownRankings);
            subtrees[i].Merge(subtreeRankings);
            result.Folders = top[i].TakeSorted();
            result.SubtreeFolders = subtrees[i].TakeSorted();
        }
        result.Settings = settings;
        result.Settings.ClusterSize = first.m_sizes[i];
        result.Settings.MoreClusterSizes.clear();
        result.Types = types.Top(settings.TypeLimit, i);
        // Starts from all files and takes away the listed types, so that the listed ones and the
        // rest always add up to the total.
        result.OtherTypes = allTypes.At(i);
        for (const TypeEntry &entry : result.Types) {
            result.OtherTypes.Files -= entry.Tally.Files;
            result.OtherTypes.Bytes -= entry.Tally.Bytes;
            result.OtherTypes.Slack -= entry.Tally.Slack;
        }
        result.OtherTypeCount = static_cast<int64_t>(types.Size() - result.Types.size());
        if (!bands.empty()) {
            for (size_t band = 0; band < SizeBandCount; ++band)
                result.Bands[band] = TallyOf(&bands[band * first.m_tallyWidth], i);
        }
    };
    // What a helper throws (no memory) is thrown here once all are done.
    std::vector<std::exception_ptr> failures(sizes);
    std::vector<std::thread> helpers;
    size_t next = 1;
    try {
        for (; next < sizes; ++next) {
            // The index is captured by value because the loop goes on changing it. Each helper
            // writes only its own result and failure, so neither needs a lock.
            helpers.emplace_back([&, next] {
                try {
                    combine(next);
                } catch (...) {
                    failures[next] = std::current_exception();
                }
            });
        }
    } catch (const std::system_error &) {
        // Without another thread the rest is combined here.
    }
    try {
        combine(0);
        // If a thread could not be started, next still names its size, and that size and those
        // after it are done here in turn.
        for (size_t i = next; i < sizes; ++i)
            combine(i);
    } catch (...) {
        failures[0] = std::current_exception();
    }
    // Joining comes before any rethrow: the helpers use this function's locals, and destroying a
    // thread not yet joined would end the program.
    for (std::thread &helper : helpers)
        helper.join();
    // Only the first failure in order of size is thrown on; any others are dropped.
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    return results;
}

} // namespace movra
