// What every benchmark program shares: the allocator settings the application uses (unless
// QP_BENCH_DEFAULT_MALLOC=1 asks for glibc's defaults, to measure what they cost) and the run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "fluxon_component/platform/memory_tuning.h"

namespace qp::bench {

// True when the run uses the application's allocator settings.
inline bool applyAllocatorSettings() {
    const char* plain = std::getenv("QP_BENCH_DEFAULT_MALLOC");
    if (plain && std::strcmp(plain, "1") == 0) {
        return false;
    }
    return MemoryTuning::keepLargeBuffers();
}

// Runs the registered benchmarks; `tuned` says whether applyAllocatorSettings took effect.
inline int runBenchmarks(int argc, char** argv, bool tuned) {
    benchmark::AddCustomContext("allocator", tuned ? "large buffers kept" : "glibc defaults");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A benchmark program's whole main: the allocator settings first, then the run.
inline int benchmarkMain(int argc, char** argv) {
    const bool tuned = applyAllocatorSettings();
    return runBenchmarks(argc, argv, tuned);
}

}  // namespace qp::bench
