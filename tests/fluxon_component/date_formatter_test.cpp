// The date pattern formatter: every pattern letter and form, quoting, and locale names.
#include "fluxon_component/platform/date_formatter.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace qp {
namespace {

// The locale is fixed so that the expected names do not depend on the settings of the machine that
// runs the tests.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Pattern and expected text are plain char pointers so the tables stay short. runTable decodes
// both as UTF-8, which the Chinese, German, French and Japanese rows need.
struct Case {
    const char* pattern;  // UTF-8
    QDateTime moment;
    const char* expected;  // UTF-8
};

// Tuesday 5 March 2024, 14:07:09.045 and Sunday 1 December 2024, 00:30:00.7.
const QDateTime kAfternoon(QDate(2024, 3, 5), QTime(14, 7, 9, 45));
const QDateTime kMidnight(QDate(2024, 12, 1), QTime(0, 30, 0, 700));
// Noon is the edge for the twelve-hour letters and the day-half marker, and the year 2009 shows
// zero padding in both the short and the widened year.
const QDateTime kNoon(QDate(2009, 7, 19), QTime(12, 0, 5));

// A new formatter is built for every row, so rows cannot affect one another. The pattern and the
// locale name go into the failure text because all rows share one EXPECT line.
void runTable(const QLocale& locale, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        const QString pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(DateFormatter(pattern, locale).format(c.moment), QString::fromUtf8(c.expected))
            << "pattern " << c.pattern << " locale " << locale.name().toStdString();
    }
}

// The four hour letters differ only at the edges. At 00:30, H gives 0, h gives 12, K gives 0 and k
// gives 24; at noon, h gives 12 and K gives 0. Two year letters keep the last two digits, so 2009
// becomes 09, while five pad it to 02009. S reads the fraction from the left and cuts without
// rounding: 45 ms is .045, so S gives 0, SS gives 04 and SSS gives 045. Beyond three letters zeros
// are added on the right, so 700 ms gives 7000.
TEST(DateFormatterTest, NumericFields) {
    runTable(kEnglish, {
                           {"yyyy-MM-dd HH:mm:ss", kAfternoon, "2024-03-05 14:07:09"},
                           {"yyyyMMdd", kAfternoon, "20240305"},
                           {"y", kAfternoon, "2024"},
                           {"yy", kAfternoon, "24"},
                           {"yy", kNoon, "09"},
                           {"yyy", kNoon, "2009"},
                           {"yyyyy", kNoon, "02009"},
                           {"M/d", kAfternoon, "3/5"},
                           {"MM/dd", kAfternoon, "03/05"},
                           {"d", kMidnight, "1"},
                           {"H:m:s", kAfternoon, "14:7:9"},
                           {"HH", kMidnight, "00"},
                           {"hh:mm", kAfternoon, "02:07"},
                           {"h", kMidnight, "12"},
                           {"h", kNoon, "12"},
                           {"K", kMidnight, "0"},
                           {"K", kNoon, "0"},
                           {"KK", kAfternoon, "02"},
                           {"k", kMidnight, "24"},
                           {"k", kAfternoon, "14"},
                           {"S", kAfternoon, "0"},
                           {"SS", kAfternoon, "04"},
                           {"SSS", kAfternoon, "045"},
                           {"SSSS", kMidnight, "7000"},
                           {"ss.SSS", kMidnight, "00.700"},
                       });
}

// The number of letters picks the form of a name: three give the short one, four the full one and
// five a single letter. One E gives the short form as well. The comma and the spaces between
// fields are copied as they stand.
TEST(DateFormatterTest, NamesInEnglish) {
    runTable(kEnglish, {
                           {"MMM d,yyyy", kAfternoon, "Mar 5,2024"},
                           {"MMMM", kMidnight, "December"},
                           {"MMMMM", kMidnight, "D"},
                           {"E", kAfternoon, "Tue"},
                           {"EEE", kMidnight, "Sun"},
                           {"EEEE", kAfternoon, "Tuesday"},
                           {"EEEEE", kAfternoon, "T"},
                           {"hh:mm a", kAfternoon, "02:07 PM"},
                           {"h:mm a", kMidnight, "12:30 AM"},
                           {"a", kNoon, "PM"},
                           {"EEEE, MMMM d, y", kNoon, "Sunday, July 19, 2009"},
                       });
}

TEST(DateFormatterTest, NamesFromOtherLocales) {
    // The characters 年, 月 and 日 are literal text in the first pattern and need no quotes. In the
    // MMM row the 月 belongs to the month name that the locale supplies.
    runTable(QLocale(QLocale::Chinese, QLocale::China), {
                                                            {"yyyy年MM月dd日", kAfternoon, "2024年03月05日"},
                                                            {"EEEE", kAfternoon, "星期二"},
                                                            {"a hh:mm", kAfternoon, "下午 02:07"},
                                                            {"a", kMidnight, "上午"},
                                                            {"MMM", kAfternoon, "3月"},
                                                        });
    // The point after d is plain text in the pattern and not something the locale adds.
    runTable(QLocale(QLocale::German, QLocale::Germany),
             {
                 {"EEEE, d. MMMM yyyy", kAfternoon, "Dienstag, 5. März 2024"},
             });
    // French day and month names are in lower case, and the formatter does not capitalise them
    // even at the start of the text.
    runTable(QLocale(QLocale::French, QLocale::France), {
                                                            {"EEEE d MMMM", kMidnight, "dimanche 1 décembre"},
                                                        });
    runTable(QLocale(QLocale::Japanese, QLocale::Japan), {
                                                             {"EEEE", kNoon, "日曜日"},
                                                         });
}

// Two quotes in a row stand for one quote, inside quoted text as well as outside: 'o''clock' gives
// o'clock and HH''mm gives 14'07. A quote that is not closed runs to the end of the pattern, so
// the yyyy after it stays text, and a lone quote gives nothing.
TEST(DateFormatterTest, QuotedAndLiteralText) {
    runTable(kEnglish, {
                           {"'at' HH", kAfternoon, "at 14"},
                           {"h 'o''clock' a", kNoon, "12 o'clock PM"},
                           {"''", kNoon, "'"},
                           {"HH''mm", kAfternoon, "14'07"},
                           {"'yyyy'", kNoon, "yyyy"},
                           {"'", kNoon, ""},
                           {"'unterminated yyyy", kNoon, "unterminated yyyy"},
                           {"yyyy-MM-dd'T'HH:mm", kAfternoon, "2024-03-05T14:07"},
                           // Letters that are no field of this formatter are copied as they are.
                           {"yyyy G Q", kNoon, "2009 G Q"},
                           {"", kNoon, ""},
                           {"---", kNoon, "---"},
                       });
}

TEST(DateFormatterTest, InvalidDateTimeGivesEmptyText) {
    // A default-made QDateTime is invalid. A null QString equals an empty one, so this row fixes
    // that the text is empty and not that it is null.
    EXPECT_EQ(DateFormatter(QStringLiteral("yyyy"), kEnglish).format(QDateTime()), QString());
}

// One formatter serves two moments, and the first call leaves nothing behind that changes the
// second. The static form takes the moment first, then the pattern and the locale, for a single
// use.
TEST(DateFormatterTest, ReusableFormatterKeepsPatternAndLocale) {
    const DateFormatter formatter(QStringLiteral("dd.MM."), kEnglish);
    EXPECT_EQ(formatter.pattern(), QStringLiteral("dd.MM."));
    EXPECT_EQ(formatter.locale(), kEnglish);
    EXPECT_EQ(formatter.format(kAfternoon), QStringLiteral("05.03."));
    EXPECT_EQ(formatter.format(kMidnight), QStringLiteral("01.12."));
    EXPECT_EQ(DateFormatter::format(kNoon, QStringLiteral("yyyy"), kEnglish), QStringLiteral("2009"));
}

}  // namespace
}  // namespace qp
