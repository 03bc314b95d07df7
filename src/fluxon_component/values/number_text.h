// Numbers written as text in stored documents: parsing and the shortest decimal form.
#pragma once

#include <QString>
#include <optional>

namespace qp::NumberText {

// A decimal number after trimming blanks: optional sign, digits with an optional fraction (or a
// fraction alone), optional exponent; also "NaN" and "Infinity" with an optional sign.
std::optional<double> parseDouble(const QString& text);

// A decimal integer after trimming blanks, optional sign; none when it does not fit 64 bits.
std::optional<qint64> parseInt(const QString& text);

// Integral values without a fraction ("110"); others as the shortest text that reads back to the
// same double, with at least one fractional digit ("1.1", "2.0" only when not integral).
QString intText(qint64 value);
QString doubleText(double value);

}  // namespace qp::NumberText
