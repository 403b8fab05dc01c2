// ratios.h -- each figure of the benchmarks as a ratio to a baseline measured in the same run.
#pragma once

// Registers "subject / baseline" to be printed after the run (names as given to BENCHMARK).
int addRatio(const char* subject, const char* baseline);
#define BENCH_RATIO(subject, baseline) \
    [[maybe_unused]] static const int ratio_##subject##_##baseline = addRatio(#subject, #baseline)
