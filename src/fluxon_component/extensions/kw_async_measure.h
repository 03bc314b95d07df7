// Timing of an asynchronous result: awaits it while a stopwatch runs, writes one console line with
// the label and the elapsed time, and yields the same value. A failure of the awaited task passes
// through and writes nothing.
#pragma once

#include <qcoro/qcorotask.h>

#include <QElapsedTimer>
#include <QString>
#include <type_traits>
#include <utility>

namespace qp {

namespace AsyncMeasure {

// The report line: "任务 <label> 耗时: <ms> ms Or <µs> microseconds" (milliseconds whole, truncated).
QString timingReportLine(const QString& label, qint64 elapsedMicroseconds);

// Writes the report line to the debug console (qDebug, in every build type).
void reportTiming(const QString& label, qint64 elapsedMicroseconds);

template <typename T>
QCoro::Task<T> kwMeasureTime(QCoro::Task<T> task, QString label) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        reportTiming(label, stopwatch.nsecsElapsed() / 1000);
    } else {
        T value = co_await std::move(task);
        reportTiming(label, stopwatch.nsecsElapsed() / 1000);
        co_return value;
    }
}

}  // namespace AsyncMeasure

}  // namespace qp
