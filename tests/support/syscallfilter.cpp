/*
 * Builds a classic BPF program from the list of system-call numbers and hands it to seccomp. The
 * program checks the architecture first, because the same numbers mean other calls elsewhere, then
 * compares the call's number with each listed one.
 */
#include "tests/support/syscallfilter.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

namespace movra::testing {

int FilterSystemCalls(std::initializer_list<long> numbers, uint32_t action, unsigned flags)
{
#if defined(__x86_64__)
    std::vector<sock_filter> filter {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    // One test per number: a match jumps to the action at the end, past the tests after it and
    // the final allow.
    auto left = static_cast<unsigned char>(numbers.size());
    for (const long number : numbers) {
        // For two numbers, the first test jumps 2 on a match, over the second test and the allow,
        // and the second jumps 1. Offsets are eight bits wide, so the list can hold at most 255
        // numbers.
        --left;
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number),
            static_cast<unsigned char>(left + 1), 0));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, action));
    const sock_fprog program {static_cast<unsigned short>(filter.size()), filter.data()};
    // Without this, the kernel refuses a filter from a thread that lacks CAP_SYS_ADMIN.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -1;
    return static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program));
#else
    static_cast<void>(numbers);
    static_cast<void>(action);
    static_cast<void>(flags);
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace movra::testing
