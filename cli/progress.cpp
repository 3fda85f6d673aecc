/*
 * Turns counters that other threads keep bumping into a single, constantly rewritten terminal
 * line. A background thread wakes every 250 ms, sums the per-thread slots into a snapshot, formats
 * it, cuts it to the terminal's width and writes it. The slots are read without locks; the mutex
 * and condition variable serve just to stop the thread. A resize signal reaches it through one
 * file-level flag, which it takes on its next wake-up. The board must outlive the printer, which
 * keeps a reference to it.
 */
#include "cli/progress.h"

#include "core/translate.h"
#include "scan/scanreport.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <limits>

namespace movra {

namespace {

// Set by the SIGWINCH handler, taken by the printer's thread. A signal handler can reach
// nothing but such a flag, so it lives at file level; there is one terminal per process.
std::atomic<bool> windowResized {false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler stores into it");

// Does no more than a lock-free store, since little else is allowed in a signal handler; the width
// is read later, on the printer's thread.
void OnWindowResized(int)
{
    windowResized.store(true);
}

int TerminalColumns(int fd)
{
    winsize size = {};
    // Fails when fd is no terminal; the 0 then tells FitToWidth that the width is unknown.
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

std::string HumanBytes(int64_t bytes, std::string_view decimalPoint)
{
    static constexpr std::array<const char *, 7> units {
        "B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    // 1023 stays "1023 B", while 1536 is divided once and gives 1.5 KiB. The largest int64_t is
    // about 8 EiB, so the table's last unit is enough.
    while (value >= 1024 && unit + 1 < units.size()) {
        value /= 1024;
        ++unit;
    }
    return FormatFixed(value, unit == 0 ? 0 : 1, decimalPoint) + " " + units[unit];
}

std::string Clock(double seconds)
{
    // Rounded before it is split, so 59.6 becomes 60 and prints "1:00", not "0:60". 3725 prints
    // "1:02:05".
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

int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum = 0;
    // A sum can overflow only when both operands have the same sign, so the sign of b alone tells
    // which end was passed.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

} // namespace

// At least one slot, even for 0 or a negative count, so At(0) is valid.
ProgressBoard::ProgressBoard(int slots)
    : m_slots(std::make_unique<Slot[]>(static_cast<size_t>(std::max(slots, 1))))
    , m_count(static_cast<size_t>(std::max(slots, 1)))
{ }

ProgressBoard::Snapshot ProgressBoard::Sum() const
{
    Snapshot sum;
    // Relaxed loads while the writers go on: the three totals may belong to slightly different
    // moments.
    for (size_t i = 0; i < m_count; ++i) {
        sum.Files = SaturatingAdd(sum.Files, m_slots[i].Files.load(std::memory_order_relaxed));
        sum.Bytes = SaturatingAdd(sum.Bytes, m_slots[i].Bytes.load(std::memory_order_relaxed));
        sum.Directories =
            SaturatingAdd(sum.Directories, m_slots[i].Directories.load(std::memory_order_relaxed));
    }
    return sum;
}

std::string FormatProgress(const ProgressBoard::Snapshot &done, double seconds,
    int64_t expectedInodes, const NumberSeparators &separators)
{
    const std::string_view sep = separators.Thousands;
    std::string line = Fill(
        Tr("%1 files, %2"), {Grouped(done.Files, sep), HumanBytes(done.Bytes, separators.Decimal)});
    if (seconds > 0)
        line += Fill(Tr(", %1 files/s"),
            {Grouped(static_cast<int64_t>(static_cast<double>(done.Files) / seconds), sep)});
    // Directories occupy inodes too, so they count towards the share. Requiring seen > 0 also
    // keeps the division by share below from dividing by zero.
    const int64_t seen = SaturatingAdd(done.Files, done.Directories);
    if (expectedInodes > 0 && seen > 0) {
        // Inodes in use count more than the walk meets (symbolic links, special files, other
        // trees on the volume), so the estimate stays short of its end until the walk gets there.
        const double share =
            std::min(0.99, static_cast<double>(seen) / static_cast<double>(expectedInodes));
        line += ", " + std::to_string(static_cast<int>(share * 100)) + " %";
        // With 250 of 1000 inodes seen after 10 seconds, share is 0.25 and the rest takes 10 *
        // 0.75 / 0.25 = 30 seconds, "0:30".
        if (seconds >= 1)
            line += Fill(Tr(", about %1 left"), {Clock(seconds * (1 - share) / share)});
    }
    return line;
}

std::string FitToWidth(std::string_view line, int columns)
{
    if (columns <= 0)
        return std::string(line);
    const int room = columns - 1;
    while (Utf8Length(line) > room) {
        const size_t comma = line.rfind(", ");
        if (comma == std::string_view::npos)
            break;
        line = line.substr(0, comma);
    }
    std::string fitted;
    int length = 0;
    for (const char c : line) {
        // UTF-8 continuation bytes have the form 10xxxxxx; counting and stopping at the other
        // bytes alone keeps a character from being cut in half.
        const bool lead = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (lead && ++length > room)
            break;
        fitted.push_back(c);
    }
    return fitted;
}

// The thread starts inside the initializer list and uses the mutex, the condition variable and
// m_stop at once, so m_thread must stay the last member declared.
ProgressPrinter::ProgressPrinter(
    const ProgressBoard &board, int64_t expectedInodes, NumberSeparators separators, int fd)
    : m_board(board)
    , m_expectedInodes(expectedInodes)
    , m_separators(std::move(separators))
    , m_fd(fd)
    , m_thread(&ProgressPrinter::Run, this)
{ }

ProgressPrinter::~ProgressPrinter()
{
    {
        // Set under the mutex, so the change cannot fall between Run's check of m_stop and its
        // going to sleep, where the wake-up would be lost.
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ProgressPrinter::Run()
{
    // SA_RESTART: the walking threads may take the signal, and their system calls must not fail
    // for it.
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = OnWindowResized;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, &previous);
    // Cleared before the width is read: a resize after this line sets the flag again and is picked
    // up on a later pass.
    windowResized.store(false);
    int columns = TerminalColumns(m_fd);

    const auto start = std::chrono::steady_clock::now();
    // Held except while waiting, so the destructor cannot set m_stop in the middle of a write.
    std::unique_lock lock(m_mutex);
    bool printed = false;
    // The first line waits a little: a scan that ends at once leaves the terminal untouched.
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(250), [this] { return m_stop; })) {
        if (windowResized.exchange(false))
            columns = TerminalColumns(m_fd);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // Carriage return and "erase to end of line" lead the text, so a shorter line leaves no
        // remains of a longer one.
        const std::string line = "\r\033[K"
            + FitToWidth(
                FormatProgress(m_board.Sum(), elapsed.count(), m_expectedInodes, m_separators),
                columns);
        [[maybe_unused]] const ssize_t wrote = ::write(m_fd, line.data(), line.size());
        printed = true;
    }
    if (printed) {
        const std::string_view clear = "\r\033[K";
        [[maybe_unused]] const ssize_t wrote = ::write(m_fd, clear.data(), clear.size());
    }
    // The signal's action belongs to the whole process, so the earlier one is put back before the
    // thread ends.
    sigaction(SIGWINCH, &previous, nullptr);
}

} // namespace movra
