/*
 * Formats and rounds numbers, normalises angles in degrees and converts printer dots. The angle
 * functions rest on floorMod, which keeps results from going negative where fmod would. The text
 * functions build on QString::number and then trim or pad.
 */
#include "fluxon_component/extensions/kw_number.h"

#include <cmath>
#include <cstdint>

namespace qp {

namespace detail {
double floorMod(double value, double divisor) {
    // fmod takes the sign of the value, so a result of the other sign is shifted by one divisor:
    // -90 by 360 gives -90, then 270.
    double r = std::fmod(value, divisor);
    if (r != 0.0 && ((r < 0.0) != (divisor < 0.0))) {
        r += divisor;
    }
    return r;
}
}  // namespace detail

QString NumToStringExt::toStringRemoveAdditionZeroAsFixed(double value, int fractionDigits) {
    QString text = QString::number(value, 'f', fractionDigits < 0 ? 0 : fractionDigits);
    // Without a point the zeros are part of the whole number and must stay.
    if (!text.contains(QLatin1Char('.'))) {
        return text;
    }
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text;
}

QString ConvertIntKW::toPadLeftZero(qint64 value, int width) {
    if (value < 0) {
        // Zeros go between the sign and the digits; the sign counts towards the width.
        QString digits = QString::number(value).mid(1);
        return QLatin1Char('-') + digits.rightJustified(width - 1, QLatin1Char('0'));
    }
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

double ConvertDoubleKW::fixedToType(double value) { return std::ceil(value * 10) / 10; }

double ConvertDoubleKW::fixed1ToZeroOrFive(double value) {
    // Beyond 2^53 / 10 a double has no tenths left to snap.
    if (!std::isfinite(value) || std::fabs(value) > 9.0e14) {
        return value;
    }
    std::int64_t n = std::llround(value * 10);  // halves away from zero
    // Makes the digit non-negative for negative values too: -1.23 gives n = -12 and d = 8, so n
    // drops to -20, rises to -10 and yields -1.0.
    std::int64_t d = ((n % 10) + 10) % 10;
    n -= d;
    if (d >= 3 && d <= 7) {
        n += 5;
    } else if (d >= 8) {
        n += 10;
    }
    return static_cast<double>(n) / 10.0;
}

double ConvertDoubleKW::kwNormalizedAngle(double degrees) {
    // The second pass matters for tiny negative angles: -1e-20 + 360 rounds to 360 itself, which
    // this pass turns into 0.
    return detail::floorMod(detail::floorMod(degrees, 360.0) + 360.0, 360.0);
}

bool ConvertDoubleKW::kwIsVerticalAngle(double degrees) {
    const double a = kwNormalizedAngle(degrees);
    return a == 90.0 || a == 270.0;
}

double ConvertDoubleKW::kwRotated90Within360(double degrees) { return detail::floorMod(degrees + 90.0, 360.0); }

QSizeF ConvertSizeKW::dotToMm(const QSizeF& dots) { return {dots.width() / 12.0, dots.height() / 12.0}; }

}  // namespace qp
