/*
 * Counts the processors open to this process, clamped to 1 because sysconf returns -1 on failure.
 */
#include "core/jobs.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

namespace movra {

int DefaultJobs()
{
    cpu_set_t cpus;
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        return std::max(CPU_COUNT(&cpus), 1);
    return std::max(static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)), 1);
}

} // namespace movra
