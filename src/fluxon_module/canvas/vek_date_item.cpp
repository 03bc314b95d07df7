/*
 * Stores a date payload as JSON and turns it into the shown text. The day and the time of day sit
 * in two separate date-times that are merged only in dateTime. showDateTimeText joins two
 * independent steps: dateTime picks the moment, dateTimeFormat builds the pattern, and the
 * formatter applies one to the other.
 */
#include "fluxon_module/canvas/vek_date_item.h"

#include "fluxon_component/extensions/kw_date_time.h"
#include "fluxon_module/canvas/value_codecs.h"

namespace qp {

VEKDateItem VEKDateItem::fromJson(const ojson& map) {
    VEKDateItem d;
    const ojson* ymd = LabelJson::find(map, "ymdDateTime");
    const ojson* hms = LabelJson::find(map, "hmsDateTime");
    // A missing key is passed on as JSON null, which the codec turns into the current date-time.
    // Two reads of the same incomplete record can therefore give unequal items.
    d.ymdDateTime = DateTimeJson::from(ymd ? *ymd : ojson());
    d.hmsDateTime = DateTimeJson::from(hms ? *hms : ojson());
    d.isRealTime = LabelJson::readBool(map, "isRealTime", false);
    d.showYmd = LabelJson::readBool(map, "showYmd", true);
    d.showHms = LabelJson::readBool(map, "showHms", true);
    d.ymdFormat = LabelJson::readString(map, "ymdFormat", QStringLiteral("yyyy/MM/dd"));
    d.hmsFormat = LabelJson::readString(map, "hmsFormat", QStringLiteral("HH:mm:ss"));
    d.timeOffset = LabelJson::readInt(map, "timeOffset", 0);
    return d;
}

ojson VEKDateItem::toJson() const {
    ojson j = ojson::object();
    j["ymdDateTime"] = DateTimeJson::json(ymdDateTime);
    j["hmsDateTime"] = DateTimeJson::json(hmsDateTime);
    j["isRealTime"] = isRealTime;
    j["showYmd"] = showYmd;
    j["showHms"] = showHms;
    j["ymdFormat"] = LabelJson::text(ymdFormat);
    j["hmsFormat"] = LabelJson::text(hmsFormat);
    j["timeOffset"] = timeOffset;
    return j;
}

QString VEKDateItem::toString() const {
    return QStringLiteral(
               "VEKDateItem:\nymdDateTime:%1\nhmsDateTime:%2\nisRealTime:%3\nshowYmd:%4\nshowHms:%5\n"
               "ymdFormat:%6\nhmsFormat:%7\ntimeOffset:%8\n")
        .arg(ymdDateTime.toIso8601String(), hmsDateTime.toIso8601String(), isRealTime ? "true" : "false",
             showYmd ? "true" : "false", showHms ? "true" : "false", ymdFormat, hmsFormat, QString::number(timeOffset));
}

// An empty pattern counts as a given value and replaces the old one; only nullopt keeps it.
VEKDateItem VEKDateItem::copyWith(std::optional<LabelDateTime> newHms, std::optional<QString> newHmsFormat,
                                  std::optional<bool> newIsRealTime, std::optional<qint64> newTimeOffset,
                                  std::optional<LabelDateTime> newYmd, std::optional<QString> newYmdFormat) const {
    VEKDateItem d = *this;
    d.hmsDateTime = newHms.value_or(hmsDateTime);
    d.hmsFormat = newHmsFormat.value_or(hmsFormat);
    d.isRealTime = newIsRealTime.value_or(isRealTime);
    d.timeOffset = newTimeOffset.value_or(timeOffset);
    d.ymdDateTime = newYmd.value_or(ymdDateTime);
    d.ymdFormat = newYmdFormat.value_or(ymdFormat);
    return d;
}

QDateTime VeKDateItemArg::dateTime(const VEKDateItem& d, const QDateTime& now) {
    QDateTime base;
    if (d.isRealTime) {
        // The default argument is an invalid QDateTime, which selects the system clock. A valid
        // clock is converted to local time first.
        base = now.isValid() ? now.toLocalTime() : QDateTime::currentDateTime();
    } else {
        // The fields as the stored value holds them (a UTC value gives its UTC fields).
        const QDate date = d.ymdDateTime.dateTime.date();
        const QTime t = d.hmsDateTime.dateTime.time();
        // Rebuilding the time from three fields drops the milliseconds, so 10:20:30.456 becomes
        // 10:20:30. The fields are relabelled as local without conversion: a stored 08:00 UTC
        // stays 08:00.
        base = QDateTime(date, QTime(t.hour(), t.minute(), t.second()), Qt::LocalTime);
    }
    // The offset applies to both branches and only after the merge, so it can move the day:
    // 23:59:30 plus 60 gives 00:00:30 of the next day. A negative offset goes back.
    return base.addSecs(d.timeOffset);
}

// With the default fields this gives "yyyy/MM/dd HH:mm:ss". With both parts hidden the pattern is
// empty.
QString VeKDateItemArg::dateTimeFormat(const VEKDateItem& d) {
    QString format = d.showYmd ? d.ymdFormat : QString();
    if (d.showHms) {
        // Tests the text and not showYmd, so an empty ymdFormat does not leave a leading blank.
        if (!format.isEmpty()) {
            format += QLatin1Char(' ');
        }
        format += d.hmsFormat;
    }
    return format;
}

QString VeKDateItemArg::showDateTimeText(const VEKDateItem& d, const QDateTime& now) {
    return KWDateTime::kwFormatDate(dateTime(d, now), dateTimeFormat(d));
}

bool VeKDateItemArg::isSameStructureAs(const VEKDateItem& a, const VEKDateItem& b) {
    // The pattern of a hidden part still counts: two items with showHms off but different
    // hmsFormat are not the same structure.
    return a.showYmd == b.showYmd && a.showHms == b.showHms && a.ymdFormat == b.ymdFormat &&
           a.hmsFormat == b.hmsFormat && a.timeOffset == b.timeOffset;
}

}  // namespace qp
