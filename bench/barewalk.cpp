// The floor a walk of a tree can reach on this machine, to time movra-scan against: N threads
// share one stack of open directory descriptors and make no system calls but getdents64,
// openat, statx and close. Each directory is read through, its subdirectories opened and put on
// the stack, its regular files given one statx; hard links, mounts and failures are not looked
// after. Prints the number of regular files and the sum of their sizes.
//
// Usage: movra-bare-walk THREADS ROOT

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class Stack
{
public:
    void Push(int fd)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_fds.push_back(fd);
            ++m_pending;
        }
        m_ready.notify_one();
    }

    // An open directory to walk, or -1 once every directory has been walked.
    int Pop()
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_fds.empty() || m_pending == 0; });
        if (m_fds.empty())
            return -1;
        const int fd = m_fds.back();
        m_fds.pop_back();
        return fd;
    }

    void Done()
    {
        const std::lock_guard lock(m_mutex);
        if (--m_pending == 0)
            m_ready.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::vector<int> m_fds;
    long m_pending = 0;
};

struct Count
{
    int64_t Files = 0;
    int64_t Bytes = 0;
};

void Walk(Stack &stack, Count &count)
{
    alignas(8) static thread_local char buffer[32 * 1024];
    for (int fd; (fd = stack.Pop()) >= 0; stack.Done()) {
        for (long read; (read = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0;) {
            for (long at = 0; at < read;) {
                const auto *entry = reinterpret_cast<const dirent64 *>(buffer + at);
                at += entry->d_reclen;
                const char *name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                if (entry->d_type == DT_DIR) {
                    const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    if (child >= 0)
                        stack.Push(child);
                } else if (entry->d_type == DT_REG) {
                    struct statx info;
                    if (::statx(fd, name, AT_SYMLINK_NOFOLLOW, STATX_SIZE, &info) == 0) {
                        ++count.Files;
                        count.Bytes += static_cast<int64_t>(info.stx_size);
                    }
                }
            }
        }
        ::close(fd);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: movra-bare-walk THREADS ROOT\n");
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    const int root = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        std::perror(argv[2]);
        return 1;
    }
    Stack stack;
    stack.Push(root);
    std::vector<Count> counts(static_cast<size_t>(threads));
    std::vector<std::thread> walkers;
    for (int i = 1; i < threads; ++i)
        walkers.emplace_back(Walk, std::ref(stack), std::ref(counts[static_cast<size_t>(i)]));
    Walk(stack, counts[0]);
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
