#pragma once

#include "core/breakdown.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace movra {

// The tables of where the slack is for the files of a list, which come by path in any order
// rather than nested in a walk: at one or more cluster sizes at once, with the same figures as
// a walk of the same tree gives. It keeps one entry per folder that holds files and one per
// type, never one per file. Fed from one thread; the tables of several threads are merged.
class ListBreakdown
{
public:
    // One table for each settings; all share the limits and flags of the first, and differ in
    // their cluster size.
    explicit ListBreakdown(std::vector<BreakdownSettings> settings);

    void FileListed(std::string_view path, int64_t size);
    // Takes the other's folders and types, which it leaves empty.
    void Merge(ListBreakdown &&other);
    // One result for each settings, in their order. The subtrees reach up to the deepest folder
    // that holds all the list's paths (the walk's root), not above it.
    std::vector<BreakdownResult> Results() const;

private:
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept
        {
            return std::hash<std::string_view> {}(text);
        }
    };
    using Table = std::unordered_map<std::string, std::vector<SlackTally>, Hash, std::equal_to<>>;

    static void MergeTable(Table &into, Table &&from);

    std::vector<BreakdownSettings> m_settings;
    bool m_folders = false;
    Table m_ownFolders;
    Table m_types;
    std::vector<std::array<SlackTally, SizeBandCount>> m_bands;
    std::vector<int64_t> m_slack;
    // The folder of the last file, whose tallies are at hand for the next file of the same
    // folder: lists come folder by folder.
    std::string m_lastFolder;
    std::vector<SlackTally> *m_lastTallies = nullptr;
    std::string m_folded;
};

// The folder of a path as the walk names it: what comes before the last '/', "/" for a file
// at the top, "." for a bare name.
std::string_view FolderOf(std::string_view path);

} // namespace movra
