#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Holds one system call in the kernel, as a dead network server or a stopped FUSE daemon would:
// after Install, every call of that number made by a thread other than the installing one (and
// started by it later) waits while holding is on, until Release. The filter cannot be removed,
// so a process installs it once, for a test of its own.
class HeldCall
{
public:
    HeldCall() = default;
    ~HeldCall();
    HeldCall(const HeldCall &) = delete;
    HeldCall &operator=(const HeldCall &) = delete;

    // False, with the reason, where seccomp's user notification is unavailable.
    bool Install(long number, std::string *why);
    // Whether new calls wait (on after Install).
    void SetHolding(bool holding);
    // Waits until at least count calls are waiting or have waited; false at the time limit.
    bool WaitForHeld(int count, int limitMs);
    // Lets the calls that wait go on.
    void Release();

private:
    void Serve();

    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_server;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = true;
    int m_heldTotal = 0;
    std::vector<unsigned long long> m_waiting;
    long m_installer = 0;
};
