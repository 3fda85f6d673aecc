#include "cli/interrupts.h"

#include "scan/atomicfile.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>
#include <thread>

namespace movra {

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// A repeat of the first signal from its sender within this time is the same request.
constexpr int64_t RepeatWindowNanos = 1'000'000'000;

// Written by whoever takes a signal: the watching thread, or a handler on any thread. A signal
// handler can reach nothing but lock-free atomics, so they live at file level.
std::atomic<bool> interrupted {false};
std::atomic<int> firstSignal {0};
// The first signal and its sender, packed; 0 while none came.
std::atomic<uint64_t> firstSender {0};
// When the first signal came (CLOCK_MONOTONIC); 0 until it is stored.
std::atomic<int64_t> firstTime {0};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler stores into it");
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler stores into it");
static_assert(std::atomic<uint64_t>::is_always_lock_free, "a signal handler stores into it");
static_assert(std::atomic<int64_t>::is_always_lock_free, "a signal handler stores into it");

sigset_t StopSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : StopSignals)
        sigaddset(&set, signal);
    return set;
}

int64_t Now()
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

uint64_t Sender(const siginfo_t &info)
{
    return uint64_t(static_cast<uint32_t>(info.si_pid)) << 32
        | uint64_t(static_cast<uint8_t>(info.si_code)) << 8
        | uint64_t(static_cast<uint8_t>(info.si_signo));
}

// Ends the process by the signal, as if it had not been caught. Safe in a signal handler.
void EndBy(int signal)
{
    if (const char *path = TakeFileToRemoveOnAbort())
        ::unlink(path);
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    // In a handler the signal stays blocked until it returns, and then ends the process; on the
    // watching thread it ends it here.
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(signal);
}

// Records the signal; true when it asks to end the program. Safe in a signal handler; the
// watching thread and handlers on several threads may run it at once.
bool Take(const siginfo_t &info)
{
    const uint64_t sender = Sender(info);
    const int64_t now = Now();
    uint64_t first = 0;
    if (firstSender.compare_exchange_strong(first, sender)) {
        firstTime.store(now);
        firstSignal.store(info.si_signo);
        interrupted.store(true);
        return false;
    }
    if (first == sender) {
        // A time of 0 is a first signal still being stored: this one came with it.
        const int64_t then = firstTime.load();
        if (then == 0 || now - then < RepeatWindowNanos)
            return false;
    }
    return true;
}

void OnSignal(int, siginfo_t *info, void *)
{
    if (Take(*info))
        EndBy(info->si_signo);
}

[[noreturn]] void Watch(sigset_t set)
{
    for (;;) {
        siginfo_t info = {};
        if (::sigwaitinfo(&set, &info) > 0 && Take(info)) {
            EndBy(info.si_signo);
            // Not reached: the signal's default action ends the process.
            ::_exit(128 + info.si_signo);
        }
    }
}

} // namespace

InterruptWatch::InterruptWatch()
{
    const sigset_t set = StopSet();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    try {
        std::thread(Watch, set).detach();
        return;
    } catch (const std::system_error &) {
        // No thread to spare (a process limit): a handler takes the signals on any thread.
    }
    struct sigaction action = {};
    action.sa_sigaction = OnSignal;
    // SA_RESTART keeps the walk's system calls from failing with EINTR.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : StopSignals)
        ::sigaction(signal, &action, nullptr);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

const std::atomic<bool> &InterruptWatch::Flag() const
{
    return interrupted;
}

int InterruptWatch::Signal() const
{
    return firstSignal.load();
}

} // namespace movra
