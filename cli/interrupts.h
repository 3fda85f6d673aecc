#pragma once

#include <atomic>

namespace movra {

// Ctrl-C, SIGTERM and SIGHUP stop the walk: the first one sets the flag, so that the scan ends
// with what it counted; a second one ends the program at once, by that signal. A repeat of the
// first signal from the same sender within a second is the same request and changes nothing:
// timeout(1) sends its signal twice, to the program and to the program's process group.
//
// The signals are blocked in the thread that starts the watch, and so in every thread it starts
// later, and taken by a thread of the watch's own with sigwaitinfo; the walk's system calls never
// see them. Where no thread can be started, a handler takes them instead. Start it once, before
// any other thread.
class InterruptWatch
{
public:
    InterruptWatch();
    InterruptWatch(const InterruptWatch &) = delete;
    InterruptWatch &operator=(const InterruptWatch &) = delete;

    // Set by the first signal; never cleared.
    const std::atomic<bool> &Flag() const;
    // The first signal, or 0 while none came.
    int Signal() const;
};

} // namespace movra
