#pragma once

#include "core/numberformat.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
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

        // A file counted, by the slot's one writing thread: a plain store is enough for the
        // reader. The bytes saturate rather than wrap (two files of 2^62 bytes would pass the
        // 64-bit end).
        void FileCounted(int64_t size)
        {
            Files.store(Files.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            int64_t bytes = 0;
            if (__builtin_add_overflow(Bytes.load(std::memory_order_relaxed), size, &bytes))
                bytes = std::numeric_limits<int64_t>::max();
            Bytes.store(bytes, std::memory_order_relaxed);
        }
        void DirectoryEntered()
        {
            Directories.store(
                Directories.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        }
    };
    struct Snapshot
    {
        int64_t Files = 0;
        int64_t Bytes = 0;
        int64_t Directories = 0;
    };

    explicit ProgressBoard(int slots);
    Slot &At(int slot) { return m_slots[static_cast<size_t>(slot)]; }
    // Sums that would pass the 64-bit end stay at it.
    Snapshot Sum() const;

private:
    std::unique_ptr<Slot[]> m_slots;
    size_t m_count;
};

// One progress line: files, bytes, files per second and, when the volume's used inodes are
// known, the share done and the time left.
std::string FormatProgress(const ProgressBoard::Snapshot &done, double seconds,
    int64_t expectedInodes, const NumberSeparators &separators);

// The progress line cut to fit in columns - 1 characters, so that the terminal never wraps it:
// whole parts (", "-separated) are left out from the end first, then characters. Columns of 0
// or less (unknown) leave the line as it is.
std::string FitToWidth(std::string_view line, int columns);

// Rewrites the progress line on a terminal a few times a second until destroyed, then clears it.
// The line fits the terminal's width, read again after every SIGWINCH.
class ProgressPrinter
{
public:
    ProgressPrinter(
        const ProgressBoard &board, int64_t expectedInodes, NumberSeparators separators, int fd);
    ~ProgressPrinter();
    ProgressPrinter(const ProgressPrinter &) = delete;
    ProgressPrinter &operator=(const ProgressPrinter &) = delete;

private:
    void Run();

    const ProgressBoard &m_board;
    const int64_t m_expectedInodes;
    const NumberSeparators m_separators;
    const int m_fd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace movra
