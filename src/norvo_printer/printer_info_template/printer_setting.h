#pragma once

#include <QSizeF>
#include <QString>
#include <cstddef>
#include <functional>

#include "norvo_picture/enums/print_rotate_type.h"
#include "norvo_printer/enums/auto_dotted_type.h"
#include "norvo_printer/enums/paper_type.h"

namespace qp {

// The printer settings of one print job. A plain value, compared and hashed by all eleven fields.
struct PrinterSetting {
    double speed = 0.0;
    int density = 0;
    PaperType paperType = PaperType::gap;
    double paperWidth = 0.0;   // mm
    double paperHeight = 0.0;  // mm
    double xOffset = 0.0;
    double yOffset = 0.0;
    double xReference = 0.0;                   // mm
    double yReference = 0.0;                   // mm
    double feedLengthBeforePrintTattoo = 0.0;  // mm
    AutoDottedType autoDottedType = AutoDottedType::off;

    QSizeF oriPageSize() const { return QSizeF(paperWidth, paperHeight); }
    // Width and height swap for a quarter or three-quarter turn.
    QSizeF rotatedPageSize(PrintRotateType rotate) const;
    // "PrinterSetting{speed: 4.0, density: 8, paperType: PaperType.gap, ...}" for logs.
    QString toString() const;

    friend bool operator==(const PrinterSetting&, const PrinterSetting&) = default;
};

size_t qHash(const PrinterSetting& s, size_t seed = 0);

}  // namespace qp

template <>
struct std::hash<qp::PrinterSetting> {
    size_t operator()(const qp::PrinterSetting& s) const noexcept { return qp::qHash(s); }
};
