#include "platform/random.h"

#include <chrono>

namespace {

uint32_t g_seed = 0;

} // namespace

int Random(int n)
{
    if (n <= 0) {
        return 0;
    }
    // A 32-bit linear congruential step; the high bits of the product with n give a value in range
    // without the bias of taking a remainder.
    g_seed = g_seed * 1664525u + 1013904223u;
    return static_cast<int>((static_cast<uint64_t>(g_seed) * static_cast<uint32_t>(n)) >> 32);
}

void Randomize()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    g_seed =
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetRandSeed(uint32_t seed)
{
    g_seed = seed;
}

uint32_t RandSeed()
{
    return g_seed;
}
