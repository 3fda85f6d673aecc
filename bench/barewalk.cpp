// The floor a walk of a tree can reach on this machine, to time movra-scan against: N threads
// make no system calls but getdents64, openat, statx and close. Work is handed out as names:
// a batch of up to 256 entries of one directory, whose descriptor the batch shares. The thread
// that takes a batch opens its subdirectories itself, reads each through into batches of its
// own and gives its regular files one statx. A thread keeps its batches on a stack of its own
// and walks them depth first; the oldest one goes to the shared queue while another thread
// waits, and each batch put there wakes one thread. A directory stays open only while batches
// of its names are left, so that a thread holds the directories of its path and no more.
// Hard links, mounts and failures are not looked after. Prints the number of regular files and
// the sum of their sizes.
//
// Usage: movra-bare-walk THREADS ROOT

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t BatchNames = 256;

struct Directory
{
    int Fd;
    std::atomic<int> Users;
};

void Release(Directory *directory)
{
    if (directory->Users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        ::close(directory->Fd);
        delete directory;
    }
}

// Names of one directory, each with its type and its offset in Names.
struct Batch
{
    Directory *Parent = nullptr;
    std::string Names;
    std::vector<uint32_t> Offsets;
    std::vector<unsigned char> Types;
    size_t Next = 0;

    size_t Size() const { return Offsets.size(); }
    void Clear()
    {
        Names.clear();
        Offsets.clear();
        Types.clear();
        Next = 0;
        Parent = nullptr;
    }
};

struct Count
{
    int64_t Files = 0;
    int64_t Bytes = 0;
};

class Pool
{
public:
    explicit Pool(int threads)
        : m_threads(threads)
    { }

    // Puts a batch where an idle thread takes it, waking one.
    void Give(Batch *batch)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_queue.push_back(batch);
            m_queued.store(static_cast<int>(m_queue.size()), std::memory_order_relaxed);
        }
        m_ready.notify_one();
    }

    // Whether a thread waits with nothing queued for it.
    bool Wanted() const
    {
        return m_idle.load(std::memory_order_relaxed) > m_queued.load(std::memory_order_relaxed);
    }

    void Added() { m_outstanding.fetch_add(1, std::memory_order_relaxed); }

    void Finished()
    {
        if (m_outstanding.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            const std::lock_guard lock(m_mutex);
            m_ready.notify_all();
        }
    }

    // A queued batch, or null once every batch is walked.
    Batch *Take()
    {
        std::unique_lock lock(m_mutex);
        m_idle.fetch_add(1, std::memory_order_relaxed);
        m_ready.wait(lock, [this] {
            return !m_queue.empty() || m_outstanding.load(std::memory_order_acquire) == 0;
        });
        m_idle.fetch_sub(1, std::memory_order_relaxed);
        if (m_queue.empty())
            return nullptr;
        Batch *batch = m_queue.front();
        m_queue.pop_front();
        m_queued.store(static_cast<int>(m_queue.size()), std::memory_order_relaxed);
        return batch;
    }

    int Threads() const { return m_threads; }

private:
    const int m_threads;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Batch *> m_queue;
    std::atomic<int> m_idle {0};
    std::atomic<int> m_queued {0};
    std::atomic<long> m_outstanding {0};
};

class Walker
{
public:
    Walker(Pool &pool, Count &count)
        : m_pool(pool)
        , m_count(count)
    { }

    ~Walker()
    {
        for (Batch *batch : m_spare)
            delete batch;
    }

    void Run(Batch *first)
    {
        if (first)
            m_stack.push_back(first);
        for (;;) {
            if (m_stack.empty()) {
                Batch *batch = m_pool.Take();
                if (!batch)
                    return;
                m_stack.push_back(batch);
            }
            // The oldest batch is the largest piece of work left here.
            if (m_stack.size() > 1 && m_pool.Wanted()) {
                Give(m_stack.front());
                m_stack.pop_front();
            }
            Batch *batch = m_stack.back();
            const size_t at = batch->Next++;
            const bool last = batch->Next == batch->Size();
            if (last)
                m_stack.pop_back();
            Visit(batch->Parent->Fd, batch->Names.data() + batch->Offsets[at], batch->Types[at]);
            if (last) {
                Release(batch->Parent);
                batch->Clear();
                m_spare.push_back(batch);
                m_pool.Finished();
            }
        }
    }

private:
    void Give(Batch *batch) { m_pool.Give(batch); }

    Batch *NewBatch(Directory *parent)
    {
        Batch *batch;
        if (m_spare.empty()) {
            batch = new Batch;
        } else {
            batch = m_spare.back();
            m_spare.pop_back();
        }
        batch->Parent = parent;
        parent->Users.fetch_add(1, std::memory_order_relaxed);
        m_pool.Added();
        return batch;
    }

    void Visit(int parent, const char *name, unsigned char type)
    {
        struct statx info;
        if (type == DT_REG || type == DT_UNKNOWN) {
            if (::statx(parent, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE, &info) != 0)
                return;
            if (S_ISREG(info.stx_mode)) {
                ++m_count.Files;
                m_count.Bytes += static_cast<int64_t>(info.stx_size);
                return;
            }
            if (!S_ISDIR(info.stx_mode))
                return;
        }
        const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            Read(fd);
    }

    // Reads the directory through into batches; full ones go to a waiting thread, the rest on
    // this thread's stack, the last one read on top.
    void Read(int fd)
    {
        auto *directory = new Directory {fd, 1};
        Batch *batch = nullptr;
        for (long read; (read = ::syscall(SYS_getdents64, fd, m_buffer, sizeof m_buffer)) > 0;) {
            for (long at = 0; at < read;) {
                const auto *entry = reinterpret_cast<const dirent64 *>(m_buffer + at);
                at += entry->d_reclen;
                const char *name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                if (entry->d_type != DT_DIR && entry->d_type != DT_REG
                    && entry->d_type != DT_UNKNOWN)
                    continue;
                if (!batch)
                    batch = NewBatch(directory);
                batch->Offsets.push_back(static_cast<uint32_t>(batch->Names.size()));
                batch->Types.push_back(entry->d_type);
                batch->Names.append(name, std::strlen(name) + 1);
                if (batch->Size() == BatchNames) {
                    if (m_pool.Wanted())
                        Give(batch);
                    else
                        m_stack.push_back(batch);
                    batch = nullptr;
                }
            }
        }
        if (batch)
            m_stack.push_back(batch);
        Release(directory);
    }

    Pool &m_pool;
    Count &m_count;
    std::deque<Batch *> m_stack;
    std::vector<Batch *> m_spare;
    alignas(8) char m_buffer[32 * 1024];
};

void Serve(Pool &pool, Count &count, Batch *first)
{
    auto walker = std::make_unique<Walker>(pool, count);
    walker->Run(first);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: movra-bare-walk THREADS ROOT\n");
        return 2;
    }
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    const int threads = std::atoi(argv[1]);
    const int root = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        std::perror(argv[2]);
        return 1;
    }
    Pool pool(threads);
    // The root, as the one name of a batch whose directory is the current one.
    auto *first = new Batch;
    first->Parent = new Directory {root, 1};
    first->Offsets.push_back(0);
    first->Types.push_back(DT_DIR);
    first->Names.append(".", 2);
    pool.Added();
    std::vector<Count> counts(static_cast<size_t>(threads));
    std::vector<std::thread> walkers;
    for (int i = 1; i < threads; ++i)
        walkers.emplace_back(
            Serve, std::ref(pool), std::ref(counts[static_cast<size_t>(i)]), nullptr);
    Serve(pool, counts[0], first);
    Count total;
    for (int i = 0; i < threads; ++i) {
        if (i > 0)
            walkers[static_cast<size_t>(i - 1)].join();
        total.Files += counts[static_cast<size_t>(i)].Files;
        total.Bytes += counts[static_cast<size_t>(i)].Bytes;
    }
    std::printf("%lld files, %lld bytes\n", static_cast<long long>(total.Files),
        static_cast<long long>(total.Bytes));
    return 0;
}
