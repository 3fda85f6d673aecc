/*
 * Counts, while a walk of a tree reports its folders and files, what a copy of that tree would
 * take on FAT and on exFAT at each cluster size. DirectoryOpened pushes a level, the calls for
 * files add children to the deepest one, and DirectoryLeft settles its twins, adds its folder
 * clusters and pops it, so opens and leaves must pair up. Most file clusters wait in m_onesFrom
 * and m_bothClusters until SettleOnes folds them into m_figures, which has to happen before the
 * figures are read. Combine joins the figures of several gatherers, and AnswerCopy reads one
 * format and cluster size out of the result.
 */
#include "core/copygatherer.h"

#include "core/copynames.h"

#include <algorithm>
#include <bit>

namespace movra {

namespace {

// The largest file FAT can hold, 4294967295 bytes, as its directory entry keeps the size in 32
// bits.
constexpr int64_t FatFileLimit = (int64_t(1) << 32) - 1;
// A directory entry takes 32 bytes on FAT and exFAT alike, so FolderClustersOf serves both.
constexpr int64_t EntryBytes = 32;

// The index of a cluster size in CopyClusterSums: 4096 is 2 to the 12th, so 12 - 9 gives slot 3.
// The size must be one that CopyClusterSizeKnown accepts; another gives a wrong slot or one
// outside the array.
int ShiftOf(int64_t clusterSize)
{
    return std::countr_zero(static_cast<uint64_t>(clusterSize)) - CopyClusterShiftFirst;
}

// An empty folder still takes one cluster. At 4096 bytes a cluster, 128 entries fill one and 129
// (4128 bytes) need two.
int64_t FolderClustersOf(int64_t entries, int64_t cluster)
{
    return std::max<int64_t>(1, CeilDiv(EntryBytes * entries, cluster));
}

// Whether a folder of that name is copied to FAT and to exFAT at all.
void FolderNameAllowed(std::string_view name, bool &onFat, bool &onExFat)
{
    // The flags go from true to false here and not back, so a caller can pass the parts of a path
    // in turn and keep the refusal of an earlier one.
    const NameCost cost = CostOfName(name);
    const NameVerdict verdict = VerdictOf(cost);
    const FatNameRule rule = MtoolsFatName(name, cost);
    onFat = onFat && !verdict.Both && !rule.Lost;
    onExFat = onExFat && !verdict.Both;
}

} // namespace

void CopyFamilyFigures::Merge(const CopyFamilyFigures &other)
{
    for (size_t i = 0; i < FileClusters.size(); ++i) {
        FileClusters[i] += other.FileClusters[i];
        FolderClusters[i] += other.FolderClusters[i];
    }
    FileBytes += other.FileBytes;
    LinkedCopies += other.LinkedCopies;
    RootEntries += other.RootEntries;
}

void CopyFigures::Merge(const CopyFigures &other)
{
    Fat.Merge(other.Fat);
    ExFat.Merge(other.ExFat);
    CannotCopy.Append(other.CannotCopy);
    NeedsOneWalker = NeedsOneWalker || other.NeedsOneWalker;
}

// Kept apart from Merge so that a run of merges sorts the joined list once, at its end, as Combine
// does.
void CopyFigures::Finish()
{
    CannotCopy.Sort();
}

CopyGatherer::CopyGatherer(std::string root)
    : m_root(std::move(root))
{
    // Every path listed starts with the root's.
    m_figures.CannotCopy.KeysFrom(m_root.size());
}

// The pending counts lie outside m_figures and would be missing from what is moved out, so they
// are settled first. The list is not sorted here.
CopyFigures CopyGatherer::TakeFigures()
{
    SettleOnes();
    return std::move(m_figures);
}

// Takes the figures out of the parts rather than copying them: each part's list is moved and its
// figures are reset. The list lengths are summed beforehand so that the joined list is reserved
// once.
CopyFigures CopyGatherer::Combine(const std::vector<CopyGatherer *> &parts)
{
    CopyFigures figures;
    size_t entries = 0;
    for (const CopyGatherer *part : parts)
        entries += part->m_figures.CannotCopy.size();
    figures.CannotCopy.Reserve(entries);
    for (CopyGatherer *part : parts) {
        part->SettleOnes();
        CopyFigures &taken = part->m_figures;
        figures.Fat.Merge(taken.Fat);
        figures.ExFat.Merge(taken.ExFat);
        figures.CannotCopy.Append(std::move(taken.CannotCopy));
        figures.NeedsOneWalker = figures.NeedsOneWalker || taken.NeedsOneWalker;
        taken = {};
    }
    figures.Finish();
    return figures;
}

// Levels are reused: m_depth counts those in use, and a level left earlier at this depth still
// holds its old values until they are reset here.
void CopyGatherer::Push(std::string_view name, bool onFat, bool onExFat)
{
    if (m_depth == m_levels.size())
        m_levels.emplace_back();
    Level &level = m_levels[m_depth++];
    // The first level's name is a whole path and gets no slash before it. PathLength later lets
    // List cut m_path back to this folder.
    if (m_depth > 1)
        m_path.push_back('/');
    m_path.append(name);
    level.PathLength = m_path.size();
    level.FatEntries = 0;
    level.ExFatEntries = 0;
    level.OnFat = onFat;
    level.OnExFat = onExFat;
    level.Holder = false;
    level.Root = false;
    level.FatKeysDiffer = false;
    level.ChildAt = NoChild;
    level.MergeInto = NoChild;
    level.HandOffsBefore = m_handedOff;
    level.RefusedTwin = false;
    // DirectoryLeft may find the folder too large for FAT, and what its tree added must then be
    // undone. The mark notes the FAT totals on entry, along with the counts not yet settled into
    // them.
    if (onFat) {
        FatMark &mark = level.Mark;
        mark.FileClusters = m_figures.Fat.FileClusters;
        mark.FolderClusters = m_figures.Fat.FolderClusters;
        mark.OnesFrom = m_onesFrom[0];
        mark.BothClusters = m_bothClusters;
        mark.FileBytes = m_figures.Fat.FileBytes;
        mark.LinkedCopies = m_figures.Fat.LinkedCopies;
        mark.Listed = m_figures.CannotCopy.size();
    }
    level.Children.clear();
    level.Names.clear();
}

// A folder below another is first added as a child of its parent, which decides the formats it
// reaches. Where it is refused on both, AddChild appends nothing, but the level is still pushed
// with both flags false: what is reported beneath it counts for nothing, and its DirectoryLeft
// finds its own level to pop.
void CopyGatherer::DirectoryOpened(std::string_view name)
{
    if (m_depth > 0) {
        const size_t parentIndex = m_depth - 1;
        Level &parent = m_levels[parentIndex];
        const size_t before = parent.Children.size();
        AddChild(parentIndex, name, ChildKind::Folder, 0, false);
        bool onFat = false;
        bool onExFat = false;
        size_t childAt = NoChild;
        size_t mergeInto = NoChild;
        bool onFatAlone = false;
        bool refused = false;
        if (parent.Children.size() > before) {
            childAt = before;
            onFat = parent.Children[childAt].OnFat;
            onExFat = parent.Children[childAt].OnExFat;
            // Noted before TwinFolder, which may clear onExFat: set before and clear after means
            // that the folder was refused on exFAT for its twin.
            refused = onExFat;
            TwinFolder(parentIndex, childAt, onFat, onExFat, mergeInto, onFatAlone);
            refused = refused && !onExFat;
            // A folder merged into its twin on FAT is copied there, not as an entry of its own.
            onFat = onFat || mergeInto != NoChild || onFatAlone;
        }
        Push(name, onFat, onExFat);
        Level &level = m_levels[m_depth - 1];
        level.ChildAt = childAt;
        level.MergeInto = mergeInto;
        // Passed down the levels, so that DirectoryHandedOff can see a refused twin further up by
        // looking at the parent alone.
        level.RefusedTwin = refused || parent.RefusedTwin;
        return;
    }
    // The first folder of a walk: the root; the folder that holds a file gathered as the root;
    // or a folder below the root whose path decides whether an ancestor already keeps it from
    // the copy.
    bool onFat = true;
    bool onExFat = true;
    // The test of the next character keeps to whole path parts: with the root /a/b.txt, /a is the
    // holder but /a/b is not.
    const bool holder = m_root.size() > name.size() && m_root.starts_with(name)
        && (name.empty() || name.back() == '/' || m_root[name.size()] == '/');
    if (name.size() > m_root.size() && name.starts_with(m_root)
        && (m_root.empty() || m_root.back() == '/' || name[m_root.size()] == '/')) {
        // With the root /a and the name /a/b//c, this checks b and then c, skipping the run of
        // slashes. The folder's own name is checked as well, since no parent level here has done
        // it.
        std::string_view below = name.substr(m_root.size());
        while (!below.empty()) {
            const size_t start = below.find_first_not_of('/');
            if (start == std::string_view::npos)
                break;
            below.remove_prefix(start);
            const size_t end = std::min(below.find('/'), below.size());
            FolderNameAllowed(below.substr(0, end), onFat, onExFat);
            below.remove_prefix(end);
        }
    }
    Push(name, onFat, onExFat);
    m_levels[m_depth - 1].Holder = holder;
    m_levels[m_depth - 1].Root = name == m_root;
}

// Counts the folder's entry in its parent, but nothing of what it holds, which is left to the
// gatherer that walks it. The level is the index of the parent, which need not be the deepest one
// open.
void CopyGatherer::DirectoryHandedOff(size_t level, std::string_view path)
{
    if (level >= m_depth)
        return;
    ++m_handedOff;
    Level &parent = m_levels[level];
    // The gatherer that walks the folder knows its ancestors by their names alone: not that
    // one of them is a twin a format refuses.
    if (parent.RefusedTwin)
        m_figures.NeedsOneWalker = true;
    const size_t before = parent.Children.size();
    const size_t slash = path.find_last_of('/');
    AddChild(level, slash == std::string_view::npos ? path : path.substr(slash + 1),
        ChildKind::Folder, 0, false);
    if (parent.Children.size() > before)
        parent.Children.back().HandedOff = true;
}

void CopyGatherer::FileFound(std::string_view name, int64_t size)
{
    if (m_depth > 0)
        AddChild(m_depth - 1, name, ChildKind::File, size, false);
}

// Neither FAT nor exFAT has hard links, so a further name of a file is copied in full: it counts
// its size and clusters again, and the flag adds it to LinkedCopies.
void CopyGatherer::LinkedNameFound(std::string_view name, int64_t size)
{
    if (m_depth > 0)
        AddChild(m_depth - 1, name, ChildKind::File, size, true);
}

void CopyGatherer::SpecialFound(std::string_view name, SpecialKind kind)
{
    if (m_depth == 0)
        return;
    // A special file becomes no child: it adds no entries or clusters, and its name plays no part
    // when twins are settled. It is listed for the formats its folder reaches.
    const Level &level = m_levels[m_depth - 1];
    CopyBlock reason = CopyBlock::Device;
    switch (kind) {
    case SpecialKind::SymbolicLink:
        reason = CopyBlock::SymbolicLink;
        break;
    case SpecialKind::Fifo:
        reason = CopyBlock::Fifo;
        break;
    case SpecialKind::Socket:
        reason = CopyBlock::Socket;
        break;
    case SpecialKind::Device:
        break;
    }
    if (level.OnFat || level.OnExFat)
        List(m_depth - 1, name, reason, level.OnFat, level.OnExFat);
}

// A sign of 1 adds a file and -1 takes it back; taking back needs the same size as the adding did.
void CopyGatherer::AddFileClusters(int64_t size, bool onFat, bool onExFat, int sign)
{
    if (onFat)
        m_figures.Fat.FileBytes += sign * size;
    if (onExFat)
        m_figures.ExFat.FileBytes += sign * size;
    // An empty file takes no clusters, though AddChild still counts its directory entries.
    if (size <= 0)
        return;
    // The clusters at the smallest size, halved (rounding up) at each larger one, up to the size
    // from which the file takes one cluster, which m_onesFrom counts.
    uint64_t clusters = (static_cast<uint64_t>(size - 1) >> CopyClusterShiftFirst) + 1;
    // For 5000 bytes the counts are 10, 5, 3 and 2 at 512 to 4096 bytes, then 1 at 8192. The loop
    // stops there with i at 4, and one count in m_onesFrom stands for that slot and the larger
    // ones.
    size_t i = 0;
    constexpr auto count = static_cast<size_t>(CopyClusterSizeCount);
    if (onFat && onExFat && sign > 0) {
        // The common case: a file that both families take, added once for both.
        for (; i < count && clusters > 1; ++i, clusters = (clusters + 1) >> 1)
            m_bothClusters[i] += static_cast<int64_t>(clusters);
    } else {
        // Clusters taken back come straight off the families, whose sums may stand below zero
        // until SettleOnes adds the share still waiting in m_bothClusters.
        for (; i < count && clusters > 1; ++i, clusters = (clusters + 1) >> 1) {
            const auto signedClusters = sign * static_cast<int64_t>(clusters);
            if (onFat)
                m_figures.Fat.FileClusters[i] += signedClusters;
            if (onExFat)
                m_figures.ExFat.FileClusters[i] += signedClusters;
        }
    }
    // For a file above 32 MiB, i has reached count: it takes more than one cluster at each size,
    // so there is no slot to note.
    if (i < count) {
        if (onFat)
            m_onesFrom[0][i] += sign;
        if (onExFat)
            m_onesFrom[1][i] += sign;
    }
}

// Turns m_onesFrom into clusters by a running sum: a file noted at slot 4 adds one cluster to slot
// 4 and to each slot after it. This saves AddFileClusters from writing those ones for each file.
void CopyGatherer::SettleOnes() const
{
    for (size_t family = 0; family < m_onesFrom.size(); ++family) {
        CopyClusterSums &clusters =
            family == 0 ? m_figures.Fat.FileClusters : m_figures.ExFat.FileClusters;
        int64_t ones = 0;
        for (size_t i = 0; i < clusters.size(); ++i) {
            ones += m_onesFrom[family][i];
            clusters[i] += ones + m_bothClusters[i];
        }
        m_onesFrom[family] = {};
    }
    // Cleared after the loop, as both families read it. With the pending counts at zero, a second
    // call adds nothing.
    m_bothClusters = {};
}

void CopyGatherer::List(
    size_t level, std::string_view name, CopyBlock reason, bool onFat, bool onExFat)
{
    m_figures.CannotCopy.Add(std::string_view(m_path).substr(0, m_levels[level].PathLength), name,
        reason, onFat, onExFat);
}

// Splits the folder's path so that it is listed as a name within its parent, like the entries from
// List. A path without a slash is listed whole.
void CopyGatherer::ListFolder(size_t level, CopyBlock reason, bool onFat, bool onExFat)
{
    const std::string_view path = std::string_view(m_path).substr(0, m_levels[level].PathLength);
    const size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos)
        m_figures.CannotCopy.Add({path, reason, onFat, onExFat});
    else
        m_figures.CannotCopy.Add(
            path.substr(0, slash), path.substr(slash + 1), reason, onFat, onExFat);
}

// A child counts on a format if its folder reaches that format and neither its name nor its size
// rules it out. It is kept while one format is left; otherwise it is at most listed.
void CopyGatherer::AddChild(
    size_t index, std::string_view name, ChildKind kind, int64_t size, bool linked)
{
    Level &level = m_levels[index];
    if (!level.OnFat && !level.OnExFat)
        return;
    uint64_t fatHash = 0;
    uint64_t hash = 0;
    const NameCost cost = CostAndHash(name, fatHash, hash);
    NameVerdict verdict = VerdictOf(cost);
    if (fatHash != hash)
        level.FatKeysDiffer = true;
    // The length and hash that FAT compares start as those of the name itself. Where the rule's
    // ClashName has another length they are taken from that, and FatKeysDiffer makes DirectoryLeft
    // settle the two families apart.
    size_t fatLength = name.size();
    int64_t fatEntries = FatEntriesOf(cost);
    if (!verdict.Both && MtoolsFatNameMayApply(name)) {
        const FatNameRule rule = MtoolsFatName(name, cost);
        if (rule.Lost) {
            verdict.FatOnly = rule.Lost;
        } else if (rule.Applies) {
            fatEntries = rule.Entries;
            fatLength = rule.ClashName.size();
            if (fatLength != name.size()) {
                uint64_t unused = 0;
                CostAndHash(rule.ClashName, fatHash, unused);
                level.FatKeysDiffer = true;
            }
        }
    }
    // A reason found in the name stands before the size is looked at. A file of 4294967295 bytes
    // passes, one of 4294967296 does not.
    if (!verdict.Both && !verdict.FatOnly && kind == ChildKind::File && size > FatFileLimit)
        verdict.FatOnly = CopyBlock::FileTooLarge;
    const bool onFat = level.OnFat && !verdict.Both && !verdict.FatOnly;
    const bool onExFat = level.OnExFat && !verdict.Both;
    // A reason that holds for FAT alone is not listed where the folder itself is already off FAT.
    if (verdict.Both || (verdict.FatOnly && level.OnFat))
        List(index, name, verdict.Both ? *verdict.Both : *verdict.FatOnly, level.OnFat && !onFat,
            level.OnExFat && !onExFat);
    if (!onFat && !onExFat)
        return;

    Child child;
    // An offset rather than a pointer, because Names may move as it grows with later children.
    child.NameAt = static_cast<uint32_t>(level.Names.size());
    child.NameLength = static_cast<uint32_t>(name.size());
    child.FatLength = static_cast<uint32_t>(fatLength);
    level.Names.append(name);
    child.Hash = hash;
    child.FatHash = fatHash;
    child.Size = size;
    child.Kind = kind;
    child.OnFat = onFat;
    child.OnExFat = onExFat;
    child.Linked = linked;
    child.FatEntries = static_cast<uint16_t>(fatEntries);
    child.ExFatEntries = static_cast<uint16_t>(ExFatEntriesOf(cost));
    if (onFat)
        level.FatEntries += child.FatEntries;
    if (onExFat)
        level.ExFatEntries += child.ExFatEntries;
    if (kind == ChildKind::File)
        AddFileClusters(size, onFat, onExFat, 1);
    if (linked) {
        m_figures.Fat.LinkedCopies += onFat ? 1 : 0;
        m_figures.ExFat.LinkedCopies += onExFat ? 1 : 0;
    }
    level.Children.push_back(child);
}

// Puts the FAT totals back to the folder's mark and leaves those of exFAT as they are. Settling
// comes first: a share left in m_bothClusters would otherwise be added to FAT again by a later
// SettleOnes.
void CopyGatherer::TakeBackFat(const Level &level)
{
    SettleOnes();
    const FatMark &mark = level.Mark;
    // What the folder's tree added since it was entered, m_onesFrom and m_bothClusters settled
    // as SettleOnes settles them.
    int64_t ones = 0;
    for (size_t i = 0; i < mark.FileClusters.size(); ++i) {
        ones += mark.OnesFrom[i];
        m_figures.Fat.FileClusters[i] = mark.FileClusters[i] + ones + mark.BothClusters[i];
    }
    // Folder clusters go straight into the figures, so the mark's copy has nothing pending to add.
    m_figures.Fat.FolderClusters = mark.FolderClusters;
    m_figures.Fat.FileBytes = mark.FileBytes;
    m_figures.Fat.LinkedCopies = mark.LinkedCopies;
    m_figures.CannotCopy.DropLostOnFatFrom(mark.Listed);
}

void CopyGatherer::DirectoryLeft()
{
    if (m_depth == 0)
        return;
    const size_t index = m_depth - 1;
    Level &level = m_levels[index];
    if (level.Children.size() > 1) {
        if (level.FatKeysDiffer) {
            // One entry for a name lost on both.
            m_lost.assign(level.Children.size(), 0);
            // Names that clash on one format may differ on the other, so each gets its own pass.
            // m_lost gathers the outcome per child: 1 for FAT, 2 for exFAT, 3 for both.
            SettleTwins(level, index, true, false, false);
            SettleTwins(level, index, false, true, false);
            for (size_t i = 0; i < m_lost.size(); ++i) {
                const Child &twin = level.Children[i];
                if (m_lost[i] != 0)
                    List(index, std::string_view(level.Names).substr(twin.NameAt, twin.NameLength),
                        CopyBlock::CaseTwin, (m_lost[i] & 1) != 0, (m_lost[i] & 2) != 0);
            }
        } else {
            SettleTwins(level, index, true, true, true);
        }
    }
    // The holder is not itself part of the copy, so it adds no folder clusters.
    if (level.Holder) {
        // The file gathered as the root: its entries are those it takes where it is copied.
        m_figures.Fat.RootEntries += level.FatEntries;
        m_figures.ExFat.RootEntries += level.ExFatEntries;
    } else {
        bool onFat = level.OnFat;
        // "." and ".." come first in every FAT folder but the root.
        if (onFat && 2 + level.FatEntries > FatMaxFolderEntries) {
            // What other gatherers counted below it is not taken back here, nor its entry in
            // its parent where another gatherer walks that.
            if (m_handedOff != level.HandOffsBefore || (index == 0 && !level.Root))
                m_figures.NeedsOneWalker = true;
            // The order matters: the folder's own entry is listed after the take-back, which works
            // on the entries listed since the mark and would otherwise reach this one too.
            TakeBackFat(level);
            ListFolder(index, CopyBlock::FolderTooLarge, true, false);
            onFat = false;
            if (index > 0 && level.ChildAt != NoChild) {
                Level &parent = m_levels[index - 1];
                Child &child = parent.Children[level.ChildAt];
                // The parent is left later, so its own size test already sees the lower count.
                if (child.OnFat) {
                    child.OnFat = false;
                    parent.FatEntries -= child.FatEntries;
                }
            }
        }
        // A folder merged into its twin adds only what the twin's clusters grow by.
        int64_t *mergedEntries = nullptr;
        if (onFat && index > 0 && level.MergeInto != NoChild)
            mergedEntries = &m_levels[index - 1].Children[level.MergeInto].FolderFatEntries;
        for (int i = 0; i < CopyClusterSizeCount; ++i) {
            const int64_t cluster = int64_t(1) << (i + CopyClusterShiftFirst);
            const auto slot = static_cast<size_t>(i);
            if (onFat) {
                // With 100 entries in the twin and 50 here, 4096-byte clusters give 2 for 152
                // entries less 1 for 102, so 1 is added; at 8192 bytes nothing is.
                m_figures.Fat.FolderClusters[slot] += mergedEntries
                    ? FolderClustersOf(2 + *mergedEntries + level.FatEntries, cluster)
                        - FolderClustersOf(2 + *mergedEntries, cluster)
                    : FolderClustersOf(2 + level.FatEntries, cluster);
            }
            // An exFAT folder stores no "." and "..", so its entries are counted as they are.
            if (level.OnExFat)
                m_figures.ExFat.FolderClusters[slot] +=
                    FolderClustersOf(level.ExFatEntries, cluster);
        }
        // Raised after the loop, which needs the twin's count from before the merge. A further
        // folder merged into the same twin then starts from the new total.
        if (mergedEntries)
            *mergedEntries += level.FatEntries;
        else if (onFat && index > 0 && level.ChildAt != NoChild) {
            Child &child = m_levels[index - 1].Children[level.ChildAt];
            // The count that a twin merged into this folder later starts from.
            child.FolderFatEntries = level.FatEntries;
            child.Walked = true;
        }
        // The root's own name takes entries in the folder the copy goes into, which AnswerCopy
        // needs to work out how far that folder grows. For /a/b the name is b.
        if (level.Root) {
            const std::string_view name =
                std::string_view(m_root).substr(m_root.find_last_of('/') + 1);
            const NameCost cost = CostOfName(name);
            const FatNameRule rule = MtoolsFatName(name, cost);
            if (onFat)
                m_figures.Fat.RootEntries += rule.Applies ? rule.Entries : FatEntriesOf(cost);
            if (level.OnExFat)
                m_figures.ExFat.RootEntries += ExFatEntriesOf(cost);
        }
    }
    --m_depth;
    // Cuts the path back to the parent, whose PathLength was noted when it was pushed.
    m_path.resize(m_depth > 0 ? m_levels[m_depth - 1].PathLength : 0);
}

// Moves the list out first, so that the overload called below, which copies the list it is given,
// does not copy the long one. A named figures picks that const overload, so this does not call
// itself.
CopyAnswer AnswerCopy(CopyFigures &&figures, const CopyTarget &target)
{
    UncopyableList entries = std::move(figures.CannotCopy);
    CopyAnswer answer = AnswerCopy(figures, target);
    entries.KeepLostOn(IsFat(target.Format));
    answer.CannotCopy = std::move(entries);
    return answer;
}

CopyAnswer AnswerCopy(const CopyFigures &figures, const CopyTarget &target)
{
    CopyAnswer answer;
    answer.Format = target.Format;
    answer.ClusterSize = target.ClusterSize;
    // An answer for a size the format does not allow carries just the format and the size. The
    // check also keeps the slot from ShiftOf within the arrays.
    if (!ClusterSizeAllowed(target.Format, target.ClusterSize))
        return answer;
    const bool fat = IsFat(target.Format);
    const CopyFamilyFigures &family = fat ? figures.Fat : figures.ExFat;
    const auto slot = static_cast<size_t>(ShiftOf(target.ClusterSize));
    answer.FileClusters = family.FileClusters[slot];
    answer.FolderClusters = family.FolderClusters[slot];
    // What the folder the copy goes into grows by, where what it holds is known.
    if (target.Folder && target.Folder->Clusters > 0 && family.RootEntries > 0) {
        // With 120 entries in 1 cluster of 4096 bytes, a root of 10 entries makes 130, which need
        // 2, so 1 is added. The folder may already hold more clusters than its entries need, and
        // the lower bound of 0 keeps that from lowering the sum.
        const TargetFolder &folder = *target.Folder;
        answer.FolderClusters += std::max<int64_t>(0,
            FolderClustersOf(folder.Entries + family.RootEntries, target.ClusterSize)
                - folder.Clusters);
    }
    answer.Clusters = answer.FileClusters + answer.FolderClusters;
    answer.Bytes = answer.Clusters * target.ClusterSize;
    answer.FileBytes = family.FileBytes;
    answer.Free = target.Free;
    // Fits is set just where the free space is known, and a copy that fills it exactly still fits.
    if (target.Free)
        answer.Fits = answer.Bytes <= *target.Free;
    answer.LinkedCopies = family.LinkedCopies;
    answer.CannotCopy = figures.CannotCopy;
    answer.CannotCopy.KeepLostOn(fat);
    return answer;
}

} // namespace movra
