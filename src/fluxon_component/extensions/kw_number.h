// Extension families on numbers: fixed-decimal texts, zero padding, snapping to tenths and halves,
// angle normalisation and printer-dot conversion.
#pragma once

#include <QSizeF>
#include <QString>

namespace qp {

namespace NumToStringExt {
// The value printed with exactly `fractionDigits` decimals; then, only when the text holds a ".",
// every trailing "0" is removed and after that one trailing "." ("1.50" -> "1.5", "2.0" -> "2";
// "100" with 0 decimals stays "100").
QString toStringRemoveAdditionZeroAsFixed(double value, int fractionDigits);
}  // namespace NumToStringExt

namespace ConvertIntKW {
// The decimal text of the value left-padded with "0" to `width` characters; a text already as wide
// or wider is returned unchanged (never cut). A negative value keeps its sign in front of the
// zeros ("-05" for -5 with width 3).
QString toPadLeftZero(qint64 value, int width);
}  // namespace ConvertIntKW

namespace ConvertDoubleKW {
// The value rounded up to one decimal: ceil(value x 10) / 10, computed as written (binary noise in
// value x 10 counts, as it always has for the callers' stroke widths).
double fixedToType(double value);

// The value snapped to a step of 0.5: tenths 0..2 go down to the whole number, 3..7 become .5,
// 8 and 9 carry to the next whole number. The tenths digit of a negative value is taken from
// below, so -1.23 gives -1.0 (and -1.26 gives -1.5). Non-finite values come back unchanged.
double fixed1ToZeroOrFive(double value);

// Angle in degrees brought into [0, 360).
double kwNormalizedAngle(double degrees);

// True when the normalised angle is exactly 90 or exactly 270.
bool kwIsVerticalAngle(double degrees);

// (degrees + 90) mod 360, never negative.
double kwRotated90Within360(double degrees);
}  // namespace ConvertDoubleKW

namespace ConvertSizeKW {
// Printer dots to millimetres at 12 dots per millimetre.
QSizeF dotToMm(const QSizeF& dots);
}  // namespace ConvertSizeKW

namespace detail {
// Floating modulo whose result takes the sign of the divisor (never negative for a positive divisor).
double floorMod(double value, double divisor);
}  // namespace detail

}  // namespace qp
