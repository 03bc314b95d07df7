// What every benchmark program shares: the allocator settings the application uses (unless
// QP_BENCH_DEFAULT_MALLOC=1 asks for glibc's defaults, to measure what they cost) and the run.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "fluxon_component/platform/memory_tuning.h"

namespace qp::bench {

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); 0 when it cannot be read.
inline double statusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stod(line.substr(field.size() + 1));
        }
    }
    return 0;
}

// Starts a new resident peak: freed heap goes back to the system first (so an earlier run's memory
// does not hide this run's), then the kernel sets the high-water mark back to the current resident
// size. Answers that size in MiB, the baseline of the new peak.
inline double startResidentPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKb("VmRSS") / 1024;
}

// The resident high-water mark in MiB since the last startResidentPeak.
inline double residentPeakMb() { return statusKb("VmHWM") / 1024; }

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
