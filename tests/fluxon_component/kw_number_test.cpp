// Number families: fixed-decimal texts, zero padding, tenths and halves, angles, printer dots.
#include "fluxon_component/extensions/kw_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qp {
namespace {

// Checks number formatting, zero padding, rounding to tenths and halves, angle normalisation and
// the conversion of dots to millimetres. The tables concentrate on values where a rounding rule
// shows: ties, negative numbers and decimals that binary floating point cannot hold exactly.
// Angles are reduced to the range from 0 up to but excluding 360 before they are classified or
// turned further.
TEST(NumToStringExtTest, FixedTextDropsOnlyFractionZeros) {
    struct Case {
        double value;
        int digits;
        const char* expected;
    } const cases[] = {
        {1.50, 2, "1.5"},   {2.0, 1, "2"},   {100, 0, "100"},           {100.0, 2, "100"},
        {10.0, 0, "10"},    {0.0, 3, "0"},   {1.005, 2, "1"},           {1.25, 1, "1.3"},
        {-2.50, 2, "-2.5"}, {0.1, 4, "0.1"}, {1234.5678, 2, "1234.57"}, {12.3456, 2, "12.35"},
    };
    for (const auto& c : cases) {
        // Zeros are dropped only behind a decimal point, so 100 with no digits stays "100". 1.005
        // is stored slightly below its decimal value, so it becomes 1.00 and then "1"; 1.25 is
        // stored exactly, and the tie goes away from zero to 1.3.
        EXPECT_EQ(NumToStringExt::toStringRemoveAdditionZeroAsFixed(c.value, c.digits), QString::fromLatin1(c.expected))
            << c.value << " with " << c.digits;
    }
}

TEST(ConvertIntKWTest, PadLeftZeroNeverCuts) {
    struct Case {
        qint64 value;
        int width;
        const char* expected;
    } const cases[] = {
        {7, 3, "007"}, {1234, 3, "1234"}, {0, 1, "0"}, {0, 4, "0000"}, {42, 0, "42"}, {-5, 3, "-05"}, {-123, 2, "-123"},
    };
    for (const auto& c : cases) {
        // The minus sign counts towards the width and stays in front of the zeros: -5 at width 3
        // gives "-05". A text already wider is returned whole.
        EXPECT_EQ(ConvertIntKW::toPadLeftZero(c.value, c.width), QString::fromLatin1(c.expected)) << c.value;
    }
}

TEST(ConvertDoubleKWTest, FixedToTypeRoundsUpToOneDecimal) {
    struct Case {
        double value;
        double expected;
    } const cases[] = {{1.21, 1.3}, {1.2, 1.2}, {0.8, 0.8}, {0.0, 0.0}, {-1.25, -1.2}, {1.6, 1.6}, {0.01, 0.1}};
    for (const auto& c : cases) {
        // Rounding goes towards positive infinity, so 1.21 rises to 1.3 while -1.25 becomes -1.2.
        // A value already on a tenth must not move up another step through floating-point noise.
        EXPECT_DOUBLE_EQ(ConvertDoubleKW::fixedToType(c.value), c.expected) << c.value;
    }
}

TEST(ConvertDoubleKWTest, Fixed1ToZeroOrFiveSnapsTenths) {
    struct Case {
        double value;
        double expected;
    } const cases[] = {
        {1.23, 1.0},
        {1.26, 1.5},
        {1.78, 2.0},
        {1.0, 1.0},
        {1.2, 1.0},
        {1.3, 1.5},
        {1.7, 1.5},
        {1.75, 2.0},
        {1.8, 2.0},
        {1.95, 2.0},
        {0.04, 0.0},
        {0.05, 0.0},
        {0.25, 0.5},
        {9.96, 10.0},
        // The tenths digit of a negative value is taken from below: -1.23 is -1.2, i.e. -2.0 plus 8 tenths.
        {-1.23, -1.0},
        {-1.26, -1.5},
        {-1.0, -1.0},
        {-0.5, -0.5},
        {-1.5, -1.5},
        {-1.78, -2.0},
        {-0.12, 0.0},
    };
    for (const auto& c : cases) {
        // The value is first brought to one decimal, then its tenths digit decides: 0 to 2 give
        // .0, 3 to 7 give .5, 8 and 9 the next whole number. So 1.75 becomes 1.8 and then 2.0,
        // while 1.7 gives 1.5. For -1.26 the steps are -1.3, which is -2 plus 7 tenths, and then
        // -1.5.
        EXPECT_DOUBLE_EQ(ConvertDoubleKW::fixed1ToZeroOrFive(c.value), c.expected) << c.value;
    }
    // NaN is unequal even to itself, so it needs isnan() and cannot be a row of the table.
    EXPECT_TRUE(std::isnan(ConvertDoubleKW::fixed1ToZeroOrFive(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(ConvertDoubleKW::fixed1ToZeroOrFive(std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
}

TEST(ConvertDoubleKWTest, AnglesNormaliseIntoZeroTo360) {
    struct Case {
        double degrees;
        double normalised;
        bool vertical;
        double rotated90;
    } const cases[] = {
        {0, 0, false, 90},     {90, 90, true, 180},  {270, 270, true, 0},    {360, 0, false, 90},
        {-90, 270, true, 0},   {450, 90, true, 180}, {-450, 270, true, 0},   {90.0001, 90.0001, false, 180.0001},
        {-30, 330, false, 60}, {725, 5, false, 95},  {180, 180, false, 270}, {-360, 0, false, 90},
    };
    for (const auto& c : cases) {
        // Negative angles must end up positive: -450 plus two full turns is 270. Turning that by
        // 90 reaches 360, which wraps to 0.
        EXPECT_NEAR(ConvertDoubleKW::kwNormalizedAngle(c.degrees), c.normalised, 1e-9) << c.degrees;
        // Only exactly 90 and 270 after normalising count as vertical; 90.0001 does not.
        EXPECT_EQ(ConvertDoubleKW::kwIsVerticalAngle(c.degrees), c.vertical) << c.degrees;
        EXPECT_NEAR(ConvertDoubleKW::kwRotated90Within360(c.degrees), c.rotated90, 1e-9) << c.degrees;
        // The tolerance above would let a tiny negative result pass, so the range is checked
        // strictly as well.
        EXPECT_GE(ConvertDoubleKW::kwNormalizedAngle(c.degrees), 0.0);
        EXPECT_LT(ConvertDoubleKW::kwNormalizedAngle(c.degrees), 360.0);
    }
}

TEST(ConvertSizeKWTest, DotsToMillimetresAtTwelvePerMm) {
    // Each side is divided by 12, 384 / 12 = 32 and 240 / 12 = 20; the next case shows that
    // fractions are kept.
    EXPECT_EQ(ConvertSizeKW::dotToMm(QSizeF(384, 240)), QSizeF(32, 20));
    EXPECT_EQ(ConvertSizeKW::dotToMm(QSizeF(6, 0)), QSizeF(0.5, 0));
}

}  // namespace
}  // namespace qp
