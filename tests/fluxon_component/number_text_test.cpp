// Real numbers as text: the server's form, the shortest form and fixed digits, and the server's form
// reading back through the parser.
#include "fluxon_component/values/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qp {
namespace {

// Checks three ways of writing a double as text and that the server's form parses back to the same
// value. The table sets the forms side by side where they part: whole numbers, signed zero, very
// small and very large values, and infinities. The second test covers the extremes of the double
// range.
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(NumberTextTest, FormsWriteTheirTexts) {
    struct Case {
        double value;
        const char* server;
        const char* shortest;
        const char* fixed2;
    } const cases[] = {
        {100000, "100000.0", "1e+05", "100000.00"},
        {4, "4.0", "4", "4.00"},
        {-0.0, "-0.0", "0", "0.00"},
        {0, "0.0", "0", "0.00"},
        {1.1, "1.1", "1.1", "1.10"},
        {1.25, "1.25", "1.25", "1.25"},
        {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004", "0.30"},
        {0.0001, "0.0001", "1e-04", "0.00"},
        {0.000001, "0.000001", "1e-06", "0.00"},
        {1e-7, "1e-7", "1e-07", "0.00"},
        {-1.5e-7, "-1.5e-7", "-1.5e-07", "-0.00"},
        {1.2345678901234568e20, "123456789012345680000.0", "123456789012345680000", "123456789012345683968.00"},
        {1e21, "1e+21", "1e+21", "1000000000000000000000.00"},
        {-2.5e300, "-2.5e+300", "-2.5e+300", nullptr},
        {kInf, "Infinity", "inf", "inf"},
        {-kInf, "-Infinity", "-inf", "-inf"},
    };
    for (const auto& c : cases) {
        // Whole numbers gain ".0" and negative zero keeps its sign, unlike in the shortest form.
        // Exponents start only at 1e21 and below 0.000001, without zero padding: "1e-7" here,
        // "1e-07" in the shortest form.
        EXPECT_EQ(NumberText::doubleText(c.value), QString::fromLatin1(c.server)) << c.server;
        EXPECT_EQ(NumberText::shortest(c.value), QString::fromLatin1(c.shortest)) << c.server;
        // A null text skips the check; for -2.5e300 it would need 301 digits before the point.
        if (c.fixed2 != nullptr) {
            EXPECT_EQ(NumberText::fixed(c.value, 2), QString::fromLatin1(c.fixed2)) << c.server;
        }
    }
    EXPECT_EQ(NumberText::doubleText(std::numeric_limits<double>::quiet_NaN()), "NaN");
    // 2.5 is a tie held exactly in binary, and it goes away from zero, not to the even 2.
    EXPECT_EQ(NumberText::fixed(2.5, 0), "3");
}

TEST(NumberTextTest, ServerFormReadsBackToTheSameValue) {
    // 5e-324 is the smallest positive double and 1.7976931348623157e308 the largest finite one.
    // NaN is absent because it would fail the equality below.
    const double values[] = {100000, 0.1, -0.0, 1e-7, 5e-324, 1.7976931348623157e308, 123.456, 1e21, -kInf, 2.0 / 3.0};
    for (const double v : values) {
        const auto back = NumberText::parseDouble(NumberText::doubleText(v));
        ASSERT_TRUE(back.has_value()) << v;
        EXPECT_EQ(*back, v);
        // -0.0 equals 0.0, so a lost sign would pass the comparison above.
        EXPECT_EQ(std::signbit(*back), std::signbit(v)) << v;
    }
}

}  // namespace
}  // namespace qp
