/*
 * Maps IPP reason keywords and job-state numbers to the client's enums and formats a printer state
 * as text through the enum tables.
 */
#include "ipp/models/ipp_models.h"

#include <QStringList>

namespace qp {

IppPrinterStateReason IppPrinterStateReasonExt::from(const QString& text) {
    if (text == QLatin1String("none")) {
        return IppPrinterStateReason::none;
    }
    // Three keywords share one value, so the result no longer tells a report from an error.
    if (text == QLatin1String("media-empty-report") || text == QLatin1String("media-empty-error") ||
        text == QLatin1String("media-needed-error")) {
        return IppPrinterStateReason::mediaEmptyReport;
    }
    if (text == QLatin1String("cover-open")) {
        return IppPrinterStateReason::coverOpen;
    }
    if (text == QLatin1String("spool-area-full")) {
        return IppPrinterStateReason::spoolAreaFull;
    }
    return IppPrinterStateReason::unkown;
}

QString IppPrinterStateResponse::toString() const {
    QStringList reasons;
    for (auto r : printerStateReasons) {
        reasons << kIppPrinterStateReasonTable.toString(r);
    }
    return QStringLiteral("IppPrinterStateResponse{printerStateReasons: [") + reasons.join(QStringLiteral(", ")) +
           QStringLiteral("], printerState: ") + kIppPrinterStateTable.toString(printerState) + QStringLiteral("}");
}

// The range is tested on the full 64 bits before narrowing; 4294967299 would otherwise be cut to 3
// and read as pending.
std::optional<IppJobState> IppJobStateExt::from(qint64 value) {
    if (value < 3 || value > 9) {
        return std::nullopt;
    }
    return kIppJobStateTable.fromCode(int(value));
}

}  // namespace qp
