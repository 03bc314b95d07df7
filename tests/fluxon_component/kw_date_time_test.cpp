// Time-stamp texts and date-time helpers.
#include "fluxon_component/extensions/kw_date_time.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "fluxon_component/format_exception.h"

namespace qp {
namespace {

// Checks the two parsers from digit text to a local date-time and the helpers that write the
// current time and format a date. Both parsers fit the text to a fixed width by padding zeros on
// the right or cutting there, then read it as a count since the epoch. They fail differently: the
// thirteen-digit one throws FormatException on malformed text, the sixteen-digit one returns no
// value. The last test replaces the process-wide default locale and puts it back at the end.
TEST(StringDateKWTest, MillisecondStampsArePaddedOrCutToThirteenDigits) {
    struct Case {
        const char* text;
        qint64 millis;
    } const cases[] = {
        {"1700000000", 1700000000000},  // seconds read as milliseconds
        {"1700000000000", 1700000000000},
        {"1700000000123", 1700000000123},
        {"17000000001234567", 1700000000123},  // longer: cut
        {"0", 0},
        {"1", 1000000000000},  // padded on the right
    };
    for (const auto& c : cases) {
        // "1" gains twelve zeros and becomes 1000000000000; the seventeen-digit text loses its
        // last four digits and becomes 1700000000123.
        const auto result = StringDateKW::kwDateTimeToTimestamp(QString::fromLatin1(c.text));
        ASSERT_TRUE(result.has_value()) << c.text;
        EXPECT_EQ(result->toMSecsSinceEpoch(), c.millis) << c.text;
        // The comparison of instants above says nothing about the time zone, so local time is
        // checked on its own.
        EXPECT_EQ(result->timeSpec(), Qt::LocalTime);
    }
    EXPECT_EQ(StringDateKW::kwDateTimeToTimestamp(QStringLiteral("1700000000")),
              StringDateKW::kwDateTimeToTimestamp(QStringLiteral("1700000000000")));
    EXPECT_FALSE(StringDateKW::kwDateTimeToTimestamp(QString()).has_value());
    for (const char* bad : {"abc", "12a4", "1.5"}) {
        EXPECT_THROW(StringDateKW::kwDateTimeToTimestamp(QString::fromLatin1(bad)), FormatException) << bad;
    }
}

TEST(StringDateKWTest, MicrosecondStampsAreTrimmedAndFittedToSixteenDigits) {
    struct Case {
        const char* text;
        qint64 millis;
    } const cases[] = {
        {"1700000000123456", 1700000000123},
        {" 1700000000123456 ", 1700000000123},
        {"1700000000123", 1700000000123},      // milliseconds padded to microseconds
        {"17000000001234569", 1700000000123},  // cut
        {"   ", 0},                            // blanks: the trimmed empty text pads to zeros
        {"-1", -100000000000000 / 1000},       // "-100000000000000" microseconds
    };
    for (const auto& c : cases) {
        // The sixteen characters are microseconds, so 1700000000123456 becomes 1700000000123 ms. A
        // minus sign takes one of the sixteen places: "-1" gains fourteen zeros, giving
        // -100000000000 ms.
        const auto result = StringDateKW::kwToDateTime(QString::fromLatin1(c.text));
        ASSERT_TRUE(result.has_value()) << c.text;
        EXPECT_EQ(result->toMSecsSinceEpoch(), c.millis) << c.text;
    }
    // The empty text gives no value while blanks give the epoch, so emptiness must be judged
    // before trimming.
    for (const char* none : {"", "x", "12x", "1.5"}) {
        EXPECT_FALSE(StringDateKW::kwToDateTime(QString::fromLatin1(none)).has_value()) << none;
    }
}

TEST(KWDateTimeTest, TimestampsAreCurrentAndOfTheExpectedWidth) {
    // The clock is read before and after both calls, so the bounds hold however slowly the test
    // runs and need no tolerance.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const QString millis = KWDateTime::kwTimestampString();
    const QString micros = KWDateTime::kwTimestampStringMicroseconds();
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(millis.size(), 13);
    EXPECT_EQ(micros.size(), 16);
    EXPECT_GE(millis.toLongLong(), before);
    EXPECT_LE(millis.toLongLong(), after);
    EXPECT_GE(micros.toLongLong() / 1000, before);
    EXPECT_LE(micros.toLongLong() / 1000, after);
}

TEST(KWDateTimeTest, FormatDateUsesTheDefaultLocale) {
    // A default-constructed QLocale takes the current default, which the last line restores. The
    // checks between are EXPECT and not ASSERT, since a failed ASSERT would return early and leave
    // the German locale to later tests.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime moment(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(KWDateTime::kwFormatDate(moment, QStringLiteral("yyyyMMdd")), QStringLiteral("20240305"));
    EXPECT_EQ(KWDateTime::kwFormatDate(moment, QStringLiteral("MMM d,yyyy")), QStringLiteral("Mar 5,2024"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(KWDateTime::kwFormatDate(moment, QStringLiteral("EEEE")), QStringLiteral("Dienstag"));
    QLocale::setDefault(saved);
}

}  // namespace
}  // namespace qp
