// Exact decimal numbers for the number fields: an arbitrary-precision integer with a decimal scale,
// so that steps such as 0.1 add up exactly and rounding is decided on the true value.
//
// Why not a 64-bit integer with a scale: the field's shown value is the owner's real number rounded
// on its exact binary value (`FormNumberField::initialText` uses `fromDoubleExact`, which needs up to
// 1074 fraction digits: 1.15 is 1.149999... and shows "1.1"), and a typed entry may carry an exponent
// up to kMaxExponent, which is compared and clamped against the bounds before it is rejected. Neither
// fits 19 digits.
#pragma once

#include <gmpxx.h>

#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>

namespace qp {

class Decimal {
  public:
    // Exponents beyond this size are not numbers here: a typed "1e999999999" would otherwise ask
    // for a billion-digit integer.
    static constexpr std::int64_t kMaxExponent = 4000;

    Decimal() = default;
    static Decimal fromInt(long value);

    // The text form: an optional "+" or "-", digits with an optional "." and further digits (at
    // least one digit in all), and an optional exponent ("e" or "E", an optional sign, at least one
    // digit). Nothing else, no blanks. "1.", ".5", "-0.", "007", "1e3" and "+2" are numbers; "",
    // "-", ".", "1e" and " 1" are not.
    static std::optional<Decimal> parse(QStringView text);
    // The exact value that a real number holds (0.1 gives 0.1000000000000000055511151231257827...);
    // none for NaN and infinities.
    static std::optional<Decimal> fromDoubleExact(double value);
    // The value of the shortest decimal text that reads back to the same real number (0.1 gives
    // exactly one tenth); none for NaN and infinities.
    static std::optional<Decimal> fromDoubleShortest(double value);

    // Rounded to `fractionDigits` places, halves away from zero.
    Decimal rounded(int fractionDigits) const;
    // Fixed notation with exactly `fractionDigits` fraction digits after rounding half away from
    // zero; no point for 0 digits; a minus sign only when the rounded value is below zero.
    QString toFixed(int fractionDigits) const;
    // The nearest real number.
    double toDouble() const;

    bool isNegative() const { return sgn(mantissa_) < 0; }
    bool isZero() const { return sgn(mantissa_) == 0; }

    Decimal operator-() const;
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
    friend bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

    // The value kept within [low, high] (low wins should the bounds cross).
    Decimal clamped(const Decimal& low, const Decimal& high) const;

  private:
    Decimal(mpz_class mantissa, std::int64_t scale) : mantissa_(std::move(mantissa)), scale_(scale) {}
    // Both values brought to the larger scale.
    static void align(const Decimal& a, const Decimal& b, mpz_class& ma, mpz_class& mb, std::int64_t& scale);

    // value = mantissa_ / 10^scale_, scale_ >= 0.
    mpz_class mantissa_ = 0;
    std::int64_t scale_ = 0;
};

}  // namespace qp
