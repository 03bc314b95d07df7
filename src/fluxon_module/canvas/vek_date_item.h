// The payload of a date item.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "fluxon_component/values/json_read.h"
#include "fluxon_module/canvas/label_date_time.h"

namespace qp {

struct VEKDateItem {
    LabelDateTime ymdDateTime = LabelDateTime::now();  // only year, month and day are used
    LabelDateTime hmsDateTime = LabelDateTime::now();  // only hour, minute and second are used
    bool isRealTime = false;
    bool showYmd = true;
    bool showHms = true;
    QString ymdFormat = QStringLiteral("yyyy/MM/dd");  // UTS #35 pattern
    QString hmsFormat = QStringLiteral("HH:mm:ss");
    qint64 timeOffset = 0;  // seconds added to the shown date-time

    static VEKDateItem fromJson(const ojson& map);
    ojson toJson() const;
    QString toString() const;

    // showYmd and showHms are always kept.
    VEKDateItem copyWith(std::optional<LabelDateTime> hmsDateTime = std::nullopt,
                         std::optional<QString> hmsFormat = std::nullopt, std::optional<bool> isRealTime = std::nullopt,
                         std::optional<qint64> timeOffset = std::nullopt,
                         std::optional<LabelDateTime> ymdDateTime = std::nullopt,
                         std::optional<QString> ymdFormat = std::nullopt) const;

    bool operator==(const VEKDateItem&) const = default;
};

namespace VeKDateItemArg {
// The date of ymdDateTime with the time of day of hmsDateTime (local, whole seconds), or now when
// isRealTime; then timeOffset seconds added. `now` is the clock (the current local time by default).
QDateTime dateTime(const VEKDateItem& d, const QDateTime& now = QDateTime());
// ymdFormat when showYmd, then (when showHms) a blank if needed and hmsFormat.
QString dateTimeFormat(const VEKDateItem& d);
// The shown date text: dateTime formatted with dateTimeFormat (UTS #35, default locale).
QString showDateTimeText(const VEKDateItem& d, const QDateTime& now = QDateTime());
// Same shown parts, patterns and offset (date-times and isRealTime are not compared).
bool isSameStructureAs(const VEKDateItem& a, const VEKDateItem& b);
}  // namespace VeKDateItemArg

}  // namespace qp
