// baselines.h -- the plain copies the figures are held against, written so that they are what they say.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// One warm copy of `bytes` bytes in a single call, the C library's fastest path for the size (on this
// machine the same frame copied 4 KB at a time, through `rep movsb`, takes four times as long). Both ends
// are escaped, so the compiler can neither drop the copy nor hoist it out of the loop; the benchmark's
// first iterations bring both buffers into the cache.
inline void copyWarm(uint8_t* to, const uint8_t* from, size_t bytes) {
    benchmark::DoNotOptimize(from);
    std::memcpy(to, from, bytes);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
}

// The same for a fill.
inline void setWarm(uint8_t* to, uint8_t value, size_t bytes) {
    benchmark::DoNotOptimize(value);
    std::memset(to, value, bytes);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
}
