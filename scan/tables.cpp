/*
 * Turns the report's options into breakdown settings before a scan and cuts the gathered tables
 * down to what is shown afterwards. Options first pass through the CSV adjustment, then become the
 * settings on display; a save or comparison adds deeper tables at several cluster sizes, which are
 * grouped so that one pass gathers many. Picking later finds a table by cluster size alone and
 * trims it, so gathered tables must be at least as deep as the display's limits. The functions
 * share no state.
 */
#include "scan/tables.h"

#include <algorithm>
#include <set>

namespace movra {

TableOptions TablesForOutput(TableOptions options, std::string_view csv)
{
    // A Top of 0 means no folder table was asked for, so the folders CSV must raise it; a given
    // Top is kept.
    if (csv == "folders" && options.Top == 0)
        options.Top = DefaultTop;
    options.ByType = options.ByType || csv == "types";
    options.BySize = options.BySize || csv == "sizes";
    return options;
}

std::optional<BreakdownSettings> BreakdownSettingsFor(
    const TableOptions &options, std::optional<int64_t> ownClusterSize)
{
    if (options.Top == 0 && !options.Subtrees && !options.ByType && !options.BySize)
        return std::nullopt;
    BreakdownSettings settings;
    if (options.At)
        settings.ClusterSize = *options.At;
    else if (ownClusterSize && *ownClusterSize > 0)
        settings.ClusterSize = *ownClusterSize;
    // The default depth also serves types or subtrees asked for without a Top.
    const size_t top = static_cast<size_t>(options.Top > 0 ? options.Top : DefaultTop);
    if (options.Top > 0 || options.Subtrees)
        settings.FolderLimit = top;
    settings.Subtrees = options.Subtrees;
    settings.TypeLimit = options.ByType ? top : 0;
    settings.BySize = options.BySize;
    return settings;
}

std::vector<BreakdownSettings> SavedTableSettings(const std::vector<int64_t> &sizes, size_t depth)
{
    std::vector<BreakdownSettings> tables;
    for (const int64_t size : sizes)
        tables.push_back({size, depth, true, depth, true, {}});
    return tables;
}

std::vector<BreakdownSettings> TablesToGather(const TableOptions &options, bool save,
    const std::vector<int32_t> &clusterSizes, const std::optional<BreakdownSettings> &display,
    std::optional<int64_t> compareAt, const std::optional<VolumeGeometry> &geometry)
{
    // The set drops duplicates and sorts ascending, so a volume size equal to a standard row
    // yields one table.
    std::set<int64_t> sizes;
    if (save) {
        if (clusterSizes.empty())
            sizes.insert(RowClusterSizes.begin(), RowClusterSizes.end());
        else
            sizes.insert(clusterSizes.begin(), clusterSizes.end());
        // The volume's own size always has a row, and so a table.
        if (geometry && geometry->ClusterSize > 0 && geometry->ClusterSize <= int64_t(1) << 30)
            sizes.insert(geometry->ClusterSize);
    }
    if (compareAt)
        sizes.insert(*compareAt);
    // Tested before the display's size goes in: a display alone needs no extra tables.
    if (sizes.empty())
        return {};
    if (display)
        sizes.insert(display->ClusterSize);
    const size_t top = static_cast<size_t>(options.Top);
    // With a Top of 50, a save keeps 50 entries, while a comparison alone gathers 1000.
    const size_t depth = !save ? std::max(top, SavedTableDepth) : top > 0 ? top : SavedTableDepth;
    return SavedTableSettings(std::vector<int64_t>(sizes.begin(), sizes.end()), depth);
}

std::vector<BreakdownSettings> GroupedTables(const std::vector<BreakdownSettings> &tables)
{
    std::vector<BreakdownSettings> groups;
    for (size_t k = 0; k < tables.size(); k += MaxBreakdownSizes) {
        BreakdownSettings group = tables[k];
        // Only the sizes of later tables are carried over; their limits are taken to equal the
        // first's.
        for (size_t more = k + 1; more < tables.size() && more < k + MaxBreakdownSizes; ++more)
            group.MoreClusterSizes.push_back(tables[more].ClusterSize);
        groups.push_back(std::move(group));
    }
    return groups;
}

BreakdownSettings EveryRowTables(size_t depth)
{
    static_assert(size_t(RowCount) <= MaxBreakdownSizes, "one breakdown gathers every row");
    return GroupedTables(
        SavedTableSettings(
            std::vector<int64_t>(RowClusterSizes.begin(), RowClusterSizes.end()), depth))
        .front();
}

std::optional<BreakdownResult> PickBreakdown(
    const std::vector<BreakdownResult> &tables, const BreakdownSettings &settings)
{
    const auto found =
        std::find_if(tables.begin(), tables.end(), [&](const BreakdownResult &table) {
            return table.Settings.ClusterSize == settings.ClusterSize;
        });
    if (found == tables.end())
        return std::nullopt;
    BreakdownResult picked = *found;
    picked.Settings = settings;
    if (picked.Folders.size() > settings.FolderLimit)
        picked.Folders.resize(settings.FolderLimit);
    if (picked.SubtreeFolders.size() > settings.FolderLimit)
        picked.SubtreeFolders.resize(settings.FolderLimit);
    // The types beyond the limit join the rest.
    while (picked.Types.size() > settings.TypeLimit) {
        // Five types under a limit of 3 leave the last two added here, so the totals still hold.
        picked.OtherTypes.Add(picked.Types.back().Tally);
        ++picked.OtherTypeCount;
        picked.Types.pop_back();
    }
    return picked;
}

} // namespace movra
