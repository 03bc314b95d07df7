/*
 * Turns a date-time into text by way of a token list. The constructor parses the pattern once into
 * literal and field tokens, kept in pattern order, and format() walks them, copying literals and
 * handing fields to formatField(). Month, weekday and AM/PM texts come from the stored locale,
 * while numbers go through padded() and so don't depend on it. Formatting changes no member, so
 * one object can serve many calls.
 */
#include "fluxon_component/platform/date_formatter.h"

#include <cstdlib>

namespace qp {

namespace {

// Must agree with the switch in formatField(): a letter accepted here without a case there would
// yield an empty field, and one missing here is copied as literal text.
bool isFieldLetter(QChar c) {
    switch (c.unicode()) {
        case u'y':
        case u'M':
        case u'd':
        case u'E':
        case u'a':
        case u'h':
        case u'H':
        case u'k':
        case u'K':
        case u'm':
        case u's':
        case u'S':
            return true;
        default:
            return false;
    }
}

// The width is a minimum, since rightJustified doesn't truncate: 5 at width 2 gives "05", 15 at
// width 1 stays "15".
QString padded(qint64 value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')); }

}  // namespace

DateFormatter::DateFormatter(const QString& pattern, const QLocale& locale) : pattern_(pattern), locale_(locale) {
    const QChar quote = QLatin1Char('\'');
    QString literal;
    auto flushLiteral = [&] {
        // Adjacent fields, as in "HHmm", have no text between them, so no empty token is stored.
        if (!literal.isEmpty()) {
            tokens_.append(Token{0, 0, literal});
            literal.clear();
        }
    };
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = pattern.at(i);
        if (c == quote) {
            // Tested before a quoted text is opened; otherwise '' would read as an empty quoted
            // text and yield nothing.
            if (i + 1 < n && pattern.at(i + 1) == quote) {
                literal.append(quote);
                i += 2;
                continue;
            }
            // Quoted text up to the closing quote; '' inside stands for one quote.
            ++i;
            while (i < n) {
                if (pattern.at(i) == quote) {
                    if (i + 1 < n && pattern.at(i + 1) == quote) {
                        literal.append(quote);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal.append(pattern.at(i));
                ++i;
            }
            continue;
        }
        if (isFieldLetter(c)) {
            // Text gathered so far, quoted or not, must go in ahead of the field to keep the
            // pattern's order.
            flushLiteral();
            qsizetype end = i;
            // The whole run becomes one token: "HHmm" gives H with count 2, then m with count 2.
            while (end < n && pattern.at(end) == c) {
                ++end;
            }
            tokens_.append(Token{c.unicode(), static_cast<int>(end - i), {}});
            i = end;
            continue;
        }
        literal.append(c);
        ++i;
    }
    // Stores the text after the last field, including that of an unterminated quote.
    flushLiteral();
}

QString DateFormatter::format(const QDateTime& dateTime) const {
    if (!dateTime.isValid()) {
        return {};
    }
    // Date and time are taken as the date-time itself expresses them, with no time zone
    // conversion.
    const QDate date = dateTime.date();
    const QTime time = dateTime.time();
    QString out;
    for (const Token& token : tokens_) {
        out += token.letter == 0 ? token.text : formatField(token, date, time);
    }
    return out;
}

QString DateFormatter::format(const QDateTime& dateTime, const QString& pattern, const QLocale& locale) {
    // Parses the pattern on every call; keep a DateFormatter when one pattern is used repeatedly.
    return DateFormatter(pattern, locale).format(dateTime);
}

QString DateFormatter::formatField(const Token& token, const QDate& date, const QTime& time) const {
    const int count = token.count;
    switch (token.letter) {
        case u'y': {
            // QDate has no year 0: year -1 is 1 BC, so the absolute value is the year of the era.
            const int year = std::abs(date.year());
            // For 2005, "yy" gives "05" and "y" gives "2005"; year 33 with "yyyy" gives "0033".
            return count == 2 ? padded(year % 100, 2) : padded(year, count);
        }
        case u'M':
            switch (count) {
                case 1:
                case 2:
                    return padded(date.month(), count);
                case 3:
                    return locale_.monthName(date.month(), QLocale::ShortFormat);
                case 4:
                    return locale_.monthName(date.month(), QLocale::LongFormat);
                default:
                    return locale_.monthName(date.month(), QLocale::NarrowFormat);
            }
        case u'd':
            return padded(date.day(), count);
        case u'E':
            switch (count) {
                case 4:
                    return locale_.dayName(date.dayOfWeek(), QLocale::LongFormat);
                case 5:
                    return locale_.dayName(date.dayOfWeek(), QLocale::NarrowFormat);
                default:
                    return locale_.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            }
        case u'a':
            return time.hour() < 12 ? locale_.amText() : locale_.pmText();
        case u'h': {
            // Hours 0 and 12 both leave 0 and are shown as 12; 13 becomes 1.
            const int hour = time.hour() % 12;
            return padded(hour == 0 ? 12 : hour, count);
        }
        case u'H':
            return padded(time.hour(), count);
        case u'k':
            return padded(time.hour() == 0 ? 24 : time.hour(), count);
        case u'K':
            return padded(time.hour() % 12, count);
        case u'm':
            return padded(time.minute(), count);
        case u's':
            return padded(time.second(), count);
        case u'S': {
            // Padding to three digits first keeps the decimal places right: 45 ms is "045", so "S"
            // gives "0", "SS" gives "04" and "SSSSS" gives "04500". Digits are cut off, not
            // rounded.
            const QString millis = padded(time.msec(), 3);
            return count <= 3 ? millis.left(count) : millis + QString(count - 3, QLatin1Char('0'));
        }
        default:
            return {};
    }
}

}  // namespace qp
