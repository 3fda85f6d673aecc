#include "core/copygatherer.h"

#include "core/copynames.h"

#include <algorithm>
#include <bit>

namespace movra {

namespace {

constexpr int64_t FatFileLimit = (int64_t(1) << 32) - 1;
constexpr int64_t EntryBytes = 32;

int ShiftOf(int64_t clusterSize)
{
    return std::countr_zero(static_cast<uint64_t>(clusterSize)) - CopyClusterShiftFirst;
}

} // namespace

void CopyFamilyFigures::Merge(const CopyFamilyFigures &other)
{
    for (size_t i = 0; i < FileClusters.size(); ++i) {
        FileClusters[i] += other.FileClusters[i];
        FolderClusters[i] += other.FolderClusters[i];
    }
    FileBytes += other.FileBytes;
}

void CopyFigures::Merge(const CopyFigures &other)
{
    Fat.Merge(other.Fat);
    ExFat.Merge(other.ExFat);
    LinkedCopies += other.LinkedCopies;
    CannotCopy.Append(other.CannotCopy);
}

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

CopyFigures CopyGatherer::TakeFigures()
{
    SettleOnes();
    return std::move(m_figures);
}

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
        figures.LinkedCopies += taken.LinkedCopies;
        figures.CannotCopy.Append(std::move(taken.CannotCopy));
        taken = {};
    }
    figures.Finish();
    return figures;
}

void CopyGatherer::Push(std::string_view name, bool onFat, bool onExFat)
{
    if (m_depth == m_levels.size())
        m_levels.emplace_back();
    Level &level = m_levels[m_depth++];
    if (m_depth > 1)
        m_path.push_back('/');
    m_path.append(name);
    level.PathLength = m_path.size();
    level.FatEntries = 0;
    level.ExFatEntries = 0;
    level.OnFat = onFat;
    level.OnExFat = onExFat;
    level.Children.clear();
    level.Names.clear();
}

void CopyGatherer::DirectoryOpened(std::string_view name)
{
    if (m_depth > 0) {
        Level &parent = m_levels[m_depth - 1];
        const bool parentOnFat = parent.OnFat;
        const bool parentOnExFat = parent.OnExFat;
        AddChild(m_depth - 1, name, ChildKind::Folder, 0);
        const NameVerdict verdict = VerdictOf(CostOfName(name));
        Push(
            name, parentOnFat && !verdict.Both && !verdict.FatOnly, parentOnExFat && !verdict.Both);
        return;
    }
    // The first folder of a walk: the root, or a folder below it whose path decides whether
    // an ancestor already keeps it from the copy.
    bool onFat = true;
    bool onExFat = true;
    if (name.size() > m_root.size() && name.starts_with(m_root)
        && (m_root.empty() || m_root.back() == '/' || name[m_root.size()] == '/')) {
        std::string_view below = name.substr(m_root.size());
        while (!below.empty()) {
            const size_t start = below.find_first_not_of('/');
            if (start == std::string_view::npos)
                break;
            below.remove_prefix(start);
            const size_t end = std::min(below.find('/'), below.size());
            const NameVerdict verdict = VerdictOf(CostOfName(below.substr(0, end)));
            onFat = onFat && !verdict.Both && !verdict.FatOnly;
            onExFat = onExFat && !verdict.Both;
            below.remove_prefix(end);
        }
    }
    Push(name, onFat, onExFat);
}

void CopyGatherer::DirectoryHandedOff(size_t level, std::string_view path)
{
    if (level >= m_depth)
        return;
    const size_t slash = path.find_last_of('/');
    AddChild(level, slash == std::string_view::npos ? path : path.substr(slash + 1),
        ChildKind::Folder, 0);
}

void CopyGatherer::FileFound(std::string_view name, int64_t size)
{
    if (m_depth > 0)
        AddChild(m_depth - 1, name, ChildKind::File, size);
}

void CopyGatherer::LinkedNameFound(std::string_view name, int64_t size)
{
    if (m_depth == 0)
        return;
    ++m_figures.LinkedCopies;
    AddChild(m_depth - 1, name, ChildKind::File, size);
}

void CopyGatherer::SpecialFound(std::string_view name, SpecialKind kind)
{
    if (m_depth == 0)
        return;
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

void CopyGatherer::AddFileClusters(int64_t size, bool onFat, bool onExFat, int sign)
{
    if (onFat)
        m_figures.Fat.FileBytes += sign * size;
    if (onExFat)
        m_figures.ExFat.FileBytes += sign * size;
    if (size <= 0)
        return;
    // The clusters at the smallest size, halved (rounding up) at each larger one, up to the size
    // from which the file takes one cluster, which m_onesFrom counts.
    uint64_t clusters = (static_cast<uint64_t>(size - 1) >> CopyClusterShiftFirst) + 1;
    size_t i = 0;
    constexpr auto count = static_cast<size_t>(CopyClusterSizeCount);
    if (onFat && onExFat && sign > 0) {
        // The common case: a file that both families take, added once for both.
        for (; i < count && clusters > 1; ++i, clusters = (clusters + 1) >> 1)
            m_bothClusters[i] += static_cast<int64_t>(clusters);
    } else {
        for (; i < count && clusters > 1; ++i, clusters = (clusters + 1) >> 1) {
            const auto signedClusters = sign * static_cast<int64_t>(clusters);
            if (onFat)
                m_figures.Fat.FileClusters[i] += signedClusters;
            if (onExFat)
                m_figures.ExFat.FileClusters[i] += signedClusters;
        }
    }
    if (i < count) {
        if (onFat)
            m_onesFrom[0][i] += sign;
        if (onExFat)
            m_onesFrom[1][i] += sign;
    }
}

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
    m_bothClusters = {};
}

void CopyGatherer::List(
    size_t level, std::string_view name, CopyBlock reason, bool onFat, bool onExFat)
{
    m_figures.CannotCopy.Add(std::string_view(m_path).substr(0, m_levels[level].PathLength), name,
        reason, onFat, onExFat);
}

void CopyGatherer::AddChild(size_t index, std::string_view name, ChildKind kind, int64_t size)
{
    Level &level = m_levels[index];
    if (!level.OnFat && !level.OnExFat)
        return;
    uint64_t hash = 0;
    const NameCost cost = CostAndHash(name, hash);
    NameVerdict verdict = VerdictOf(cost);
    if (!verdict.Both && !verdict.FatOnly && kind == ChildKind::File && size > FatFileLimit)
        verdict.FatOnly = CopyBlock::FileTooLarge;
    const bool onFat = level.OnFat && !verdict.Both && !verdict.FatOnly;
    const bool onExFat = level.OnExFat && !verdict.Both;
    if (verdict.Both || (verdict.FatOnly && level.OnFat))
        List(index, name, verdict.Both ? *verdict.Both : *verdict.FatOnly, level.OnFat && !onFat,
            level.OnExFat && !onExFat);
    if (!onFat && !onExFat)
        return;

    Child child;
    child.NameAt = static_cast<uint32_t>(level.Names.size());
    child.NameLength = static_cast<uint32_t>(name.size());
    level.Names.append(name);
    child.Hash = hash;
    child.Size = size;
    child.Kind = kind;
    child.OnFat = onFat;
    child.OnExFat = onExFat;
    child.FatEntries = static_cast<uint16_t>(
        1 + (cost.ShortNameFits ? 0 : CeilDiv(static_cast<int64_t>(cost.Characters), 13)));
    child.ExFatEntries =
        static_cast<uint16_t>(2 + CeilDiv(static_cast<int64_t>(cost.Utf16Units), 15));
    if (onFat)
        level.FatEntries += child.FatEntries;
    if (onExFat)
        level.ExFatEntries += child.ExFatEntries;
    if (kind == ChildKind::File)
        AddFileClusters(size, onFat, onExFat, 1);
    level.Children.push_back(child);
}

bool CopyGatherer::HashesRepeat(const Level &level)
{
    // An open-addressed set of the hashes, twice as large as the folder at least; a hash of
    // zero stands for an empty slot and is kept apart.
    size_t slots = 16;
    while (slots < 2 * level.Children.size())
        slots *= 2;
    m_seen.assign(slots, 0);
    bool zero = false;
    for (const Child &child : level.Children) {
        if (child.Hash == 0) {
            if (zero)
                return true;
            zero = true;
            continue;
        }
        for (size_t at = child.Hash & (slots - 1);; at = (at + 1) & (slots - 1)) {
            if (m_seen[at] == 0) {
                m_seen[at] = child.Hash;
                break;
            }
            if (m_seen[at] == child.Hash)
                return true;
        }
    }
    return false;
}

void CopyGatherer::SettleTwins(Level &level, size_t index)
{
    if (!HashesRepeat(level))
        return;
    m_order.resize(level.Children.size());
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = static_cast<uint32_t>(i);
    const auto nameOf = [&level](const Child &child) {
        return std::string_view(level.Names).substr(child.NameAt, child.NameLength);
    };
    // Names of one hash are folded only to tell a true twin from a collision.
    const auto sameFold = [&](const Child &a, const Child &b) {
        FoldName(nameOf(a), m_folded);
        FoldName(nameOf(b), m_twinFolded);
        return m_folded == m_twinFolded;
    };
    // By hash, then by walk order, so that the first name met of a group comes first.
    std::sort(m_order.begin(), m_order.end(), [&level](uint32_t a, uint32_t b) {
        const Child &x = level.Children[a];
        const Child &y = level.Children[b];
        return x.Hash != y.Hash ? x.Hash < y.Hash : a < b;
    });
    for (size_t start = 0; start < m_order.size();) {
        size_t end = start + 1;
        while (end < m_order.size()
            && level.Children[m_order[end]].Hash == level.Children[m_order[start]].Hash)
            ++end;
        for (size_t i = start + 1; i < end; ++i) {
            Child &twin = level.Children[m_order[i]];
            // The first earlier name of the same fold that each family keeps.
            bool fatKept = false;
            bool exFatKept = false;
            for (size_t j = start; j < i; ++j) {
                const Child &earlier = level.Children[m_order[j]];
                if (!sameFold(earlier, twin))
                    continue;
                fatKept = fatKept || earlier.OnFat;
                exFatKept = exFatKept || earlier.OnExFat;
            }
            const bool lostOnFat = twin.OnFat && fatKept;
            const bool lostOnExFat = twin.OnExFat && exFatKept;
            if (!lostOnFat && !lostOnExFat)
                continue;
            if (lostOnFat)
                level.FatEntries -= twin.FatEntries;
            if (lostOnExFat)
                level.ExFatEntries -= twin.ExFatEntries;
            if (twin.Kind == ChildKind::File)
                AddFileClusters(twin.Size, lostOnFat, lostOnExFat, -1);
            twin.OnFat = twin.OnFat && !lostOnFat;
            twin.OnExFat = twin.OnExFat && !lostOnExFat;
            List(index, nameOf(twin), CopyBlock::CaseTwin, lostOnFat, lostOnExFat);
        }
        start = end;
    }
}

void CopyGatherer::DirectoryLeft()
{
    if (m_depth == 0)
        return;
    const size_t index = m_depth - 1;
    Level &level = m_levels[index];
    if (level.Children.size() > 1)
        SettleTwins(level, index);
    for (int i = 0; i < CopyClusterSizeCount; ++i) {
        const int64_t cluster = int64_t(1) << (i + CopyClusterShiftFirst);
        const auto slot = static_cast<size_t>(i);
        // "." and ".." come first in every FAT folder but the root.
        if (level.OnFat)
            m_figures.Fat.FolderClusters[slot] +=
                std::max<int64_t>(1, CeilDiv(EntryBytes * (2 + level.FatEntries), cluster));
        if (level.OnExFat)
            m_figures.ExFat.FolderClusters[slot] +=
                std::max<int64_t>(1, CeilDiv(EntryBytes * level.ExFatEntries, cluster));
    }
    --m_depth;
    m_path.resize(m_depth > 0 ? m_levels[m_depth - 1].PathLength : 0);
}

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
    if (!ClusterSizeAllowed(target.Format, target.ClusterSize))
        return answer;
    const bool fat = IsFat(target.Format);
    const CopyFamilyFigures &family = fat ? figures.Fat : figures.ExFat;
    const auto slot = static_cast<size_t>(ShiftOf(target.ClusterSize));
    answer.FileClusters = family.FileClusters[slot];
    answer.FolderClusters = family.FolderClusters[slot];
    answer.Clusters = answer.FileClusters + answer.FolderClusters;
    answer.Bytes = answer.Clusters * target.ClusterSize;
    answer.FileBytes = family.FileBytes;
    answer.Free = target.Free;
    if (target.Free)
        answer.Fits = answer.Bytes <= *target.Free;
    answer.LinkedCopies = figures.LinkedCopies;
    answer.CannotCopy = figures.CannotCopy;
    answer.CannotCopy.KeepLostOn(fat);
    return answer;
}

} // namespace movra
