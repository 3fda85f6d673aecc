#include "core/extents.h"

#include <gtest/gtest.h>
#include <linux/fiemap.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace movra {
namespace {

AllocationUnit SharingUnit()
{
    AllocationUnit unit;
    unit.Bytes = 4096;
    unit.MayShare = true;
    return unit;
}

// A file of one unit whose only extent may be shared, starting at physical.
ExtentMeter::FileUse OneSharedUnit(ExtentMeter &meter, int64_t physical)
{
    const FileExtent extent {0, physical, 4096, FIEMAP_EXTENT_SHARED};
    return meter.Classify(4096, &extent, 1);
}

TEST(ExtentMeterTest, AnExtentStartIsAllocatedOnceAndSharedAfter)
{
    // Starts on and off the 4 KiB boundary, at 0, next to each other, on both sides of a
    // 128 MiB boundary and far out in the address space.
    const std::vector<int64_t> starts {0, 4096, 8192, 512, 4097, (int64_t(1) << 27) - 4096,
        int64_t(1) << 27, (int64_t(1) << 27) + 4096, int64_t(1) << 40, (int64_t(1) << 62) + 12288,
        INT64_MAX - 4095};
    ExtentMeter meter(SharingUnit());
    for (const int64_t start : starts) {
        SCOPED_TRACE(start);
        const ExtentMeter::FileUse first = OneSharedUnit(meter, start);
        EXPECT_EQ(first.Allocated, 4096);
        EXPECT_EQ(first.Shared, 0);
    }
    for (const int64_t start : starts) {
        SCOPED_TRACE(start);
        const ExtentMeter::FileUse again = OneSharedUnit(meter, start);
        EXPECT_EQ(again.Allocated, 0);
        EXPECT_EQ(again.Shared, 4096);
    }
    // Another meter (another walk) has seen none of them.
    ExtentMeter fresh(SharingUnit());
    EXPECT_EQ(OneSharedUnit(fresh, 4096).Allocated, 4096);
}

TEST(ExtentMeterTest, WalkersMeetingTheSameStartsCountEachOnce)
{
    // Many leaves (one for each 128 MiB), so that the directory of leaves grows while the
    // walkers read it.
    constexpr int64_t Starts = 5000;
    constexpr int Walkers = 8;
    ExtentMeter meter(SharingUnit());
    std::atomic<int64_t> allocated {0};
    std::atomic<int64_t> shared {0};
    std::vector<std::thread> walkers;
    for (int w = 0; w < Walkers; ++w) {
        walkers.emplace_back([&, w] {
            for (int64_t i = 0; i < Starts; ++i) {
                const int64_t at = (i * 7919 + w * 131) % Starts;
                const ExtentMeter::FileUse use = OneSharedUnit(meter, at * (int64_t(1) << 26));
                allocated += use.Allocated.SaturatedInt64();
                shared += use.Shared.SaturatedInt64();
            }
        });
    }
    for (std::thread &walker : walkers)
        walker.join();
    EXPECT_EQ(allocated.load(), Starts * 4096);
    EXPECT_EQ(shared.load(), (Walkers - 1) * Starts * 4096);
}

} // namespace
} // namespace movra
