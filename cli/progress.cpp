#include "progress.h"

#include "scanreport.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

namespace movra {

namespace {

std::string HumanBytes(int64_t bytes)
{
    static constexpr std::array<const char *, 6> units {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < units.size()) {
        value /= 1024;
        ++unit;
    }
    std::array<char, 32> text {};
    std::snprintf(text.data(), text.size(), unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text.data();
}

std::string Clock(double seconds)
{
    const auto whole = static_cast<int64_t>(seconds + 0.5);
    std::array<char, 32> text {};
    if (whole >= 3600)
        std::snprintf(text.data(), text.size(), "%lld:%02lld:%02lld",
            static_cast<long long>(whole / 3600), static_cast<long long>(whole / 60 % 60),
            static_cast<long long>(whole % 60));
    else
        std::snprintf(text.data(), text.size(), "%lld:%02lld", static_cast<long long>(whole / 60),
            static_cast<long long>(whole % 60));
    return text.data();
}

} // namespace

ProgressBoard::ProgressBoard(int slots)
    : slots_(std::make_unique<Slot[]>(static_cast<size_t>(std::max(slots, 1))))
    , count_(static_cast<size_t>(std::max(slots, 1)))
{ }

ProgressBoard::Snapshot ProgressBoard::Sum() const
{
    Snapshot sum;
    for (size_t i = 0; i < count_; ++i) {
        sum.Files += slots_[i].Files.load(std::memory_order_relaxed);
        sum.Bytes += slots_[i].Bytes.load(std::memory_order_relaxed);
        sum.Directories += slots_[i].Directories.load(std::memory_order_relaxed);
    }
    return sum;
}

std::string FormatProgress(const ProgressBoard::Snapshot &done, double seconds,
    int64_t expectedInodes, std::string_view thousandsSeparator)
{
    std::string line =
        Grouped(done.Files, thousandsSeparator) + " files, " + HumanBytes(done.Bytes);
    if (seconds > 0)
        line += ", "
            + Grouped(
                static_cast<int64_t>(static_cast<double>(done.Files) / seconds), thousandsSeparator)
            + " files/s";
    const int64_t seen = done.Files + done.Directories;
    if (expectedInodes > 0 && seen > 0) {
        // Inodes in use count more than the walk meets (symbolic links, special files, other
        // trees on the volume), so the estimate stays short of its end until the walk gets there.
        const double share =
            std::min(0.99, static_cast<double>(seen) / static_cast<double>(expectedInodes));
        line += ", " + std::to_string(static_cast<int>(share * 100)) + " %";
        if (seconds >= 1)
            line += ", about " + Clock(seconds * (1 - share) / share) + " left";
    }
    return line;
}

ProgressPrinter::ProgressPrinter(
    const ProgressBoard &board, int64_t expectedInodes, std::string thousandsSeparator, int fd)
    : board_(board)
    , expectedInodes_(expectedInodes)
    , separator_(std::move(thousandsSeparator))
    , fd_(fd)
    , thread_(&ProgressPrinter::Run, this)
{ }

ProgressPrinter::~ProgressPrinter()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ProgressPrinter::Run()
{
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    bool printed = false;
    // The first line waits a little: a scan that ends at once leaves the terminal untouched.
    while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stop_; })) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        const std::string line =
            "\r\033[K" + FormatProgress(board_.Sum(), elapsed.count(), expectedInodes_, separator_);
        [[maybe_unused]] const ssize_t wrote = ::write(fd_, line.data(), line.size());
        printed = true;
    }
    if (printed) {
        const std::string_view clear = "\r\033[K";
        [[maybe_unused]] const ssize_t wrote = ::write(fd_, clear.data(), clear.size());
    }
}

} // namespace movra
