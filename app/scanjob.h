#pragma once

#include "core/breakdown.h"
#include "core/scantotals.h"
#include "core/walk.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

class Courier;
class QObject;

// The walk of one scan on threads beside the window, by default the engine's parallel walk.
// Each walking thread keeps totals of its own and publishes a copy without a lock (a sequence
// counter per thread): at every multiple of the refresh period of its own count, and whenever it
// opens or leaves a directory with files counted since its last copy, so that a thread stuck in
// the kernel on a folder has published every file it counted before. The window reads the sum of
// those copies at its own pace. Every copy is one moment of its thread, so the sum holds the
// file count, the bytes and every row of the same set of files.
//
// The window may abandon a job at any time, also while a thread of it is stuck in a system
// call: the job then stops at its threads' next entry, or never, and whatever it finds later
// is thrown away.
class ScanJob : public std::enable_shared_from_this<ScanJob>
{
public:
    // The walk itself: WalkTree on one observer, WalkTreeParallel on several. May throw.
    using Walk = std::function<movra::WalkReport(const std::string &root, movra::ScanTotals &totals,
        std::span<movra::WalkObserver *const> observers, const std::atomic<bool> &cancel)>;

    // What the walk gathered besides the totals.
    struct Gathered
    {
        // One result per cluster size of the breakdown, in the settings' order.
        std::vector<movra::BreakdownResult> Breakdown;
    };

    struct Request
    {
        // The directory to walk.
        std::string Root;
        // Walking threads; 1 walks in directory order on one thread.
        int Jobs = 1;
        // Files between two refreshes.
        int64_t RefreshPeriod = 1;
        // The engine's walk unless set.
        Walk Walker;
        // Each copy published at a multiple of the period waits until the window has drawn it,
        // so that a window following every refresh sees each one (for tests).
        bool Lockstep = false;
        // The breakdown the walk gathers besides the totals, at each of its cluster sizes.
        std::optional<movra::BreakdownSettings> Breakdown;
        // Where given, what the files take on the disk is counted in this unit, read from their
        // extents where they can differ from it (the report's Disk).
        std::optional<movra::AllocationUnit> Unit;
        // Carries the breakdowns to the receiver. Its owner withdraws it, not the job, so that a
        // cancelled scan still delivers what it gathered.
        std::shared_ptr<Courier> BreakdownCourier;
    };

    // Run on the receiver's thread unless the job has been abandoned.
    struct Handlers
    {
        // In lockstep only: a new copy waits to be drawn.
        std::function<void()> Published;
        std::function<void(const movra::ScanTotals &, const movra::WalkReport &)> Finished;
        // The walk threw (out of memory, say); the text says why, in a few words.
        std::function<void(const std::string &)> Failed;
        // The breakdown asked for, one result per cluster size in the settings' order, once the
        // walk has ended, through the request's courier; before Finished, and also after
        // Abandon. The receiver may take what it holds.
        std::function<void(std::shared_ptr<Gathered>, const movra::WalkReport &)> BreakdownReady;
    };

    struct Snapshot
    {
        movra::ScanTotals Totals;
        int64_t UnreadableDirs = 0;
        // How many copies had been published when this one was read (lockstep only).
        uint64_t Generation = 0;
    };

    // Empty when no thread could be started for the walk.
    static std::shared_ptr<ScanJob> Start(QObject *receiver, Request request, Handlers handlers);
    ~ScanJob();

    // The engine's walk, as Request::Walker takes it.
    static movra::WalkReport EngineWalk(const std::string &root, movra::ScanTotals &totals,
        std::span<movra::WalkObserver *const> observers, const std::atomic<bool> &cancel);

    // The sum of the threads' latest copies; zero until the walk has begun.
    Snapshot Read() const;
    // In lockstep: the window has drawn the copies up to this generation.
    void Drawn(uint64_t generation);
    // Stops the job and drops everything it would still deliver but the breakdowns, which come
    // once the threads have stopped, if they stop, unless their courier is withdrawn. On the
    // receiver's thread.
    void Abandon();
    // Why the walk failed where the failure could not be delivered (memory ran out on the way),
    // else empty. The window looks at it when it reads the copies.
    std::string UndeliveredFailure() const;

private:
    class Publisher;
    // A copy of a thread's totals, word by word, so that reading it beside the writer is no
    // data race; the sequence tells a reader whether the words it read belong together.
    static constexpr size_t TotalsWords = (sizeof(movra::ScanTotals) + 7) / 8;
    struct alignas(64) Slot
    {
        std::atomic<uint32_t> Sequence {0};
        std::array<std::atomic<uint64_t>, TotalsWords> Totals {};
        std::atomic<int64_t> Unreadable {0};
    };

    ScanJob(QObject *receiver, Request request, Handlers handlers);
    void Run();
    void RunWalk();
    void Fail(const char *why);
    void Publish(Slot &slot, const movra::ScanTotals &totals, bool periodic);
    void WaitUntilDrawn(uint64_t generation);

    Request m_request;
    Handlers m_handlers;
    std::shared_ptr<Courier> m_courier;
    std::thread::id m_receiverThread;
    std::atomic<bool> m_cancel {false};
    std::unique_ptr<Slot[]> m_slots;
    std::atomic<uint64_t> m_published {0};
    std::atomic<uint64_t> m_drawn {0};
    // A failure kept without allocating, for when even its delivery ran out of memory.
    std::array<char, 128> m_failure {};
    std::atomic<bool> m_failureUndelivered {false};
};
