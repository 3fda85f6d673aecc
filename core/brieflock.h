#pragma once

#include <pthread.h>

namespace movra {

// A lock for sections of a few hundred nanoseconds that many threads take at once: a thread
// that finds it taken spins a while before it sleeps (glibc's adaptive mutex), since the holder
// is about to let go, rather than paying a sleep and a wake-up for each meeting. For
// std::lock_guard, std::unique_lock and std::try_to_lock as a std::mutex.
class BriefLock
{
public:
    BriefLock() = default;
    BriefLock(const BriefLock &) = delete;
    BriefLock &operator=(const BriefLock &) = delete;
    ~BriefLock() { ::pthread_mutex_destroy(&m_mutex); }

    void lock() { ::pthread_mutex_lock(&m_mutex); }
    bool try_lock() { return ::pthread_mutex_trylock(&m_mutex) == 0; }
    void unlock() { ::pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
};

} // namespace movra
