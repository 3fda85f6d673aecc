#pragma once

#include <cstdint>
#include <initializer_list>

namespace movra::testing {

// Installs a seccomp filter on the calling thread (and what it runs later) that answers the
// given system calls with the given action, SECCOMP_RET_ERRNO | error or SECCOMP_RET_USER_NOTIF
// say, and allows every other. Returns what seccomp returns: 0, or with
// SECCOMP_FILTER_FLAG_NEW_LISTENER the listener's descriptor; -1 where filters are unavailable,
// and on every architecture but x86_64, whose system-call numbers the callers give.
int FilterSystemCalls(std::initializer_list<long> numbers, uint32_t action, unsigned flags = 0);
inline int FilterSystemCall(long number, uint32_t action, unsigned flags = 0)
{
    return FilterSystemCalls({number}, action, flags);
}

} // namespace movra::testing
