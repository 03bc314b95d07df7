/*
 * Formats the elapsed time of a measured task and writes it to the debug output.
 */
#include "fluxon_component/extensions/kw_async_measure.h"

#include <QDebug>

namespace qp {

QString AsyncMeasure::timingReportLine(const QString& label, qint64 elapsedMicroseconds) {
    // Integer division drops the remainder: 1999 microseconds show as 1 ms.
    return QStringLiteral("任务 %1 耗时: %2 ms Or %3 microseconds")
        .arg(label, QString::number(elapsedMicroseconds / 1000), QString::number(elapsedMicroseconds));
}

void AsyncMeasure::reportTiming(const QString& label, qint64 elapsedMicroseconds) {
    qDebug().noquote() << timingReportLine(label, elapsedMicroseconds);
}

}  // namespace qp
