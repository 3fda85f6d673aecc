#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace movra {

// Counters the walking threads write and the progress line reads, one slot per thread so
// that no two threads write the same cache line.
class ProgressBoard
{
public:
    struct alignas(64) Slot
    {
        std::atomic<int64_t> Files {0};
        std::atomic<int64_t> Bytes {0};
        std::atomic<int64_t> Directories {0};
    };
    struct Snapshot
    {
        int64_t Files = 0;
        int64_t Bytes = 0;
        int64_t Directories = 0;
    };

    explicit ProgressBoard(int slots);
    Slot &At(int slot) { return slots_[static_cast<size_t>(slot)]; }
    Snapshot Sum() const;

private:
    std::unique_ptr<Slot[]> slots_;
    size_t count_;
};

// One progress line: files, bytes, files per second and, when the volume's used inodes are
// known, the share done and the time left.
std::string FormatProgress(const ProgressBoard::Snapshot &done, double seconds,
    int64_t expectedInodes, std::string_view thousandsSeparator);

// Rewrites the progress line on a terminal a few times a second until destroyed, then clears it.
class ProgressPrinter
{
public:
    ProgressPrinter(
        const ProgressBoard &board, int64_t expectedInodes, std::string thousandsSeparator, int fd);
    ~ProgressPrinter();
    ProgressPrinter(const ProgressPrinter &) = delete;
    ProgressPrinter &operator=(const ProgressPrinter &) = delete;

private:
    void Run();

    const ProgressBoard &board_;
    const int64_t expectedInodes_;
    const std::string separator_;
    const int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace movra
