// Extension families on decimal time-stamp texts and on date-times. Date-times made here are in
// local time.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace qp {

namespace StringDateKW {
// A millisecond time stamp: the text cut to its first 13 characters or right-padded with "0" to 13
// (so a 10-digit stamp in seconds reads as milliseconds), parsed as a decimal integer.
// An empty text gives none; a text that is not an integer throws FormatException.
std::optional<QDateTime> kwDateTimeToTimestamp(const QString& self);

// A microsecond time stamp: the text trimmed, then right-padded with "0" to 16 characters or cut to
// its first 16, parsed as a decimal integer. An empty text or one that is not an integer gives none;
// a text of blanks gives the epoch. QDateTime keeps milliseconds: the microseconds below a
// millisecond are dropped (rounding towards the past).
std::optional<QDateTime> kwToDateTime(const QString& self);
}  // namespace StringDateKW

namespace KWDateTime {
// The date-time formatted with a UTS #35 date pattern (DateFormatter) in the default locale.
QString kwFormatDate(const QDateTime& self, const QString& pattern);

// The current time as milliseconds since the epoch, in decimal (13 digits today).
QString kwTimestampString();

// The current time as microseconds since the epoch, in decimal (16 digits today).
QString kwTimestampStringMicroseconds();
}  // namespace KWDateTime

}  // namespace qp
