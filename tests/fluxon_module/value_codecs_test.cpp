// The shared value forms of label JSON: size, point, alignment, colour, date-time, style enums.
#include "fluxon_module/canvas/value_codecs.h"

#include <gtest/gtest.h>

namespace qp {
namespace {

// A JSON text with the two numbers it must read as, in the order of the type under test: width and
// height in the size table, x and y in the alignment table.
struct PairCase {
    const char* json;
    double a;
    double b;
};

// Two kinds of bad member behave differently. A text that is no number spoils the whole value, so
// "abc" beside a height of 7 gives 0 x 0. A boolean, a null or a missing member counts as 0 by
// itself, so true beside 2.5 gives 0 x 2.5. Numeric texts may have spaces around them.
TEST(ValueCodecs, SizeAndPointReadNumbersAndNumericTexts) {
    const PairCase sizes[] = {
        {R"({"width": 30, "height": 10})", 30, 10},
        {R"({"width": "30.5"})", 30.5, 0},
        {R"({"width": "abc", "height": 7})", 0, 0},
        {R"([1, 2])", 0, 0},
        {R"({"width": true, "height": 2.5})", 0, 2.5},
        {R"({"width": " 4 ", "height": null})", 4, 0},
        {R"("30")", 0, 0},
    };
    for (const auto& c : sizes) {
        const QSizeF s = SizeJson::from(ojson::parse(c.json));
        EXPECT_EQ(s, QSizeF(c.a, c.b)) << c.json;
    }
    EXPECT_EQ(OffsetJson::from(ojson::parse(R"({"x": "1.5", "y": 2})")), QPointF(1.5, 2));
    EXPECT_EQ(OffsetJson::from(ojson::parse(R"({"x": "x", "y": 2})")), QPointF(0, 0));
    // Compared as text, so the key order and the fraction count too: the whole number 30 must come
    // out as 30.0.
    EXPECT_EQ(SizeJson::json({30, 10}).dump(), R"({"width":30.0,"height":10.0})");
    EXPECT_EQ(OffsetJson::json({0, -1.25}).dump(), R"({"x":0.0,"y":-1.25})");
}

// Stricter than the size and point forms: the text "1.0", which they would read as a number, makes
// the value centre here, even next to a valid y. A null y still counts as 0 and leaves x alone.
TEST(ValueCodecs, AlignmentTakesOnlyReals) {
    const PairCase cases[] = {
        {R"({"x": 1, "y": 0.0})", 0, 0},  // an integer makes the whole value centre
        {R"({"x": -1.0})", -1, 0},        // missing y is 0
        {R"({"x": -1.0, "y": null})", -1, 0},
        {R"({"x": 1.0, "y": -1.0})", 1, -1},
        {R"({"x": "1.0", "y": 1.0})", 0, 0},
        {R"([1.0, 1.0])", 0, 0},
        {R"(null)", 0, 0},
    };
    for (const auto& c : cases) {
        const Alignment a = AlignmentJson::from(ojson::parse(c.json));
        EXPECT_EQ(a, (Alignment{c.a, c.b})) << c.json;
    }
    // Written with a fraction so that it reads back as itself.
    const Alignment right{1, 0};
    // If 1 were written as an integer, reading it back would give the centre {0, 0} instead of {1,
    // 0}.
    EXPECT_EQ(AlignmentJson::from(AlignmentJson::json(right)), right);
}

// Six digits get an opaque alpha, eight digits carry alpha first, and one leading "#" and outer
// spaces are dropped. The number 4278190080 equals 0xFF000000 but is still refused, because a
// colour has to be text.
TEST(ValueCodecs, ColourForms) {
    struct Case {
        ojson value;
        std::optional<quint32> argb;
    };
    const Case cases[] = {
        {"#ff0000", 0xFFFF0000u},   {"80FF0000", 0x80FF0000u}, {"  00ff00 ", 0xFF00FF00u},
        {"123", std::nullopt},      {"GG0000", std::nullopt},  {"##ff0000", std::nullopt},
        {4278190080, std::nullopt}, {nullptr, std::nullopt},   {"0xFF0000", std::nullopt},
    };
    for (const auto& c : cases) {
        // The two readers differ on bad input: fromCallNull reports it as no value, while from
        // below turns it into the ARGB value 0, which is fully transparent.
        const auto colour = ColorJson::fromCallNull(c.value);
        // Has to stop the test on a mismatch, since c.argb is dereferenced below whenever a colour
        // was read.
        ASSERT_EQ(colour.has_value(), c.argb.has_value()) << c.value.dump();
        if (colour) {
            EXPECT_EQ(quint32(colour->rgba()), *c.argb) << c.value.dump();
        }
        EXPECT_EQ(quint32(ColorJson::from(c.value).rgba()), c.argb.value_or(0)) << c.value.dump();
    }
    // Written alpha first, in upper case, without "#" and with leading zeros kept. An absent
    // colour is written as opaque white, although a bad text reads as transparent.
    EXPECT_EQ(ColorJson::to(QColor::fromRgba(0xFFFF0000u)), "FFFF0000");
    EXPECT_EQ(ColorJson::to(QColor::fromRgba(0x0A0000FFu)), "0A0000FF");
    EXPECT_EQ(ColorJson::to(std::nullopt), "FFFFFFFF");
}

// A text without a zone stays local and is written without "Z"; one with an offset is moved to
// UTC, so 10:30+02:00 becomes 08:30Z. A seventh fraction digit is cut, not rounded: .1234567 gives
// .123456. Three digits are written when the microseconds make whole milliseconds (.5 becomes
// .500), otherwise six.
TEST(ValueCodecs, DateTimeTextsKeepMicrosecondsAndZone) {
    struct Case {
        const char* in;
        const char* out;  // written back
    };
    const Case cases[] = {
        {"2024-05-01T08:30:00.000", "2024-05-01T08:30:00.000"},
        {"2024-05-01T08:30:00.123456", "2024-05-01T08:30:00.123456"},
        {"2024-05-01T08:30:00.123456Z", "2024-05-01T08:30:00.123456Z"},
        {"2024-05-01T08:30:00.1234567Z", "2024-05-01T08:30:00.123456Z"},
        {"2024-05-01 08:30", "2024-05-01T08:30:00.000"},
        {"2024-05-01", "2024-05-01T00:00:00.000"},
        {"20240501T083000Z", "2024-05-01T08:30:00.000Z"},
        {"2024-05-01T10:30:00+02:00", "2024-05-01T08:30:00.000Z"},
        {"2024-05-01T08:30:00.5z", "2024-05-01T08:30:00.500Z"},
        {"2024-05-01T08:30:00.000010Z", "2024-05-01T08:30:00.000010Z"},
    };
    for (const auto& c : cases) {
        const auto parsed = LabelDateTime::parse(QString::fromUtf8(c.in));
        ASSERT_TRUE(parsed) << c.in;
        EXPECT_EQ(parsed->toIso8601String(), QString::fromUtf8(c.out)) << c.in;
        EXPECT_EQ(DateTimeJson::json(*parsed).get<std::string>(), c.out) << c.in;
    }
    EXPECT_FALSE(LabelDateTime::parse("2024-05-01T08:30:00.000Z")->dateTime.timeSpec() == Qt::LocalTime);
    EXPECT_EQ(LabelDateTime::parse("2024-05-01T08:30:00.000")->dateTime.timeSpec(), Qt::LocalTime);
}

// The fallback is the local current time, not UTC. The number 20240501 is refused because it is
// not text, and 30 February fails instead of rolling over into March.
TEST(ValueCodecs, UnreadableDateTimeIsNow) {
    for (const ojson& v :
         {ojson("not a date"), ojson("2024-13-01"), ojson(20240501), ojson(nullptr), ojson("2024-02-30T00:00:00")}) {
        // The clock moves between the calls, so the result is held to a window with a second of
        // slack at both ends instead of one exact instant.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const LabelDateTime dt = DateTimeJson::from(v);
        EXPECT_FALSE(dt.isUtc()) << v.dump();
        EXPECT_GE(dt.dateTime, before) << v.dump();
        EXPECT_LE(dt.dateTime, QDateTime::currentDateTime().addSecs(1)) << v.dump();
    }
}

// Styles and weights are read from integers alone: 1.0 and "1" are not italic, and 6.0 is not
// w700. A weight is an index from 0 to 8, so 6 stands for w700, and anything else falls back to
// w400.
TEST(ValueCodecs, FontStyleWeightDecoration) {
    EXPECT_EQ(FontStyleJson::fromJson(1), FontStyle::italic);
    for (const ojson& v : {ojson(0), ojson(2), ojson(-1), ojson(1.0), ojson("1"), ojson(nullptr)}) {
        EXPECT_EQ(FontStyleJson::fromJson(v), FontStyle::normal) << v.dump();
    }
    EXPECT_EQ(FontWeightJson::fromJson(0), FontWeight::w100);
    EXPECT_EQ(FontWeightJson::fromJson(8), FontWeight::w900);
    for (const ojson& v : {ojson(9), ojson(-1), ojson(6.0), ojson("6")}) {
        EXPECT_EQ(FontWeightJson::fromJson(v), FontWeight::w400) << v.dump();
    }
    EXPECT_EQ(FontWeightJson::json(FontWeight::w100), 0);
    EXPECT_EQ(FontWeightJson::json(FontWeight::w700), 6);
    EXPECT_EQ(FontWeightJson::json(FontWeight::w900), 8);
    // Underline by itself is written as 1. Combined with a line-through it is written as 0, the
    // same as no decoration, so the combination does not survive writing.
    EXPECT_EQ(TextDecorationJson::json(TextDecoration::underline()), 1);
    EXPECT_EQ(
        TextDecorationJson::json(TextDecoration::combine({TextDecoration::underline(), TextDecoration::lineThrough()})),
        0);
    EXPECT_EQ(TextDecorationJson::json(TextDecoration::none()), 0);
}

}  // namespace
}  // namespace qp
