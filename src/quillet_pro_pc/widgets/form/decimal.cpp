/*
 * Implements exact decimal arithmetic on a GMP integer mantissa and a power-of-ten scale. Text and
 * doubles are turned into that pair, and addition and comparison first bring both operands to a
 * common scale through align. Rounding works on the integer, so it involves no binary error, and
 * toFixed builds its text from the rounded result. Scales are not reduced, so equal values may be
 * stored with different mantissas.
 */
#include "quillet_pro_pc/widgets/form/decimal.h"

#include <QLocale>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qp {

namespace {

// n must not be negative, as the cast would turn it into a huge exponent. Callers pass a
// difference they have already found to be positive.
mpz_class pow10(std::int64_t n) {
    mpz_class result;
    mpz_ui_pow_ui(result.get_mpz_t(), 10, static_cast<unsigned long>(n));
    return result;
}

// Accepts ASCII digits only, unlike QChar::isDigit, which makes the narrowing to char in parse
// lossless.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

Decimal Decimal::fromInt(long value) { return Decimal(mpz_class(value), 0); }

// Reads sign, digits, fraction and exponent from left to right and gathers the digits without the
// point. "1.25e1" gives digits "125", 2 fraction digits and exponent 1, hence scale 1 and the
// value 12.5.
std::optional<Decimal> Decimal::parse(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::string digits;
    std::int64_t fractionDigits = 0;
    bool anyDigit = false;
    while (i < n && isDigit(text[i])) {
        digits.push_back(static_cast<char>(text[i].unicode()));
        anyDigit = true;
        ++i;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            digits.push_back(static_cast<char>(text[i].unicode()));
            ++fractionDigits;
            anyDigit = true;
            ++i;
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    std::int64_t exponent = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            negativeExponent = text[i] == u'-';
            ++i;
        }
        bool anyExponentDigit = false;
        while (i < n && isDigit(text[i])) {
            anyExponentDigit = true;
            // Stops growing once past the bound, so that no length of digits can overflow it.
            if (exponent <= kMaxExponent) {
                exponent = exponent * 10 + (text[i].unicode() - u'0');
            }
            ++i;
        }
        // An exponent of exactly kMaxExponent still passes; the bound applies to negative
        // exponents too, as the sign is put in afterwards.
        if (!anyExponentDigit || exponent > kMaxExponent) {
            return std::nullopt;
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }
    // Leftover characters, such as a second point or a trailing blank, make the whole text
    // invalid.
    if (i != n) {
        return std::nullopt;
    }
    // The string holds at least one digit here, which matters because mpz_class throws on an empty
    // one. The explicit base 10 keeps leading zeros from being read as an octal prefix.
    mpz_class mantissa(digits, 10);
    if (negative) {
        mantissa = -mantissa;
    }
    std::int64_t scale = fractionDigits - exponent;
    // Keeps the scale from going negative: "1e3" arrives with scale -3 and becomes mantissa 1000
    // with scale 0.
    if (scale < 0) {
        mantissa *= pow10(-scale);
        scale = 0;
    }
    return Decimal(std::move(mantissa), scale);
}

// Splits the double into a 53-bit integer times a power of two, then rewrites that as a decimal.
// For 0.5 the integer is 2^52 and e is -53, so the mantissa is 2^52 * 5^53 with scale 53.
std::optional<Decimal> Decimal::fromDoubleExact(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    if (value == 0) {
        return Decimal();
    }
    int exp2 = 0;
    const double fraction = std::frexp(std::fabs(value), &exp2);
    // 53 significant bits make an exact integer.
    const auto bits = static_cast<unsigned long long>(std::ldexp(fraction, 53));
    std::int64_t e = std::int64_t(exp2) - 53;
    mpz_class mantissa;
    // Imports the 64-bit value as one native word, because unsigned long has only 32 bits on some
    // platforms, Windows among them.
    mpz_import(mantissa.get_mpz_t(), 1, -1, sizeof(bits), 0, 0, &bits);
    std::int64_t scale = 0;
    if (e >= 0) {
        mantissa <<= static_cast<mp_bitcnt_t>(e);
    } else {
        // m / 2^k = m * 5^k / 10^k
        mpz_class five;
        mpz_ui_pow_ui(five.get_mpz_t(), 5, static_cast<unsigned long>(-e));
        mantissa *= five;
        scale = -e;
    }
    if (value < 0) {
        mantissa = -mantissa;
    }
    return Decimal(std::move(mantissa), scale);
}

std::optional<Decimal> Decimal::fromDoubleShortest(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // The text may come in exponent form, such as "1e+21", which parse accepts; a double's
    // exponents stay far below kMaxExponent.
    return parse(QString::number(value, 'g', QLocale::FloatingPointShortest));
}

Decimal Decimal::rounded(int fractionDigits) const {
    fractionDigits = std::max(0, fractionDigits);
    // Nothing to cut off. The result may keep fewer places than asked for, which toFixed makes up
    // for.
    if (scale_ <= fractionDigits) {
        return *this;
    }
    const mpz_class divisor = pow10(scale_ - fractionDigits);
    // Rounding the magnitude makes halves go away from zero on both sides. For 2.345 to 2 places,
    // 2345 / 10 gives 234 remainder 5, and 2 * 5 >= 10 lifts it to 235; -2.345 becomes -2.35
    // likewise.
    mpz_class magnitude = abs(mantissa_);
    mpz_class quotient;
    mpz_class remainder;
    mpz_tdiv_qr(quotient.get_mpz_t(), remainder.get_mpz_t(), magnitude.get_mpz_t(), divisor.get_mpz_t());
    if (2 * remainder >= divisor) {
        quotient += 1;
    }
    if (isNegative()) {
        quotient = -quotient;
    }
    return Decimal(std::move(quotient), fractionDigits);
}

QString Decimal::toFixed(int fractionDigits) const {
    fractionDigits = std::max(0, fractionDigits);
    Decimal r = rounded(fractionDigits);
    // Bring the mantissa to exactly `fractionDigits` places.
    mpz_class m = r.mantissa_;
    if (r.scale_ < fractionDigits) {
        m *= pow10(fractionDigits - r.scale_);
    }
    // Taken from the rounded mantissa, so -0.4 with 0 digits prints "0" and not "-0".
    const bool negative = sgn(m) < 0;
    std::string digits = mpz_class(abs(m)).get_str(10);
    if (fractionDigits > 0) {
        // Pads so that a digit stands before the point: 0.05 with 2 places has digits "5", becomes
        // "005" and then "0.05".
        if (digits.size() <= static_cast<size_t>(fractionDigits)) {
            digits.insert(0, static_cast<size_t>(fractionDigits) + 1 - digits.size(), '0');
        }
        digits.insert(digits.size() - static_cast<size_t>(fractionDigits), 1, '.');
    }
    if (negative) {
        digits.insert(0, 1, '-');
    }
    return QString::fromLatin1(digits.c_str());
}

// 1.25 is passed on as "125e-2". A value beyond the range of double, such as 1e4000, comes back as
// infinity.
double Decimal::toDouble() const {
    // "<integer>e-<scale>" has no decimal point, so the locale plays no part; strtod rounds correctly.
    const std::string text = mantissa_.get_str(10) + "e-" + std::to_string(scale_);
    return std::strtod(text.c_str(), nullptr);
}

Decimal Decimal::operator-() const { return Decimal(-mantissa_, scale_); }

// Only ever scales up, so no digit is lost: 1.5 and 0.25 become 150 and 25 at scale 2.
void Decimal::align(const Decimal& a, const Decimal& b, mpz_class& ma, mpz_class& mb, std::int64_t& scale) {
    scale = std::max(a.scale_, b.scale_);
    ma = a.mantissa_;
    mb = b.mantissa_;
    if (a.scale_ < scale) {
        ma *= pow10(scale - a.scale_);
    }
    if (b.scale_ < scale) {
        mb *= pow10(scale - b.scale_);
    }
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    mpz_class ma;
    mpz_class mb;
    std::int64_t scale = 0;
    Decimal::align(a, b, ma, mb, scale);
    return Decimal(ma + mb, scale);
}

Decimal operator-(const Decimal& a, const Decimal& b) { return a + (-b); }

// Compares values, not representations: 1.5 and 1.50 are equal although their mantissas are 15 and
// 150. The header's operator== relies on this.
std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    mpz_class ma;
    mpz_class mb;
    std::int64_t scale = 0;
    Decimal::align(a, b, ma, mb, scale);
    const int c = cmp(ma, mb);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

Decimal Decimal::clamped(const Decimal& low, const Decimal& high) const {
    // The upper bound is applied first and the lower one last, which is what lets low win when the
    // bounds cross.
    const Decimal& capped = *this > high ? high : *this;
    return capped < low ? low : capped;
}

}  // namespace qp
