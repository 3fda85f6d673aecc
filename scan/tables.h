#pragma once

#include "core/breakdown.h"
#include "core/volume.h"
#include "scan/scanoptions.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Which tables of where the slack is a scan gathers, and which of them a report shows: asked by
// the scanner for its options and by the window for its details and saved scans.

namespace movra {

// How many folders and types the tables list when --top does not say.
inline constexpr int DefaultTop = 20;
// How many folders and types each table of a saved scan keeps when --top does not say.
inline constexpr size_t SavedTableDepth = 1000;

// The options as the output asks them: a CSV table ("folders", "types", "sizes") is gathered as
// the option of that table would have it.
TableOptions TablesForOutput(TableOptions options, std::string_view csv);

// The breakdown the options ask for, or none. Its cluster size is --at's, else the volume's
// own, else 4096 when the volume could not be queried.
std::optional<BreakdownSettings> BreakdownSettingsFor(
    const TableOptions &options, std::optional<int64_t> ownClusterSize);

// The tables a saved scan keeps: every table at each of the sizes, depth entries deep.
std::vector<BreakdownSettings> SavedTableSettings(const std::vector<int64_t> &sizes, size_t depth);

// The tables a scan gathers beyond those the report shows (display): with save, at every row's
// cluster size (clusterSizes, or the seven standard ones when empty) and the volume's own; at
// compareAt for a comparison. None when neither is asked.
std::vector<BreakdownSettings> TablesToGather(const TableOptions &options, bool save,
    const std::vector<int32_t> &clusterSizes, const std::optional<BreakdownSettings> &display,
    std::optional<int64_t> compareAt, const std::optional<VolumeGeometry> &geometry);

// The tables as the walk gathers them: one breakdown takes up to MaxBreakdownSizes tables of
// the same limits in one pass, so each group of that many becomes one settings, its first
// table's size as ClusterSize and the others' as MoreClusterSizes.
std::vector<BreakdownSettings> GroupedTables(const std::vector<BreakdownSettings> &tables);

// The one breakdown that gathers a saved scan's tables at every standard row's size, depth
// entries deep: what the window gathers for its details windows and saves.
BreakdownSettings EveryRowTables(size_t depth);

// The table of settings' cluster size among tables, cut down to the settings' limits, or none
// when no table has that size.
std::optional<BreakdownResult> PickBreakdown(
    const std::vector<BreakdownResult> &tables, const BreakdownSettings &settings);

} // namespace movra
