// The main function of benchmarks that need a Qt application object: the allocator settings,
// test-mode standard paths, the offscreen platform for GUI applications, then the usual run.
#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QStandardPaths>

#include "bench_support.h"

namespace qp::bench {

template <typename Application>
int runWithApplication(int argc, char** argv) {
    const bool tuned = applyAllocatorSettings();
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    Application app(argc, argv);
    return runBenchmarks(argc, argv, tuned);
}

}  // namespace qp::bench
