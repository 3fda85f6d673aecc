#include "parallelwalk.h"

#include "treewalker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace movra {

namespace {

struct Task
{
    int Fd = -1;
    std::string Path;
};

// Directories handed between workers. A walker gives a subdirectory away only while more
// workers wait than tasks are queued, so the queue stays as short as the number of workers and
// holds few descriptors.
class WorkQueue final : public TreeWalker::Spill
{
public:
    bool Wanted() const override
    {
        return queued_.load(std::memory_order_relaxed) < idle_.load(std::memory_order_relaxed);
    }

    void Push(int fd, std::string path) override
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back({fd, std::move(path)});
        ++pending_;
        queued_.fetch_add(1, std::memory_order_relaxed);
        ready_.notify_one();
    }

    // Waits for a task; false once every task has been walked.
    bool Pop(Task &task)
    {
        std::unique_lock lock(mutex_);
        idle_.fetch_add(1, std::memory_order_relaxed);
        ready_.wait(lock, [this] { return !tasks_.empty() || pending_ == 0; });
        idle_.fetch_sub(1, std::memory_order_relaxed);
        if (tasks_.empty())
            return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
        queued_.fetch_sub(1, std::memory_order_relaxed);
        return true;
    }

    void Done()
    {
        const std::lock_guard lock(mutex_);
        if (--pending_ == 0)
            ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Task> tasks_;
    // Tasks queued or being walked.
    int pending_ = 0;
    std::atomic<int> queued_ {0};
    std::atomic<int> idle_ {0};
};

struct WorkerResult
{
    ScanTotals Totals;
    WalkReport Report;
};

void Work(WorkQueue &queue, SharedLinks &links, WalkObserver &observer,
    const std::atomic<bool> &cancel, int budget, WorkerResult &result)
{
    TreeWalker walker(result.Totals, observer, cancel, result.Report, budget);
    walker.SetSpill(&queue);
    walker.SetSharedLinks(&links);
    Task task;
    while (queue.Pop(task)) {
        if (cancel.load(std::memory_order_relaxed)) {
            ::close(task.Fd);
            result.Report.Cancelled = true;
        } else {
            walker.Walk(task.Fd, task.Path);
        }
        queue.Done();
    }
}

} // namespace

WalkReport WalkTreeParallel(const std::string &root, ScanTotals &totals,
    std::span<WalkObserver *const> observers, const std::atomic<bool> &cancel)
{
    WalkReport report;
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        report.AddFailure(FailureCause(error));
        observers.front()->DirectoryFailed(root, FailureCause(error), error);
        return report;
    }

    const int workers = static_cast<int>(observers.size());
    const int budget = TreeWalker::DescriptorBudget(workers);
    WorkQueue queue;
    SharedLinks links;
    queue.Push(fd, root);
    std::vector<WorkerResult> results(observers.size());
    {
        std::vector<std::jthread> threads;
        threads.reserve(observers.size());
        for (size_t i = 0; i < observers.size(); ++i) {
            threads.emplace_back(Work, std::ref(queue), std::ref(links), std::ref(*observers[i]),
                std::cref(cancel), budget, std::ref(results[i]));
        }
    }

    for (const WorkerResult &result : results) {
        totals.Merge(result.Totals);
        report.Merge(result.Report);
    }
    return report;
}

} // namespace movra
