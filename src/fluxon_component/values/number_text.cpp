/*
 * Converts between numbers and their stored text. Both parsers trim the input and let a regular
 * expression settle the spelling before Qt converts it, so a conversion that then fails points to
 * the range and not to the syntax. doubleText lays out the shortest digits from std::to_chars
 * itself, while the other two writers leave the layout to QString::number.
 */
#include "fluxon_component/values/number_text.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace qp {

std::optional<double> NumberText::parseDouble(const QString& input) {
    const QString text = input.trimmed();
    // The two alternatives need at least one digit: "5." and ".5" pass, while "." and "0x1F" do
    // not.
    static const QRegularExpression re(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    if (re.match(text).hasMatch()) {
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (ok) {
            return v;
        }
        // Out of range: the sign decides the infinity, tiny values become zero.
        const bool negative = text.startsWith(QLatin1Char('-'));
        // Reached only when Qt refuses well-formed text: "1e400" gives infinity and "-1e-400"
        // gives -0.0.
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
    // "9223372036854775808", one above the largest qint64, passes the pattern but fails here and
    // gives none.
    const qint64 v = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

QString NumberText::doubleText(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("NaN");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    if (value == 0) {
        // -0.0 equals 0 and is not below 0, so only signbit can keep its sign.
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
    }
    char buf[64];
    // Without a precision argument to_chars gives the shortest digits that read back exactly. The
    // sign is left out here and put back at the end, so the layout below sees digits only.
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const std::string sci(buf, r.ptr);
    const auto ePos = sci.find('e');
    std::string digits = sci.substr(0, ePos);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int k = int(digits.size());
    // 1234.5 is written "1.2345e+03": digits "12345", k = 5, n = 4, so the point goes after the
    // fourth digit.
    const int n = std::stoi(sci.substr(ePos + 1)) + 1;  // value = 0.d1..dk * 10^n
    std::string out;
    if (k <= n && n <= 21) {
        // 100000 has digits "1" and n = 6, so five zeros are added: "100000.0".
        out = digits + std::string(size_t(n - k), '0') + ".0";
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, size_t(n)) + "." + digits.substr(size_t(n));
    } else if (-6 < n && n <= 0) {
        // 0.0001 has n = -3, which puts three zeros between the point and the digit.
        out = "0." + std::string(size_t(-n), '0') + digits;
    } else {
        // The exponent counts from after the first digit, one less than n: 1e-7 has n = -6 and e =
        // -7.
        const int e = n - 1;
        out = digits.substr(0, 1);
        if (k > 1) {
            out += "." + digits.substr(1);
        }
        out += e < 0 ? "e-" : "e+";
        out += std::to_string(std::abs(e));
    }
    if (value < 0) {
        out.insert(out.begin(), '-');
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString NumberText::shortest(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

QString NumberText::fixed(double value, int digits) { return QString::number(value, 'f', digits); }

}  // namespace qp
