/*
 * Checks how Decimal reads text, rounds to a number of digits, adds, compares and converts to and
 * from double. Tables drive the parser and the fixed-digit output, and a failing case prints its
 * input. Results are compared as Decimal where exactness counts, and as double where the nearest
 * real is the point.
 */
#include "quillet_pro_pc/widgets/form/decimal.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

// A text that does not parse fails the running test, but value_or still returns a Decimal, so the
// later checks run too.
Decimal d(const char* text) {
    auto value = Decimal::parse(QString::fromLatin1(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(Decimal());
}

TEST(DecimalTest, TextFormAcceptsSignsPointsAndExponentsAndNothingElse) {
    const struct {
        const char* text;
        bool number;
    } cases[] = {
        {"1.", true},      {".5", true},
        {"-0.", true},     {"007", true},
        {"1e3", true},     {"+2", true},
        {"2E-2", true},    {"-.5e+1", true},
        {"", false},       {"-", false},
        {".", false},      {"1e", false},
        {" 1", false},     {"1 ", false},
        {"1..2", false},   {"1.2.3", false},
        {"e3", false},     {"--1", false},
        {"1e+", false},    {"0x10", false},
        {"１", false},                                          // a full-width digit is no digit here
        {"1e4001", false}, {"1e-99999999999999999999", false},  // exponents beyond the bound
    };
    for (const auto& c : cases) {
        // Reads UTF-8 directly instead of going through d(), which expects success and would split
        // the full-width digit into three Latin-1 characters.
        EXPECT_EQ(Decimal::parse(QString::fromUtf8(c.text)).has_value(), c.number) << c.text;
    }
    EXPECT_EQ(d("1e3"), d("1000"));
    EXPECT_EQ(d("2E-2"), d("0.02"));
    EXPECT_EQ(d("-.5e+1"), d("-5"));
    EXPECT_EQ(d("007"), d("7"));
    EXPECT_EQ(d("-0."), d("0"));
    // A 1 followed by 4000 zeros has 4001 characters; with 1e4001 refused above, 4000 is the
    // largest exponent accepted.
    EXPECT_EQ(d("1e4000").toFixed(0).size(), 4001);
}

TEST(DecimalTest, RoundsHalfAwayFromZeroOnTheExactValue) {
    // A result that rounds to zero loses its sign: -0.04 at one digit gives 0.0, while -0.005 at
    // two digits is a tie and gives -0.01.
    const struct {
        const char* value;
        int digits;
        const char* fixed;
    } cases[] = {
        {"1.25", 1, "1.3"},
        {"-1.25", 1, "-1.3"},
        {"1.2345", 1, "1.2"},
        {"2.5", 0, "3"},
        {"-2.5", 0, "-3"},
        {"0.05", 1, "0.1"},
        {"-0.04", 1, "0.0"},
        {"-0.4", 0, "0"},
        {"3", 2, "3.00"},
        {"0.999", 2, "1.00"},
        {"-0.005", 2, "-0.01"},
        {".5", 3, "0.500"},
        {"123456789012345678901234567890.5", 0, "123456789012345678901234567891"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d(c.value).toFixed(c.digits), QString::fromLatin1(c.fixed)) << c.value << " to " << c.digits;
    }
    // 1.15 as a real number is a little below 1.15, so it rounds down; the shortest text rounds up.
    EXPECT_EQ(Decimal::fromDoubleExact(1.15)->toFixed(1), "1.1");
    EXPECT_EQ(Decimal::fromDoubleShortest(1.15)->toFixed(1), "1.2");
    EXPECT_EQ(Decimal::fromDoubleExact(0.5)->toFixed(0), "1");
    EXPECT_FALSE(Decimal::fromDoubleExact(std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_EQ(Decimal::fromDoubleShortest(1e-7)->toFixed(7), "0.0000001");
}

TEST(DecimalTest, StepsAddExactlyAndConvertToTheNearestReal) {
    // Nine additions of the double 0.1 would end at 0.8999999999999999; the shortest text makes
    // the step exactly one tenth.
    const Decimal step = *Decimal::fromDoubleShortest(0.1);
    Decimal sum;
    for (int i = 0; i < 9; ++i) {
        sum = sum + step;
    }
    EXPECT_EQ(sum, d("0.9"));
    EXPECT_EQ(sum.toDouble(), 0.9);
    // Subtracting the doubles directly would give 0.19999999999999998.
    EXPECT_EQ((d("0.3") - d("0.1")).toDouble(), 0.2);
    EXPECT_LT(d("-0.01"), d("0"));
    EXPECT_GT(d("1e1"), d("9.999999999999999999999"));
    EXPECT_EQ(d("20").clamped(d("-15"), d("15")), d("15"));
    EXPECT_EQ(d("-20").clamped(d("-15"), d("15")), d("-15"));
    EXPECT_EQ(d("7").clamped(d("0"), d("5")), d("5"));
    EXPECT_EQ(d("1.2345").toDouble(), 1.2345);
    EXPECT_TRUE((d("1") - d("1")).isZero());
}

}  // namespace
}  // namespace qp
