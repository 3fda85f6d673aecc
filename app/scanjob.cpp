#include "app/scanjob.h"

#include "app/background.h"
#include "core/parallelwalk.h"
#include "scan/gatheredwalk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

// Publish and Read move the totals with memcpy, which is defined only for such types.
static_assert(std::is_trivially_copyable_v<movra::ScanTotals>, "published word by word");

// The window's own hooks of one walking thread, beside its breakdown: its own totals, published
// to its slot at every multiple of the refresh period and at every directory it opens or leaves,
// and its count of folders that could not be read.
class ScanJob::Publisher final : public movra::WalkObserver
{
public:
    Publisher(ScanJob &job, Slot &slot, int64_t period)
        : m_job(job)
        , m_slot(slot)
        , m_period(std::max<int64_t>(period, 1))
    { }

    void FileFound(std::string_view, int64_t size, int64_t allocatedBytes) override
    {
        m_totals.AddFile(size, allocatedBytes);
        if (m_totals.FileCount % m_period == 0)
            Publish(true);
    }

    // A directory's reads are where a walk can stop for good (a dead server); what was counted
    // before is in the copy by then.
    void DirectoryOpened(std::string_view) override { PublishIfChanged(false); }

    void DirectoryLeft() override { PublishIfChanged(false); }

    void DirectoryFailed(std::string_view, movra::DirFailure, int) override
    {
        // A separate load and store suffice because only this slot's thread writes the counter. It
        // lies outside the sequence, so a reader may see it slightly ahead of the totals.
        m_slot.Unreadable.store(
            m_slot.Unreadable.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    void PublishIfChanged(bool periodic)
    {
        // Two counts are kept because a directory copy does not satisfy lockstep. With a period of
        // 100 and 250 files, a directory copy at 250 leaves m_periodicCount at 200, so the closing
        // call with true still publishes 250 as a periodic copy.
        if (m_totals.FileCount != (periodic ? m_periodicCount : m_publishedCount))
            Publish(periodic);
    }

    movra::ExtentMeter *Meter() override { return m_meter; }
    void SetMeter(movra::ExtentMeter *meter) { m_meter = meter; }

private:
    // A periodic copy is one the window follows in lockstep.
    void Publish(bool periodic)
    {
        m_publishedCount = m_totals.FileCount;
        if (periodic)
            m_periodicCount = m_totals.FileCount;
        m_job.Publish(m_slot, m_totals, periodic);
    }

    ScanJob &m_job;
    Slot &m_slot;
    const int64_t m_period;
    movra::ScanTotals m_totals;
    int64_t m_publishedCount = 0;
    int64_t m_periodicCount = 0;
    movra::ExtentMeter *m_meter = nullptr;
};

std::shared_ptr<ScanJob> ScanJob::Start(QObject *receiver, Request request, Handlers handlers)
{
    // The job must be owned by a shared pointer before Run starts, as Run's deliveries call
    // shared_from_this. The thread's own copy keeps the job alive until Run returns, even if the
    // caller drops it.
    std::shared_ptr<ScanJob> job(new ScanJob(receiver, std::move(request), std::move(handlers)));
    if (!RunDetached([job] { job->Run(); }))
        return nullptr;
    return job;
}

ScanJob::ScanJob(QObject *receiver, Request request, Handlers handlers)
    : m_request(std::move(request))
    , m_handlers(std::move(handlers))
    , m_courier(Courier::Create(receiver))
    , m_receiverThread(std::this_thread::get_id())
    , m_slots(std::make_unique<Slot[]>(static_cast<size_t>(std::max(m_request.Jobs, 1))))
{
    // The same lower bound as for the slots above, so loops up to Jobs stay within the array.
    m_request.Jobs = std::max(m_request.Jobs, 1);
    if (!m_request.Walker)
        m_request.Walker = &ScanJob::EngineWalk;
}

ScanJob::~ScanJob() = default;

movra::WalkReport ScanJob::EngineWalk(const std::string &root, movra::ScanTotals &totals,
    std::span<movra::WalkObserver *const> observers, const std::atomic<bool> &cancel)
{
    if (observers.size() == 1)
        return movra::WalkTree(root, totals, *observers.front(), cancel);
    return movra::WalkTreeParallel(root, totals, observers, cancel);
}

void ScanJob::Run()
{
    // Nothing thrown may leave the thread, which would end the program: the window ends the
    // scan with the reason instead.
    try {
        RunWalk();
    } catch (const std::bad_alloc &) {
        // Kept in English as the key of its translation, which the window looks up: translating
        // here would allocate.
        Fail(QT_TRANSLATE_NOOP("ScanJob", "there was not enough memory"));
    } catch (const std::exception &error) {
        Fail(error.what());
    } catch (...) {
        Fail(QT_TRANSLATE_NOOP("ScanJob", "the walk failed"));
    }
}

void ScanJob::RunWalk()
{
    std::vector<std::unique_ptr<Publisher>> publishers;
    std::vector<Publisher *> own;
    for (int i = 0; i < m_request.Jobs; ++i) {
        publishers.push_back(
            std::make_unique<Publisher>(*this, m_slots[i], m_request.RefreshPeriod));
        own.push_back(publishers.back().get());
    }
    movra::GatherRequest gather;
    if (m_request.Breakdown)
        gather.Tables.push_back(*m_request.Breakdown);
    std::unique_ptr<movra::ExtentMeter> meter;
    if (m_request.Unit && m_request.Unit->Bytes > 0) {
        meter = std::make_unique<movra::ExtentMeter>(*m_request.Unit);
        for (const auto &publisher : publishers)
            publisher->SetMeter(meter.get());
    }
    movra::ScanTotals totals;
    movra::GatheredWalk gathered = movra::GatherWalk<Publisher>(
        gather, own.size(), own, [&](std::span<movra::WalkObserver *const> hooks) {
            return m_request.Walker(m_request.Root, totals, hooks, m_cancel);
        });
    const movra::WalkReport report = gathered.Report;
    // The copies end with the whole walk, for a window that reads them once more.
    for (const auto &publisher : publishers)
        publisher->PublishIfChanged(true);
    if (m_request.Breakdown && m_request.BreakdownCourier) {
        auto results = std::make_shared<Gathered>();
        results->Breakdown = std::move(gathered.Tables);
        m_request.BreakdownCourier->Deliver([self = shared_from_this(), results, report] {
            if (self->m_handlers.BreakdownReady)
                self->m_handlers.BreakdownReady(results, report);
        });
    }
    m_courier->Deliver(
        [self = shared_from_this(), totals, report] { self->m_handlers.Finished(totals, report); });
}

void ScanJob::Fail(const char *why)
{
    // Longer texts are cut to 127 characters and the terminator. The text is stored before the
    // delivery is tried, as both ways of reporting read it from here.
    std::snprintf(m_failure.data(), m_failure.size(), "%s", why);
    try {
        m_courier->Deliver([self = shared_from_this()] {
            self->m_handlers.Failed(std::string(self->m_failure.data()));
        });
    } catch (...) {
        // Set after the text is complete, so whoever sees the flag can read the whole message.
        m_failureUndelivered.store(true);
    }
}

std::string ScanJob::UndeliveredFailure() const
{
    return m_failureUndelivered.load() ? std::string(m_failure.data()) : std::string();
}

void ScanJob::Publish(Slot &slot, const movra::ScanTotals &totals, bool periodic)
{
    // Only this slot's thread writes it; a reader that meets an odd or changed sequence reads
    // again.
    std::array<uint64_t, TotalsWords> words {};
    // The words start as zeros, so any bytes past the end of the totals in the last word are
    // defined.
    std::memcpy(words.data(), &totals, sizeof totals);
    const uint32_t sequence = slot.Sequence.load(std::memory_order_relaxed);
    slot.Sequence.store(sequence + 1, std::memory_order_relaxed);
    // Keeps the new words from being seen without the odd sequence. The release store below then
    // publishes them with the even one: 4 becomes 5 during the copy and 6 after it.
    std::atomic_thread_fence(std::memory_order_release);
    for (size_t i = 0; i < TotalsWords; ++i)
        slot.Totals[i].store(words[i], std::memory_order_relaxed);
    slot.Sequence.store(sequence + 2, std::memory_order_release);

    if (!m_request.Lockstep || !periodic)
        return;
    // Numbers start at 1, above the initial m_drawn of 0, so the first copy also waits. The slot
    // is already written, so a reader that sees this number finds the copy.
    const uint64_t generation = m_published.fetch_add(1) + 1;
    m_courier->Deliver([self = shared_from_this()] { self->m_handlers.Published(); });
    WaitUntilDrawn(generation);
}

void ScanJob::WaitUntilDrawn(uint64_t generation)
{
    for (;;) {
        const uint64_t drawn = m_drawn.load();
        if (drawn >= generation || m_cancel.load())
            return;
        // Returns at once if m_drawn has changed since the load, so a notification in between is
        // not lost. The loop then checks again, as the new value may still be too low.
        m_drawn.wait(drawn);
    }
}

ScanJob::Snapshot ScanJob::Read() const
{
    Snapshot snapshot;
    // Read before the slots: a copy published meanwhile may be included but is not numbered, so
    // Drawn cannot acknowledge one that was missed.
    snapshot.Generation = m_published.load();
    for (int i = 0; i < m_request.Jobs; ++i) {
        const Slot &slot = m_slots[i];
        std::array<uint64_t, TotalsWords> words {};
        uint32_t before = 0;
        for (;;) {
            before = slot.Sequence.load(std::memory_order_acquire);
            if (before & 1) {
                std::this_thread::yield();
                continue;
            }
            for (size_t word = 0; word < TotalsWords; ++word)
                words[word] = slot.Totals[word].load(std::memory_order_relaxed);
            // Keeps the second look at the sequence after the word reads; without it a changed
            // copy could pass as whole.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (slot.Sequence.load(std::memory_order_relaxed) == before)
                break;
        }
        movra::ScanTotals copy;
        // A slot nobody has written yet holds zeros, not the cluster sizes of empty totals.
        if (before != 0)
            std::memcpy(static_cast<void *>(&copy), words.data(), sizeof copy);
        snapshot.Totals.Merge(copy);
        snapshot.UnreadableDirs += slot.Unreadable.load(std::memory_order_relaxed);
    }
    return snapshot;
}

void ScanJob::Drawn(uint64_t generation)
{
    m_drawn.store(generation);
    // Several walkers may be waiting, each for its own generation.
    m_drawn.notify_all();
}

void ScanJob::Abandon()
{
    m_courier->Withdraw();
    // Set before m_drawn changes, so a walker that wakes finds the cancellation. The maximum value
    // satisfies any generation, which also lets later periodic copies through without a wait.
    m_cancel.store(true);
    m_drawn.store(std::numeric_limits<uint64_t>::max());
    m_drawn.notify_all();
}
