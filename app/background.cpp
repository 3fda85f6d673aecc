/*
 * Hands results of detached threads to a Qt object and counts the threads still at work. A call is
 * checked against withdrawal twice: Deliver refuses it at once, and the queued lambda asks again
 * when it runs, since Withdraw may come in between.
 */
#include "app/background.h"

#include <atomic>
#include <new>
#include <system_error>
#include <thread>

namespace {

std::atomic<int> g_running {0};

} // namespace

std::shared_ptr<Courier> Courier::Create(QObject *receiver)
{
    return std::shared_ptr<Courier>(new Courier(receiver));
}

Courier::Courier(QObject *receiver)
    : m_receiver(receiver)
{ }

bool Courier::Deliver(std::function<void()> call)
{
    const std::lock_guard lock(m_mutex);
    if (!m_receiver)
        return false;
    // The receiver withdraws before it is destroyed, and under this lock, so it is alive here.
    QMetaObject::invokeMethod(
        m_receiver,
        [self = shared_from_this(), call = std::move(call)] {
            // The call must be queued, not direct: Withdrawn locks the mutex that Deliver still
            // holds, and std::mutex is not recursive.
            if (!self->Withdrawn())
                call();
        },
        Qt::QueuedConnection);
    return true;
}

void Courier::Withdraw()
{
    const std::lock_guard lock(m_mutex);
    m_receiver = nullptr;
}

bool Courier::Withdrawn() const
{
    const std::lock_guard lock(m_mutex);
    return m_receiver == nullptr;
}

bool RunDetached(std::function<void()> work)
{
    // Counted before the thread exists, so one that ends at once cannot take the count below zero.
    g_running.fetch_add(1);
    try {
        auto shared = std::make_shared<std::function<void()>>(std::move(work));
        std::thread([shared] {
            (*shared)();
            g_running.fetch_sub(1);
        }).detach();
    } catch (const std::system_error &) {
        g_running.fetch_sub(1);
        return false;
    } catch (const std::bad_alloc &) {
        g_running.fetch_sub(1);
        return false;
    }
    return true;
}

int RunningDetachedThreads()
{
    return g_running.load();
}
