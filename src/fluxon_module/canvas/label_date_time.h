// A date-time of label JSON: local or UTC, with microsecond precision, so that a value another
// writer stored with microseconds is written back unchanged.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace qp {

struct LabelDateTime {
    QDateTime dateTime;   // millisecond part; Qt::LocalTime or Qt::UTC
    int microsecond = 0;  // 0..999 below the millisecond

    static LabelDateTime now();
    static LabelDateTime fromQDateTime(const QDateTime& dt) { return {dt, 0}; }

    bool isUtc() const { return dateTime.timeSpec() == Qt::UTC; }

    // ISO 8601 with milliseconds, and microseconds when not zero; UTC ends in "Z".
    QString toIso8601String() const;

    // Parses the ISO 8601 forms: date "yyyy-MM-dd" or "yyyyMMdd", then optionally "T" or a blank and
    // a time "HH", "HH:mm", "HH:mm:ss" (colons optional) with a fraction after "." or "," (digits
    // beyond microseconds are dropped), then optionally "Z" or an offset "+HH", "+HH:mm", "+HHmm".
    // With a zone the result is UTC, else local. None when the text does not parse.
    static std::optional<LabelDateTime> parse(const QString& text);

    bool operator==(const LabelDateTime& other) const {
        return dateTime == other.dateTime && isUtc() == other.isUtc() && microsecond == other.microsecond;
    }
};

}  // namespace qp
