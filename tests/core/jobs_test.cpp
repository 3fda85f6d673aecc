#include "core/jobs.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <vector>

namespace movra {
namespace {

// taskset and container limits narrow the processors a process may use: the default takes one
// thread for each of those, not for each processor of the machine.
TEST(JobsTest, DefaultFollowsTheProcessorsThisThreadMayRunOn)
{
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &saved))
            allowed.push_back(cpu);
    }
    EXPECT_EQ(DefaultJobs(), static_cast<int>(allowed.size()));
    for (const size_t count : {size_t(1), size_t(2)}) {
        if (allowed.size() < count)
            continue;
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        for (size_t i = 0; i < count; ++i)
            CPU_SET(allowed[i], &narrow);
        ASSERT_EQ(::sched_setaffinity(0, sizeof narrow, &narrow), 0);
        EXPECT_EQ(DefaultJobs(), static_cast<int>(count));
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
}

} // namespace
} // namespace movra
