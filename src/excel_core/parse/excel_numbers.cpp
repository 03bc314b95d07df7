/*
 * Parses number texts strictly: the text is copied as ASCII into a stack buffer, its whole form is
 * checked by hand, and only then does std::from_chars convert it, independent of the locale.
 * Nothing is trimmed, so a space anywhere gives no value.
 */
#include "excel_core/parse/excel_numbers.h"

#include <charconv>
#include <cmath>

namespace qp::ExcelNumbers {

namespace {

// The text as ASCII in buf without a leading '+'; false when it is too long or not ASCII.
bool toAscii(QStringView text, char* buf, size_t size, size_t& length) {
    // Keeps the copy inside buf: at most 31 characters for an integer and 399 for a real, a
    // leading '+' included.
    if (text.isEmpty() || size_t(text.size()) >= size) {
        return false;
    }
    size_t n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u >= 128) {
            return false;
        }
        // std::from_chars accepts no leading '+'. A lone "+" leaves nothing and fails at the end.
        if (i == 0 && u == u'+') {
            continue;
        }
        buf[n++] = char(u);
    }
    length = n;
    return n > 0;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<qint64> parseInteger(QStringView text) {
    char buf[32];
    size_t n = 0;
    if (!toAscii(text, buf, sizeof buf, n)) {
        return std::nullopt;
    }
    size_t i = buf[0] == '-' ? 1 : 0;
    if (i == n) {
        return std::nullopt;
    }
    for (size_t j = i; j < n; ++j) {
        if (!isDigit(buf[j])) {
            return std::nullopt;
        }
    }
    qint64 value = 0;
    const auto r = std::from_chars(buf, buf + n, value);
    // Digits that do not fit are refused, not clamped: 9223372036854775807 passes,
    // 9223372036854775808 gives none.
    if (r.ec != std::errc() || r.ptr != buf + n) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> parseReal(QStringView text) {
    char buf[400];
    size_t n = 0;
    if (!toAscii(text, buf, sizeof buf, n)) {
        return std::nullopt;
    }
    // This scan settles the form, since std::from_chars would also take "inf" and "nan".
    size_t i = buf[0] == '-' ? 1 : 0;
    size_t intDigits = 0;
    while (i < n && isDigit(buf[i])) {
        ++i;
        ++intDigits;
    }
    size_t fracDigits = 0;
    if (i < n && buf[i] == '.') {
        ++i;
        while (i < n && isDigit(buf[i])) {
            ++i;
            ++fracDigits;
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
    if (intDigits + fracDigits == 0) {
        return std::nullopt;
    }
    if (i < n && (buf[i] == 'e' || buf[i] == 'E')) {
        ++i;
        if (i < n && (buf[i] == '+' || buf[i] == '-')) {
            ++i;
        }
        size_t expDigits = 0;
        while (i < n && isDigit(buf[i])) {
            ++i;
            ++expDigits;
        }
        // Without this check "1e" would reach the conversion, which reads the 1 and stops before
        // the e.
        if (expDigits == 0) {
            return std::nullopt;
        }
    }
    if (i != n) {
        return std::nullopt;
    }
    double value = 0;
    const auto r = std::from_chars(buf, buf + n, value);
    if (r.ptr != buf + n || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
        return std::nullopt;
    }
    // A well-formed text can still lie outside the range of a double, such as 1e999.
    if (r.ec == std::errc::result_out_of_range || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace qp::ExcelNumbers
