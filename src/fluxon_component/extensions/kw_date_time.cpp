/*
 * Turns decimal time-stamp texts into local QDateTime values and the current time into such texts.
 * Both parsers bring the text to a fixed width with fitRight and pass it to parseDecimal. They
 * differ in unit, in trimming and in how a text that is no number comes back: one throws, the
 * other gives none.
 */
#include "fluxon_component/extensions/kw_date_time.h"

#include <chrono>

#include "fluxon_component/format_exception.h"
#include "fluxon_component/platform/date_formatter.h"

namespace qp {

namespace {
// Cuts the text to `width` code units or pads it on the right with "0".
QString fitRight(const QString& text, qsizetype width) {
    return text.size() > width ? text.left(width) : text.leftJustified(width, QLatin1Char('0'));
}

std::optional<qint64> parseDecimal(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}
}  // namespace

std::optional<QDateTime> StringDateKW::kwDateTimeToTimestamp(const QString& self) {
    if (self.isEmpty()) {
        return std::nullopt;
    }
    // The width sets the unit: "1700000000" becomes "1700000000000". A minus sign takes one of the
    // 13 places.
    const QString digits = fitRight(self, 13);
    const auto millis = parseDecimal(digits);
    if (!millis) {
        throw FormatException(QStringLiteral("Invalid time stamp: \"%1\"").arg(self));
    }
    return QDateTime::fromMSecsSinceEpoch(*millis, Qt::LocalTime);
}

std::optional<QDateTime> StringDateKW::kwToDateTime(const QString& self) {
    if (self.isEmpty()) {
        return std::nullopt;
    }
    // Trimming comes first so that outer blanks don't use up places of the 16.
    const auto micros = parseDecimal(fitRight(self.trimmed(), 16));
    if (!micros) {
        return std::nullopt;
    }
    qint64 millis = *micros / 1000;
    // Integer division truncates towards zero, so a negative remainder needs one step down: -1500
    // gives -1 with remainder -500, then -2.
    if (*micros % 1000 < 0) {
        --millis;
    }
    return QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime);
}

QString KWDateTime::kwFormatDate(const QDateTime& self, const QString& pattern) {
    return DateFormatter::format(self, pattern, QLocale());
}

QString KWDateTime::kwTimestampString() {
    using namespace std::chrono;
    return QString::number(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

QString KWDateTime::kwTimestampStringMicroseconds() {
    using namespace std::chrono;
    return QString::number(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace qp
