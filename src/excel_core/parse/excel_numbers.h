// Decimal number texts as spreadsheet files write them.
#pragma once

#include <QStringView>
#include <optional>

namespace qp::ExcelNumbers {

// An optional sign and ASCII digits that fit in 64 bits ("00123" is 123).
std::optional<qint64> parseInteger(QStringView text);

// An optional sign, digits with an optional fraction (or a fraction alone) and an optional exponent;
// finite results only.
std::optional<double> parseReal(QStringView text);

}  // namespace qp::ExcelNumbers
