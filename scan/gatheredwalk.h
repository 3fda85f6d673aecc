#pragma once

#include "core/breakdown.h"
#include "core/fatcopy.h"
#include "core/scantotals.h"
#include "core/walk.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace movra {

// The hooks of one walking thread, each given in turn to every gatherer of the thread: its
// breakdowns, its copy gatherer, then the program's own observer (progress, live figures,
// failures), any of which may be missing. An Own of a final class has its hooks called directly.
template<typename Own = WalkObserver>
class WalkFanOut final : public WalkObserver
{
public:
    WalkFanOut(std::vector<SlackBreakdown *> breakdowns, CopyGatherer *copy, Own *own)
        : m_breakdowns(std::move(breakdowns))
        , m_copy(copy)
        , m_own(own)
    { }

    void BeforeEntry() override
    {
        if (m_own)
            m_own->BeforeEntry();
    }
    void FileFound(std::string_view name, int64_t size, int64_t allocatedBytes) override
    {
        for (SlackBreakdown *breakdown : m_breakdowns)
            breakdown->FileFound(name, size);
        if (m_copy)
            m_copy->FileFound(name, size);
        if (m_own)
            m_own->FileFound(name, size, allocatedBytes);
    }
    void DirectoryOpened(std::string_view name) override
    {
        for (SlackBreakdown *breakdown : m_breakdowns)
            breakdown->DirectoryOpened(name);
        if (m_copy)
            m_copy->DirectoryOpened(name);
        if (m_own)
            m_own->DirectoryOpened(name);
    }
    void DirectoryLeft() override
    {
        for (SlackBreakdown *breakdown : m_breakdowns)
            breakdown->DirectoryLeft();
        if (m_copy)
            m_copy->DirectoryLeft();
        if (m_own)
            m_own->DirectoryLeft();
    }
    void DirectoryHandedOff(size_t level, std::string_view path) override
    {
        for (SlackBreakdown *breakdown : m_breakdowns)
            breakdown->DirectoryHandedOff(level, path);
        if (m_copy)
            m_copy->DirectoryHandedOff(level, path);
        if (m_own)
            m_own->DirectoryHandedOff(level, path);
    }
    void LinkedNameFound(std::string_view name, int64_t size) override
    {
        if (m_copy)
            m_copy->LinkedNameFound(name, size);
        if (m_own)
            m_own->LinkedNameFound(name, size);
    }
    void SpecialFound(std::string_view name, SpecialKind kind) override
    {
        if (m_copy)
            m_copy->SpecialFound(name, kind);
        if (m_own)
            m_own->SpecialFound(name, kind);
    }
    void DirectoryFailed(std::string_view path, DirFailure cause, int error) override
    {
        if (m_own)
            m_own->DirectoryFailed(path, cause, error);
    }
    ExtentMeter *Meter() override { return m_own ? m_own->Meter() : nullptr; }

private:
    const std::vector<SlackBreakdown *> m_breakdowns;
    CopyGatherer *const m_copy;
    Own *const m_own;
};

// What a walk gathers beside its totals.
struct GatherRequest
{
    // The tables of where the slack is, each at its ClusterSize and MoreClusterSizes (see
    // GroupedTables): every one is one breakdown per thread, whose subtrees meet in a ledger of
    // their own.
    std::vector<BreakdownSettings> Tables;
    // The figures of a copy of the tree whose top folder is Root.
    bool Copy = false;
    std::string Root;
    // The walk's cancel flag, for the walk that takes the copy's figures again (see
    // RegatherCopy); none: they are not taken again.
    const std::atomic<bool> *Cancel = nullptr;
};

struct GatheredWalk
{
    WalkReport Report;
    // Every table at each of its sizes, in the order of the request.
    std::vector<BreakdownResult> Tables;
    std::optional<CopyFigures> Copy;
};

// The gatherers of each thread of a walk, and the combine of their parts once it has ended.
class WalkGatherers
{
public:
    WalkGatherers(const GatherRequest &request, size_t threads);
    WalkGatherers(const WalkGatherers &) = delete;
    WalkGatherers &operator=(const WalkGatherers &) = delete;

    std::vector<SlackBreakdown *> Breakdowns(size_t thread) const;
    CopyGatherer *Copy(size_t thread) const;
    // Takes the parts' tables and figures.
    GatheredWalk Combine(const WalkReport &report);

private:
    std::vector<std::unique_ptr<SubtreeLedger>> m_ledgers;
    // Per table, the rankings its breakdowns fill together.
    std::vector<std::unique_ptr<SharedRankings>> m_rankings;
    // Per table, one breakdown per thread.
    std::vector<std::vector<std::unique_ptr<SlackBreakdown>>> m_breakdowns;
    std::vector<std::unique_ptr<CopyGatherer>> m_copies;
};

// Where the copy's figures of a walk by several threads depend on how the tree was shared out
// (CopyFigures::NeedsOneWalker), walks Root again on one thread for them alone, unless the walk
// was cancelled. The rest of what the walk gathered stays as it is.
void RegatherCopy(const GatherRequest &request, GatheredWalk &gathered);

// Runs the walk on one fan-out per thread, threads of them, and combines what the threads
// gathered. own is empty or has one observer per thread, given to that thread's fan-out. walk
// gets the fan-outs and walks with them (WalkTree with the first, or WalkTreeParallel).
template<typename Own = WalkObserver>
GatheredWalk GatherWalk(const GatherRequest &request, size_t threads, std::span<Own *const> own,
    const std::function<WalkReport(std::span<WalkObserver *const>)> &walk)
{
    WalkGatherers gatherers(request, threads);
    std::vector<std::unique_ptr<WalkFanOut<Own>>> fanOuts;
    std::vector<WalkObserver *> hooks;
    for (size_t i = 0; i < threads; ++i) {
        fanOuts.push_back(std::make_unique<WalkFanOut<Own>>(
            gatherers.Breakdowns(i), gatherers.Copy(i), i < own.size() ? own[i] : nullptr));
        hooks.push_back(fanOuts.back().get());
    }
    GatheredWalk gathered = gatherers.Combine(walk(hooks));
    RegatherCopy(request, gathered);
    return gathered;
}

} // namespace movra
