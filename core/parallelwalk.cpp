#include "core/parallelwalk.h"

#include "core/treewalker.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

namespace movra {

namespace {

// A directory open as Fd, or the subdirectories of one by name.
struct Task
{
    int Fd = -1;
    std::string Path;
    DirectoryNames Names;
};

constexpr size_t WalkerStack = 1 << 20;

// Written on every file by its walker alone: each on cache lines of its own, so that neighbours
// in the vector do not take the lines from each other.
struct alignas(64) WorkerResult
{
    ScanTotals Totals;
    WalkReport Report;
};

// The walkers of one parallel walk and the directories handed between them. A walker gives a
// subdirectory away only while more walkers wait, or may still be started, than tasks are
// queued, so the queue stays as short as the number of walkers and holds few descriptors.
// Walkers start when there is a task for them, up to the current limit: the busy number at
// first, all of the observers' once a walker reports that it waits on the disk.
class WalkerPool final : public TreeWalker::Spill
{
public:
    WalkerPool(std::span<WalkObserver *const> observers, const std::atomic<bool> &cancel,
        int busyWalkers, int maxWalkers, int budget, const VolumeIdentity &volume)
        : m_observers(observers)
        , m_cancel(cancel)
        , m_max(maxWalkers)
        , m_budget(budget)
        , m_volume(volume)
        , m_links(1024)
        , m_results(static_cast<size_t>(maxWalkers))
        , m_threads(static_cast<size_t>(maxWalkers))
        , m_limit(std::clamp(busyWalkers, 1, maxWalkers))
    { }

    ~WalkerPool() override
    {
        for (const Task &task : m_tasks) {
            if (task.Fd >= 0)
                ::close(task.Fd);
        }
    }

    int Wanting() const override
    {
        return m_idle.load(std::memory_order_relaxed) + Startable()
            - m_queued.load(std::memory_order_relaxed);
    }

    void Push(int fd, std::string path) override
    {
        Task task;
        task.Fd = fd;
        try {
            task.Path = std::move(path);
        } catch (...) {
            ::close(fd);
            throw;
        }
        Queue(std::move(task));
    }

    void Push(DirectoryNames names) override
    {
        Task task;
        task.Names = std::move(names);
        Queue(std::move(task));
    }

    // Queues the task and wakes one walker for it, or starts one.
    void Queue(Task &&task)
    {
        int slot = -1;
        {
            const std::lock_guard lock(m_mutex);
            try {
                m_tasks.push_back(std::move(task));
            } catch (...) {
                if (task.Fd >= 0)
                    ::close(task.Fd);
                throw;
            }
            ++m_pending;
            const int queued = m_queued.fetch_add(1, std::memory_order_relaxed) + 1;
            if (queued > m_idle.load(std::memory_order_relaxed) && Startable() > 0 && !m_aborted) {
                slot = m_started.fetch_add(1, std::memory_order_relaxed);
                ++m_starting;
            }
        }
        // Woken outside the lock, the walker does not wait at once for the lock still held.
        if (slot >= 0)
            Start(slot);
        else
            m_ready.notify_one();
    }

    // A walker has spent several of its recent spans waiting on reads from the disk, as on a
    // cold cache: from then on every walker may start.
    void Waiting() override { m_limit.store(m_max, std::memory_order_relaxed); }

    bool Helpers() const override
    {
        return m_idle.load(std::memory_order_relaxed) > 0 || Startable() > 0;
    }

    void Share(EntryBatch &batch) override
    {
        int slot = -1;
        {
            const std::lock_guard lock(m_mutex);
            m_batches.push_back(&batch);
            if (m_idle.load(std::memory_order_relaxed) > 0) {
                m_ready.notify_all();
            } else if (Startable() > 0 && !m_aborted) {
                slot = m_started.fetch_add(1, std::memory_order_relaxed);
                ++m_starting;
            }
        }
        if (slot >= 0)
            Start(slot);
    }

    void Withdraw(EntryBatch &batch) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_batches.erase(std::find(m_batches.begin(), m_batches.end(), &batch));
        }
        // No walker comes in any more; those inside finish their chunks.
        for (int users; (users = batch.Users.load(std::memory_order_acquire)) > 0;)
            batch.Users.wait(users, std::memory_order_acquire);
    }

    // Walks root, open as fd, on the calling thread and on the walkers it starts; returns the
    // merged figures once every walker is done, or throws the first walker's exception.
    WalkReport Run(int fd, const std::string &root, ScanTotals &totals)
    {
        {
            const std::lock_guard lock(m_mutex);
            try {
                Task task;
                task.Fd = fd;
                task.Path = root;
                m_tasks.push_back(std::move(task));
            } catch (...) {
                ::close(fd);
                throw;
            }
            ++m_pending;
            m_queued.fetch_add(1, std::memory_order_relaxed);
        }
        Serve(0);
        int walkers = 1;
        {
            std::unique_lock lock(m_mutex);
            m_startedAll.wait(lock, [this] { return m_starting == 0; });
        }
        for (Thread &thread : m_threads) {
            if (thread.Joinable) {
                ::pthread_join(thread.Id, nullptr);
                ++walkers;
            }
        }
        if (m_error)
            std::rethrow_exception(m_error);
        WalkReport report;
        for (const WorkerResult &result : m_results) {
            totals.Merge(result.Totals);
            report.Merge(result.Report);
        }
        report.Walkers = walkers;
        report.WalkerRefused = m_startFailed.load(std::memory_order_relaxed);
        return report;
    }

private:
    int Startable() const
    {
        if (m_startFailed.load(std::memory_order_relaxed))
            return 0;
        return std::max(
            m_limit.load(std::memory_order_relaxed) - m_started.load(std::memory_order_relaxed), 0);
    }

    struct Launch
    {
        WalkerPool *Pool;
        int Slot;
    };

    static void *Enter(void *argument)
    {
        const Launch launch = *static_cast<Launch *>(argument);
        delete static_cast<Launch *>(argument);
        launch.Pool->Serve(launch.Slot);
        return nullptr;
    }

    void Start(int slot)
    {
        // A walker's stack holds a few frames of the walk and of the hooks: a megabyte instead
        // of the usual eight keeps a hundred walkers within a tight address-space limit.
        bool started = false;
        pthread_attr_t attributes;
        if (::pthread_attr_init(&attributes) == 0) {
            ::pthread_attr_setstacksize(&attributes, WalkerStack);
            auto *launch = new (std::nothrow) Launch {this, slot};
            Thread &thread = m_threads[static_cast<size_t>(slot)];
            if (launch && ::pthread_create(&thread.Id, &attributes, &Enter, launch) == 0)
                started = thread.Joinable = true;
            else
                delete launch;
            ::pthread_attr_destroy(&attributes);
        }
        // Refused under a process or memory limit: the walkers there are take the task instead.
        const std::lock_guard lock(m_mutex);
        if (!started) {
            m_startFailed.store(true, std::memory_order_relaxed);
            m_ready.notify_one();
        }
        if (--m_starting == 0)
            m_startedAll.notify_all();
    }

    // The loop of one walker; nothing escapes it.
    void Serve(int slot)
    {
        // The first walker started brings up the busy ones at once, off the calling thread
        // that keeps walking: a tree with subdirectories has work for them.
        if (slot == 1) {
            for (;;) {
                int next = -1;
                {
                    const std::lock_guard lock(m_mutex);
                    if (m_aborted || Startable() <= 0)
                        break;
                    next = m_started.fetch_add(1, std::memory_order_relaxed);
                    ++m_starting;
                }
                Start(next);
            }
        }
        try {
            Work(slot);
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            if (!m_error)
                m_error = std::current_exception();
            m_stop.store(true, std::memory_order_relaxed);
            m_aborted = true;
            m_ready.notify_all();
        }
    }

    void Work(int slot)
    {
        WorkerResult &result = m_results[static_cast<size_t>(slot)];
        TreeWalker walker(result.Totals, *m_observers[static_cast<size_t>(slot)], m_cancel,
            result.Report, m_budget, m_links);
        walker.SetSpill(this);
        walker.SetStop(&m_stop);
        walker.SetVolume(m_volume);
        Task task;
        for (bool walked = false; Pop(task, walked); walked = true) {
            if (task.Names.Parent) {
                WalkNames(walker, task.Names, result.Report);
                task.Names = {};
            } else if (Halted(result.Report)) {
                ::close(task.Fd);
            } else {
                walker.Walk(task.Fd, task.Path);
            }
        }
    }

    bool Halted(WalkReport &report) const
    {
        if (m_cancel.load(std::memory_order_relaxed)) {
            report.Cancelled = true;
            return true;
        }
        return m_stop.load(std::memory_order_relaxed);
    }

    // Opens and walks the subdirectories named, giving the later half of those left to the
    // walkers that wait.
    void WalkNames(TreeWalker &walker, DirectoryNames &names, WalkReport &report)
    {
        walker.NewTask();
        while (names.Left() > 0 && !Halted(report)) {
            if (names.Left() > 1 && Wanting() > 0)
                Push(names.SplitRest());
            const size_t at = names.Next++;
            walker.WalkNamed(names.Parent->Fd, names.NameAt(at), names.PathAt(at));
        }
    }

    // Counts the task walked before, if any, as done; then waits for a task, helping with the
    // batches shared meanwhile. False once every task has been walked or a walker failed.
    bool Pop(Task &task, bool walked)
    {
        std::unique_lock lock(m_mutex);
        if (walked && --m_pending == 0)
            m_ready.notify_all();
        for (;;) {
            m_idle.fetch_add(1, std::memory_order_relaxed);
            EntryBatch *batch = nullptr;
            m_ready.wait(lock, [&] {
                batch = OpenBatch();
                return !m_tasks.empty() || batch || m_pending == 0 || m_aborted;
            });
            m_idle.fetch_sub(1, std::memory_order_relaxed);
            if (m_aborted)
                return false;
            if (!m_tasks.empty()) {
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
                m_queued.fetch_sub(1, std::memory_order_relaxed);
                return true;
            }
            if (!batch)
                return false;
            batch->Users.fetch_add(1, std::memory_order_relaxed);
            lock.unlock();
            while (batch->RunChunk()) { }
            batch->Users.fetch_sub(1, std::memory_order_release);
            batch->Users.notify_all();
            lock.lock();
        }
    }

    EntryBatch *OpenBatch() const
    {
        for (EntryBatch *batch : m_batches) {
            if (batch->Open())
                return batch;
        }
        return nullptr;
    }

    const std::span<WalkObserver *const> m_observers;
    const std::atomic<bool> &m_cancel;
    const int m_max;
    const int m_budget;
    const VolumeIdentity m_volume;
    LinkedInodes m_links;
    std::vector<WorkerResult> m_results;
    struct Thread
    {
        pthread_t Id {};
        bool Joinable = false;
    };
    // One per observer; slot 0 is the calling thread's and stays empty.
    std::vector<Thread> m_threads;

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_startedAll;
    std::deque<Task> m_tasks;
    // Batches whose chunks walkers may claim.
    std::vector<EntryBatch *> m_batches;
    // Tasks queued or being walked.
    int m_pending = 0;
    // Threads being started outside the lock.
    int m_starting = 0;
    bool m_aborted = false;
    std::exception_ptr m_error;

    std::atomic<int> m_queued {0};
    std::atomic<int> m_idle {0};
    std::atomic<int> m_started {1};
    std::atomic<int> m_limit;
    std::atomic<bool> m_startFailed {false};
    std::atomic<bool> m_stop {false};
};

// How many walkers the descriptor limit has room for, and each one's budget of open levels. A
// quarter of the limit, and no fewer than eight, is left to the program around the walk; beside
// its levels, a walker holds the directory of the names it walks, one opened on the way up or to
// be handed off, and may have one task queued for it.
struct DescriptorShare
{
    int Walkers;
    int Budget;
};

// As many as a walk by one thread is given at the least.
constexpr int FewestLevels = 8;
constexpr int BesideLevels = 3;
constexpr rlim_t LeastLeft = 8;

DescriptorShare ShareDescriptors(int wanted)
{
    rlimit limit {};
    rlim_t soft = 1024;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
        soft = limit.rlim_cur == RLIM_INFINITY ? rlim_t(1) << 20 : limit.rlim_cur;
    const rlim_t left = std::max(soft / 4, LeastLeft);
    const rlim_t available = soft > left ? soft - left : 0;
    const rlim_t room = available / (FewestLevels + BesideLevels);
    const int walkers = static_cast<int>(std::clamp<rlim_t>(room, 1, static_cast<rlim_t>(wanted)));
    const rlim_t each = available / static_cast<rlim_t>(walkers) - BesideLevels;
    const int budget =
        static_cast<int>(std::clamp<rlim_t>(each, FewestLevels, std::numeric_limits<int>::max()));
    return {walkers, budget};
}

} // namespace

WalkReport WalkTreeParallel(const std::string &root, ScanTotals &totals,
    std::span<WalkObserver *const> observers, const std::atomic<bool> &cancel)
{
    return WalkTreeParallel(root, totals, observers, cancel, static_cast<int>(observers.size()));
}

WalkReport WalkTreeParallel(const std::string &root, ScanTotals &totals,
    std::span<WalkObserver *const> observers, const std::atomic<bool> &cancel, int busyWalkers)
{
    WalkReport report;
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    VolumeIdentity volume;
    if (fd < 0 || !volume.Identify(fd)) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        report.AddFailure(FailureCause(error));
        observers.front()->DirectoryFailed(root, FailureCause(error), error);
        return report;
    }
    const int count = static_cast<int>(observers.size());
    const DescriptorShare share = ShareDescriptors(count);
    const int busy = std::clamp(busyWalkers, 1, share.Walkers);
    WalkerPool pool(observers, cancel, busy, share.Walkers, share.Budget, volume);
    return pool.Run(fd, root, totals);
}

} // namespace movra
