/*
 * Builds the numbered texts of a serial item and converts the item to and from JSON. startNumber
 * is text with two roles: its digits give the first value and its length gives the padded width.
 * showTextString and previewString both compute in 128 bits and finish in numberText, so they pad
 * alike.
 */
#include "fluxon_module/canvas/vek_serial_number_item.h"

#include <QStringList>
#include <algorithm>
#include <climits>

#include "fluxon_component/extensions/kw_number.h"

namespace qp {

namespace {

// Decimal text of a 128-bit value (the shown number never overflows: start, page and interval
// are 64-bit, their combination fits 128 bits).
QString decimal(__int128 v) {
    // The loop below yields no digits for zero, so zero needs its own result.
    if (v == 0) {
        return QStringLiteral("0");
    }
    const bool negative = v < 0;
    // Negating the lowest 128-bit value would overflow, so one is added before the negation and
    // again afterwards in unsigned arithmetic. For -5: -(-4) is 4, plus 1 is 5.
    unsigned __int128 u = negative ? (unsigned __int128)(-(v + 1)) + 1 : (unsigned __int128)v;
    QString digits;
    while (u > 0) {
        digits.prepend(QChar(u'0' + int(u % 10)));
        u /= 10;
    }
    return negative ? QStringLiteral("-") + digits : digits;
}

// Values within 64 bits use the shared helper and wider ones are padded here. The minus sign takes
// one place of the width: -9223372036854775809 at width 25 gets five zeros before its 19 digits.
QString padded(__int128 value, qsizetype width) {
    if (value >= INT64_MIN && value <= INT64_MAX) {
        return ConvertIntKW::toPadLeftZero(qint64(value), int(std::min<qsizetype>(width, INT_MAX)));
    }
    QString text = decimal(value);
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative) {
        // The sign is taken off first so that the zeros land between it and the digits.
        text.remove(0, 1);
    }
    const qsizetype target = width - (negative ? 1 : 0);
    if (text.size() < target) {
        text.prepend(QString(target - text.size(), QLatin1Char('0')));
    }
    return negative ? QStringLiteral("-") + text : text;
}

QString numberText(const VEKSerialNumberItem& s, __int128 n) {
    return s.prefixStr + padded(n, s.startNumber.size()) + s.suffixStr;
}

}  // namespace

VEKSerialNumberItem VEKSerialNumberItem::fromJson(const ojson& map) {
    VEKSerialNumberItem s;
    s.prefixStr = LabelJson::readString(map, "prefixStr", QString());
    s.suffixStr = LabelJson::readString(map, "suffixStr", QString());
    s.startNumber = LabelJson::readString(map, "startNumber", QStringLiteral("00001"));
    s.interval = LabelJson::readInt(map, "interval", 1);
    s.page = LabelJson::readInt(map, "page", 0);
    return s;
}

ojson VEKSerialNumberItem::toJson() const {
    // page is left out, so an item at page 3 reads back at page 0 and shows its start number
    // again.
    ojson j = ojson::object();
    j["prefixStr"] = LabelJson::text(prefixStr);
    j["suffixStr"] = LabelJson::text(suffixStr);
    j["startNumber"] = LabelJson::text(startNumber);
    j["interval"] = interval;
    return j;
}

QString VEKSerialNumberItem::toString() const {
    return QStringLiteral("VEKSerialNumberItem:\nprefixStr:%1\nsuffixStr:%2\nstartNumber:%3\ninterval:%4\npage:%5\n")
        .arg(prefixStr, suffixStr, startNumber, QString::number(interval), QString::number(page));
}

VEKSerialNumberItem VEKSerialNumberItem::copyWith(std::optional<qint64> newInterval, std::optional<qint64> newPage,
                                                  std::optional<QString> newPrefix, std::optional<QString> newStart,
                                                  std::optional<QString> newSuffix) const {
    VEKSerialNumberItem s = *this;
    s.interval = newInterval.value_or(interval);
    s.page = newPage.value_or(page);
    s.prefixStr = newPrefix.value_or(prefixStr);
    s.startNumber = newStart.value_or(startNumber);
    s.suffixStr = newSuffix.value_or(suffixStr);
    return s;
}

qint64 VekSerialNumberItemArg::startNumberInt(const VEKSerialNumberItem& s) {
    const QString& t = s.startNumber;
    // toLongLong would also accept a sign or surrounding blanks, so the digit test makes "-5" and
    // " 7" count as 0.
    if (t.isEmpty() || !std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return 0;
    }
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, 10);
    return ok ? v : 0;
}

QString VekSerialNumberItemArg::showTextString(const VEKSerialNumberItem& s) {
    // Each factor is widened before the multiplication, since a 64-bit product could overflow.
    // Start "00001", interval 5 and page 3 give 1 + 15 = 16, shown as "00016".
    const __int128 n = __int128(startNumberInt(s)) + __int128(s.page) * __int128(s.interval);
    return numberText(s, n);
}

// Ignores page, so the preview starts at startNumber whichever page is shown. Start "008" with
// interval 2 gives "008,010,012" when prefix and suffix are empty.
QString VekSerialNumberItemArg::previewString(const VEKSerialNumberItem& s) {
    const __int128 start = startNumberInt(s);
    QStringList parts;
    for (int i = 0; i < 3; ++i) {
        parts << numberText(s, start + __int128(i) * __int128(s.interval));
    }
    return parts.join(QLatin1Char(','));
}

}  // namespace qp
