#include "core/copygatherer.h"

#include "core/copynames.h"

#include <algorithm>

// The names of a folder that differ only in case, as each family's writer treats them.

namespace movra {

void CopyGatherer::TwinFolder(size_t parentIndex, size_t childAt, bool &onFat, bool &onExFat,
    size_t &mergeInto, bool &onFatAlone)
{
    Level &parent = m_levels[parentIndex];
    Child &child = parent.Children[childAt];
    const auto nameOf = [&parent](const Child &c, bool fat) {
        return std::string_view(parent.Names).substr(c.NameAt, fat ? c.FatLength : c.NameLength);
    };
    for (size_t j = 0; j < childAt && (onFat || onExFat); ++j) {
        const Child &earlier = parent.Children[j];
        if (earlier.Kind != ChildKind::Folder)
            continue;
        // cp through exfat-fuse: "File exists", and nothing of the folder is copied.
        if (onExFat && earlier.OnExFat && earlier.Hash == child.Hash) {
            FoldName(nameOf(earlier, false), m_folded, CopyFamily::ExFat);
            FoldName(nameOf(child, false), m_twinFolded, CopyFamily::ExFat);
            if (m_folded == m_twinFolded) {
                m_figures.NeedsOneWalker = m_figures.NeedsOneWalker || earlier.HandedOff;
                onExFat = false;
                child.OnExFat = false;
                parent.ExFatEntries -= child.ExFatEntries;
                List(parentIndex, nameOf(child, false), CopyBlock::CaseTwin, false, true);
            }
        }
        // mcopy: the folder's entries go into the twin met first, which it enters.
        if (onFat && earlier.OnFat && earlier.FatHash == child.FatHash) {
            FoldName(nameOf(earlier, true), m_folded);
            FoldName(nameOf(child, true), m_twinFolded);
            if (m_folded == m_twinFolded) {
                m_figures.NeedsOneWalker = m_figures.NeedsOneWalker || earlier.HandedOff;
                onFat = false;
                child.OnFat = false;
                parent.FatEntries -= child.FatEntries;
                // A twin that another gatherer walks has no entries here to merge into: the
                // folder is then counted as one of its own, without its entry, and the figures
                // are taken again by one walker.
                mergeInto = earlier.Walked ? j : NoChild;
                onFatAlone = !earlier.Walked;
            }
        }
    }
}

bool CopyGatherer::HashesRepeat(const Level &level, bool fatKeys)
{
    // An open-addressed set of the hashes, twice as large as the folder at least; a hash of
    // zero stands for an empty slot and is kept apart.
    size_t slots = 16;
    while (slots < 2 * level.Children.size())
        slots *= 2;
    m_seen.assign(slots, 0);
    bool zero = false;
    for (const Child &child : level.Children) {
        const uint64_t hash = fatKeys ? child.FatHash : child.Hash;
        if (hash == 0) {
            if (zero)
                return true;
            zero = true;
            continue;
        }
        for (size_t at = hash & (slots - 1);; at = (at + 1) & (slots - 1)) {
            if (m_seen[at] == 0) {
                m_seen[at] = hash;
                break;
            }
            if (m_seen[at] == hash)
                return true;
        }
    }
    return false;
}

void CopyGatherer::SettleTwins(Level &level, size_t index, bool fat, bool exFat, bool list)
{
    // Where FAT compares names otherwise than exFAT, each family takes a pass of its own.
    const bool fatKeys = fat && !exFat;
    if (!HashesRepeat(level, fatKeys))
        return;
    m_order.resize(level.Children.size());
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = static_cast<uint32_t>(i);
    const auto nameOf = [&level, fatKeys](const Child &child) {
        return std::string_view(level.Names)
            .substr(child.NameAt, fatKeys ? child.FatLength : child.NameLength);
    };
    const auto hashOf = [fatKeys](
                            const Child &child) { return fatKeys ? child.FatHash : child.Hash; };
    // Names of one hash are folded only to tell a true twin from a collision.
    const auto sameFold = [&](const Child &a, const Child &b) {
        const CopyFamily family = fatKeys ? CopyFamily::Fat : CopyFamily::ExFat;
        FoldName(nameOf(a), m_folded, family);
        FoldName(nameOf(b), m_twinFolded, family);
        return m_folded == m_twinFolded;
    };
    // By hash, then by walk order, so that the first name met of a group comes first.
    std::sort(m_order.begin(), m_order.end(), [&](uint32_t a, uint32_t b) {
        const uint64_t x = hashOf(level.Children[a]);
        const uint64_t y = hashOf(level.Children[b]);
        return x != y ? x < y : a < b;
    });
    for (size_t start = 0; start < m_order.size();) {
        size_t end = start + 1;
        while (end < m_order.size()
            && hashOf(level.Children[m_order[end]]) == hashOf(level.Children[m_order[start]]))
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
                // Another gatherer's folder was named here when it was handed off, maybe before
                // names that come first in the folder, and its contents are counted there.
                if (earlier.HandedOff || twin.HandedOff)
                    m_figures.NeedsOneWalker = true;
                fatKept = fatKept || earlier.OnFat;
                exFatKept = exFatKept || earlier.OnExFat;
            }
            const bool lostOnFat = fat && twin.OnFat && fatKept;
            const bool lostOnExFat = exFat && twin.OnExFat && exFatKept;
            if (!lostOnFat && !lostOnExFat)
                continue;
            if (lostOnFat)
                level.FatEntries -= twin.FatEntries;
            if (lostOnExFat)
                level.ExFatEntries -= twin.ExFatEntries;
            if (twin.Kind == ChildKind::File)
                AddFileClusters(twin.Size, lostOnFat, lostOnExFat, -1);
            if (twin.Linked) {
                m_figures.Fat.LinkedCopies -= lostOnFat ? 1 : 0;
                m_figures.ExFat.LinkedCopies -= lostOnExFat ? 1 : 0;
            }
            twin.OnFat = twin.OnFat && !lostOnFat;
            twin.OnExFat = twin.OnExFat && !lostOnExFat;
            if (list)
                List(index, std::string_view(level.Names).substr(twin.NameAt, twin.NameLength),
                    CopyBlock::CaseTwin, lostOnFat, lostOnExFat);
            else
                m_lost[m_order[i]] |= (lostOnFat ? 1 : 0) | (lostOnExFat ? 2 : 0);
        }
        start = end;
    }
}

} // namespace movra
