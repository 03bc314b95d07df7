/*
 * Writes and reads the date-times of label JSON. QDateTime stops at milliseconds, so the three
 * digits below them travel beside it: parse splits a six-digit fraction between the two, and
 * toIso8601String joins them again. Text with a zone is converted to UTC and text without one
 * stays local.
 */
#include "fluxon_module/canvas/label_date_time.h"

#include <QRegularExpression>

namespace qp {

LabelDateTime LabelDateTime::now() { return {QDateTime::currentDateTime(), 0}; }

QString LabelDateTime::toIso8601String() const {
    const QDate d = dateTime.date();
    const QTime t = dateTime.time();
    const int y = d.year();
    QString year;
    // Years outside 0..9999 get a sign and six digits: 12345 becomes +012345 and -5 becomes
    // -000005. The sign is added apart from the padded absolute value, so the zeros follow it.
    if (y >= 0 && y <= 9999) {
        year = QStringLiteral("%1").arg(y, 4, 10, QLatin1Char('0'));
    } else {
        year = (y < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
               QStringLiteral("%1").arg(std::abs(y), 6, 10, QLatin1Char('0'));
    }
    QString s = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                    .arg(year)
                    .arg(d.month(), 2, 10, QLatin1Char('0'))
                    .arg(d.day(), 2, 10, QLatin1Char('0'))
                    .arg(t.hour(), 2, 10, QLatin1Char('0'))
                    .arg(t.minute(), 2, 10, QLatin1Char('0'))
                    .arg(t.second(), 2, 10, QLatin1Char('0'))
                    .arg(t.msec(), 3, 10, QLatin1Char('0'));
    // The padding keeps the place value: 123 ms with 45 microseconds ends in .123045.
    if (microsecond != 0) {
        s += QStringLiteral("%1").arg(microsecond, 3, 10, QLatin1Char('0'));
    }
    if (isUtc()) {
        s += QLatin1Char('Z');
    }
    return s;
}

std::optional<LabelDateTime> LabelDateTime::parse(const QString& text) {
    // Groups 1 to 3 hold the date, 4 to 6 the time, 7 the fraction, 8 the whole zone, and 9 to 11
    // the offset's sign, hours and minutes. A "Z" fills group 8 but leaves 9 empty. The zone sits
    // inside the time part, so a date alone cannot carry one.
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([+-])(\d\d)(?::?(\d\d))?)?)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    // Cut or padded to six digits, the fraction reads as microseconds: "5" becomes 500000, and
    // 123456 splits into 123 ms and 456 microseconds.
    QString fraction = m.captured(7).left(6);
    while (fraction.size() < 6) {
        fraction += QLatin1Char('0');
    }
    const int micros = fraction.toInt();
    const QDate date(year, month, day);
    // Hour 24 is only allowed as 24:00:00 (the end of the day).
    const bool endOfDay = hour == 24 && minute == 0 && second == 0 && micros == 0;
    // QTime rejects hour 24, so the end of the day is built as 00:00 and moved on by one day
    // below.
    const QTime time(endOfDay ? 0 : hour, minute, second, micros / 1000);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    const bool hasZone = !m.captured(8).isEmpty();
    QDateTime dt;
    if (hasZone) {
        dt = QDateTime(date, time, Qt::UTC);
        if (!m.captured(9).isEmpty()) {
            const int oh = m.captured(10).toInt();
            const int om = m.captured(11).isEmpty() ? 0 : m.captured(11).toInt();
            if (om >= 60) {
                return std::nullopt;
            }
            const int offset = (oh * 60 + om) * 60;
            // The fields were taken as UTC, so the offset is removed with the opposite sign:
            // 12:00+02:00 becomes 10:00 UTC.
            dt = dt.addSecs(m.captured(9) == QLatin1String("+") ? -offset : offset);
        }
    } else {
        dt = QDateTime(date, time, Qt::LocalTime);
    }
    if (endOfDay) {
        dt = dt.addDays(1);
    }
    if (!dt.isValid()) {
        return std::nullopt;
    }
    return LabelDateTime{dt, micros % 1000};
}

}  // namespace qp
