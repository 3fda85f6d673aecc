#include "scan/gatheredwalk.h"

#include <memory>

namespace movra {

GatheredWalk GatherWalk(const GatherRequest &request, size_t threads,
    std::span<WalkObserver *const> own,
    const std::function<WalkReport(std::span<WalkObserver *const>)> &walk)
{
    const size_t tables = request.Tables.size();
    std::vector<std::unique_ptr<SubtreeLedger>> ledgers;
    for (size_t k = 0; k < tables; ++k)
        ledgers.push_back(std::make_unique<SubtreeLedger>());
    std::vector<std::unique_ptr<SlackBreakdown>> breakdowns;
    std::vector<std::vector<SlackBreakdown *>> breakdownParts(tables);
    std::vector<std::unique_ptr<CopyGatherer>> copies;
    std::vector<CopyGatherer *> copyParts;
    std::vector<std::unique_ptr<WalkFanOut>> fanOuts;
    std::vector<WalkObserver *> hooks;
    for (size_t i = 0; i < threads; ++i) {
        if (request.Copy) {
            copies.push_back(std::make_unique<CopyGatherer>(request.Root));
            copyParts.push_back(copies.back().get());
        }
        std::vector<SlackBreakdown *> mine;
        for (size_t k = 0; k < tables; ++k) {
            breakdowns.push_back(
                std::make_unique<SlackBreakdown>(request.Tables[k], ledgers[k].get()));
            breakdownParts[k].push_back(breakdowns.back().get());
            mine.push_back(breakdowns.back().get());
        }
        fanOuts.push_back(std::make_unique<WalkFanOut>(std::move(mine),
            request.Copy ? copyParts.back() : nullptr, i < own.size() ? own[i] : nullptr));
        hooks.push_back(fanOuts.back().get());
    }

    GatheredWalk gathered;
    gathered.Report = walk(hooks);
    for (size_t k = 0; k < tables; ++k) {
        for (BreakdownResult &table :
            SlackBreakdown::CombineEach(breakdownParts[k], ledgers[k].get()))
            gathered.Tables.push_back(std::move(table));
    }
    if (request.Copy)
        gathered.Copy = CopyGatherer::Combine(copyParts);
    return gathered;
}

} // namespace movra
