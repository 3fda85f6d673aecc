#pragma once

#include <cstdint>

namespace movra::testing {

// Installs a seccomp filter on the calling thread (and what it runs later) that answers one
// system call with the given action, SECCOMP_RET_ERRNO | error or SECCOMP_RET_USER_NOTIF say,
// and allows every other. Returns what seccomp returns: 0, or with
// SECCOMP_FILTER_FLAG_NEW_LISTENER the listener's descriptor; -1 where filters are unavailable,
// as on an architecture whose calls it does not know. Calls of other architectures (a 32-bit
// program's on a 64-bit kernel) are allowed.
int FilterSystemCall(long number, uint32_t action, unsigned flags = 0);

} // namespace movra::testing
