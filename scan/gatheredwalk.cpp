/*
 * Gives each walking thread its own breakdowns and copy gatherer, then merges them into one
 * GatheredWalk. Combine belongs after the walk has ended, as it takes the parts' contents.
 * RegatherCopy may then replace the copy's figures alone.
 */
#include "scan/gatheredwalk.h"

namespace movra {

WalkGatherers::WalkGatherers(const GatherRequest &request, size_t threads)
    : m_breakdowns(request.Tables.size())
{
    for (size_t k = 0; k < request.Tables.size(); ++k) {
        const BreakdownSettings &table = request.Tables[k];
        // One ledger and one rankings object per table, shared by all its threads. The breakdowns
        // hold plain pointers to them, which stay valid while the vectors grow because each object
        // is allocated on its own.
        m_ledgers.push_back(std::make_unique<SubtreeLedger>());
        m_rankings.push_back(std::make_unique<SharedRankings>(SlackBreakdown::SizeCount(table),
            table.FolderLimit, table.Subtrees ? table.FolderLimit : 0));
        for (size_t i = 0; i < threads; ++i)
            m_breakdowns[k].push_back(
                std::make_unique<SlackBreakdown>(table, m_ledgers[k].get(), m_rankings[k].get()));
    }
    if (request.Copy) {
        for (size_t i = 0; i < threads; ++i)
            m_copies.push_back(std::make_unique<CopyGatherer>(request.Root));
    }
}

std::vector<SlackBreakdown *> WalkGatherers::Breakdowns(size_t thread) const
{
    std::vector<SlackBreakdown *> mine;
    for (const auto &table : m_breakdowns)
        mine.push_back(table[thread].get());
    return mine;
}

CopyGatherer *WalkGatherers::Copy(size_t thread) const
{
    // Null for every thread when no copy was asked for, as m_copies is then empty.
    return thread < m_copies.size() ? m_copies[thread].get() : nullptr;
}

GatheredWalk WalkGatherers::Combine(const WalkReport &report)
{
    GatheredWalk gathered;
    gathered.Report = report;
    for (size_t k = 0; k < m_breakdowns.size(); ++k) {
        std::vector<SlackBreakdown *> parts;
        for (const auto &part : m_breakdowns[k])
            parts.push_back(part.get());
        for (BreakdownResult &table : SlackBreakdown::CombineEach(parts, m_ledgers[k].get()))
            gathered.Tables.push_back(std::move(table));
    }
    if (!m_copies.empty()) {
        std::vector<CopyGatherer *> parts;
        for (const auto &part : m_copies)
            parts.push_back(part.get());
        gathered.Copy = CopyGatherer::Combine(parts);
    }
    return gathered;
}

void RegatherCopy(const GatherRequest &request, GatheredWalk &gathered)
{
    if (!gathered.Copy || !gathered.Copy->NeedsOneWalker || !request.Cancel
        || request.Cancel->load(std::memory_order_relaxed) || gathered.Report.Cancelled)
        return;
    CopyGatherer copy(request.Root);
    // No breakdowns and no observer, so the second walk feeds the copy gatherer alone.
    WalkFanOut<> hooks({}, &copy, nullptr);
    ScanTotals totals;
    const WalkReport report = WalkTree(request.Root, totals, hooks, *request.Cancel);
    // Returning here keeps the first walk's figures rather than replacing them with those of half
    // a tree.
    if (report.Cancelled)
        return;
    gathered.Copy = copy.TakeFigures();
    gathered.Copy->Finish();
}

} // namespace movra
