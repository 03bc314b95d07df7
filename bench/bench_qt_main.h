// The main function of benchmarks that need a Qt application object: test-mode standard paths,
// the offscreen platform for GUI applications, then Google Benchmark's usual run.
#pragma once

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QStandardPaths>

namespace qp::bench {

template <typename Application>
int runWithApplication(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    Application app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}

}  // namespace qp::bench
