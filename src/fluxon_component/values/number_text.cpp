#include "fluxon_component/values/number_text.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace qp {

std::optional<double> NumberText::parseDouble(const QString& input) {
    const QString text = input.trimmed();
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    if (re.match(text).hasMatch()) {
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (ok) {
            return v;
        }
        // Out of range: the sign decides the infinity, tiny values become zero.
        const bool negative = text.startsWith(QLatin1Char('-'));
        const bool hugeExp = !text.contains(QStringLiteral("e-")) && !text.contains(QStringLiteral("E-"));
        if (hugeExp) {
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        }
        return negative ? -0.0 : 0.0;
    }
    if (text == QLatin1String("NaN")) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (text == QLatin1String("Infinity") || text == QLatin1String("+Infinity")) {
        return std::numeric_limits<double>::infinity();
    }
    if (text == QLatin1String("-Infinity")) {
        return -std::numeric_limits<double>::infinity();
    }
    return std::nullopt;
}

std::optional<qint64> NumberText::parseInt(const QString& input) {
    const QString text = input.trimmed();
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?\d+$)"));
    if (!re.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

QString NumberText::intText(qint64 value) { return QString::number(value); }

QString NumberText::doubleText(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    if (value == std::trunc(value) && std::fabs(value) < 1e21) {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
        return QString::fromLatin1(buf, int(res.ptr - buf)) + QStringLiteral(".0");
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, int(res.ptr - buf));
}

}  // namespace qp
