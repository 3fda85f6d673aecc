#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

// Carries calls from threads of their own to an object of the user-interface thread until that
// object withdraws. After Withdraw() nothing more reaches the receiver, not even calls that were
// already queued: a late answer of an abandoned query or walk is dropped on arrival.
class Courier : public std::enable_shared_from_this<Courier>
{
public:
    static std::shared_ptr<Courier> Create(QObject *receiver);

    // From any thread: queues call to run on the receiver's thread. False once withdrawn.
    bool Deliver(std::function<void()> call);
    // On the receiver's thread.
    void Withdraw();
    bool Withdrawn() const;

private:
    explicit Courier(QObject *receiver);

    mutable std::mutex m_mutex;
    QObject *m_receiver;
};

// Runs work on a new thread that nobody joins, so that a system call stuck in the kernel (a dead
// network server, a stopped FUSE daemon) holds up neither the window nor the end of the program.
// False when no thread can be started (a process or memory limit); work is then not run: on the
// calling thread it could hold up the window for as long as it would have held up the thread.
bool RunDetached(std::function<void()> work);

// Threads started by RunDetached that have not returned yet.
int RunningDetachedThreads();
