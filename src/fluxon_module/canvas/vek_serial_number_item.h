// The payload of a serial-number item (and the serial source of a serial code).
#pragma once

#include <QString>
#include <optional>

#include "fluxon_component/values/json_read.h"

namespace qp {

struct VEKSerialNumberItem {
    QString prefixStr;
    QString suffixStr;
    QString startNumber = QStringLiteral("00001");  // decimal digits; its length is the padded width
    qint64 interval = 1;
    qint64 page = 0;  // page index whose number is shown; read, never written

    static VEKSerialNumberItem fromJson(const ojson& map);
    ojson toJson() const;
    QString toString() const;

    VEKSerialNumberItem copyWith(std::optional<qint64> interval = std::nullopt,
                                 std::optional<qint64> page = std::nullopt,
                                 std::optional<QString> prefixStr = std::nullopt,
                                 std::optional<QString> startNumber = std::nullopt,
                                 std::optional<QString> suffixStr = std::nullopt) const;

    bool operator==(const VEKSerialNumberItem&) const = default;
};

namespace VekSerialNumberItemArg {
// startNumber as a decimal integer; a start number that is not all digits, or does not fit 64 bits,
// counts as 0 (its width still applies to the shown numbers).
qint64 startNumberInt(const VEKSerialNumberItem& s);
// prefix + (start + page x interval) zero-padded to the width of startNumber (never cut) + suffix.
QString showTextString(const VEKSerialNumberItem& s);
// The first three numbers (start, start + interval, start + 2 x interval), each with prefix and
// suffix and padded, joined by ",".
QString previewString(const VEKSerialNumberItem& s);
}  // namespace VekSerialNumberItemArg

}  // namespace qp
