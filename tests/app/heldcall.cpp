/*
 * Holds one chosen system call of this process by answering its seccomp notifications late.
 * Install puts the filter in place, and a server thread reads the calls it stops, either letting
 * each go on at once or queueing its id for Release to answer. The mutex guards the queue, the
 * count and the holding switch, which the server and the test threads share. The destructor
 * answers what still waits before it stops the server.
 */
#include "tests/app/heldcall.h"

#include "tests/support/syscallfilter.h"

#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>

namespace {

// The continue flag makes the kernel run the call itself, so the caller gets the real result and
// only the time differs.
void Answer(int listener, unsigned long long id)
{
    seccomp_notif_resp response {};
    response.id = id;
    response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
}

} // namespace

HeldCall::~HeldCall()
{
    if (m_server.joinable()) {
        Release();
        const char stop = 's';
        [[maybe_unused]] const auto written = ::write(m_wake[1], &stop, 1);
        m_server.join();
    }
    for (const int fd : {m_listener, m_wake[0], m_wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool HeldCall::Install(long number, std::string *why)
{
#if !defined(__x86_64__)
    (void)number;
    *why = "the system-call filter is written for x86-64";
    return false;
#else
    if (::pipe(m_wake) != 0) {
        *why = "no pipe";
        return false;
    }
    // Calls from this thread are let through even while holding is on, so the test cannot block
    // itself.
    m_installer = ::syscall(SYS_gettid);
    // The server starts before the filter, so that its own calls are never held.
    std::promise<int> listener;
    // The server needs the listener, which exists only once the filter is in; the future carries
    // it over, and a negative value ends the thread.
    auto ready = listener.get_future();
    m_server = std::thread([this, ready = std::move(ready)]() mutable {
        m_listener = ready.get();
        if (m_listener >= 0)
            Serve();
    });
    const int fd = movra::testing::FilterSystemCall(
        number, SECCOMP_RET_USER_NOTIF, SECCOMP_FILTER_FLAG_NEW_LISTENER);
    listener.set_value(fd);
    if (fd < 0) {
        m_server.join();
        *why = "seccomp user notification is not available here";
        return false;
    }
    return true;
#endif
}

void HeldCall::Serve()
{
    seccomp_notif_sizes sizes {};
    ::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes);
    // The kernel's notification may be larger than the header's struct, so the larger size is
    // taken.
    std::vector<char> buffer(std::max<size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
    auto *request = reinterpret_cast<seccomp_notif *>(buffer.data());
    for (;;) {
        pollfd watch[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(watch, 2, -1) < 0 || watch[1].revents
            || (watch[0].revents & (POLLHUP | POLLERR)))
            return;
        // The kernel refuses a receive buffer that is not zeroed.
        std::memset(buffer.data(), 0, buffer.size());
        if (::ioctl(m_listener, SECCOMP_IOCTL_NOTIF_RECV, request) != 0)
            continue;
        std::unique_lock lock(m_mutex);
        if (!m_holding || static_cast<long>(request->pid) == m_installer) {
            lock.unlock();
            Answer(m_listener, request->id);
            continue;
        }
        m_waiting.push_back(request->id);
        ++m_heldTotal;
        m_changed.notify_all();
    }
}

void HeldCall::SetHolding(bool holding)
{
    const std::lock_guard lock(m_mutex);
    m_holding = holding;
}

bool HeldCall::WaitForHeld(int count, int limitMs)
{
    std::unique_lock lock(m_mutex);
    // The count never goes down, so calls already released still count.
    return m_changed.wait_for(
        lock, std::chrono::milliseconds(limitMs), [&] { return m_heldTotal >= count; });
}

void HeldCall::Release()
{
    std::vector<unsigned long long> waiting;
    {
        const std::lock_guard lock(m_mutex);
        waiting.swap(m_waiting);
    }
    for (const unsigned long long id : waiting)
        Answer(m_listener, id);
}
