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

// Real numbers as text, in three named forms.
//
// The server's form, used in stored documents, server answers and logs: the shortest text that
// reads back to the same double, plain digits from 1e-6 up to below 1e21 with ".0" on integral
// values ("100000.0", "1.1", "0.0001"), an exponent outside ("1e-7", "1.5e+21"); "NaN",
// "Infinity", "-Infinity".
QString doubleText(double value);

// The shortest text that reads back to the same double, as Qt writes it: no ".0" on integral values,
// an exponent whenever that is shorter ("1e+05", "0.1").
QString shortest(double value);

// Exactly `digits` fraction digits, rounded ("2.50" for 2.5 with 2 digits).
QString fixed(double value, int digits);

}  // namespace qp::NumberText
