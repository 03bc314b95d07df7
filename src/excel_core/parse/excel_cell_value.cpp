/*
 * Turns serial day numbers into calendar dates and times, writes those as fixed-width text, cuts
 * cell text to its bound and keeps count of what a workbook read builds. A serial passes a range
 * check, becomes whole milliseconds and is split into a day and a time, which the text methods
 * then print digit by digit into stack buffers. The format-code tests look only at what remains
 * outside quoted literals. The budget methods check before they count, so a refused request leaves
 * the totals as they were.
 */
#include "excel_core/parse/excel_cell_value.h"

#include <cmath>
#include <cstring>

namespace qp {

namespace {

// Formats into a small buffer: these texts are made once per date cell of large sheets.
char* putDigits(char* p, int value, int width) {
    // Filled from the right, so short values get leading zeros (7 in width 2 gives "07") and
    // digits beyond the width would be lost.
    for (int i = width - 1; i >= 0; --i) {
        p[i] = char('0' + value % 10);
        value /= 10;
    }
    return p + width;
}

char* putDate(char* p, const QDate& d) {
    int y = d.year();
    if (y < 0) {
        *p++ = '-';
        // The digits need a non-negative value: the remainder of a negative one would give
        // characters below '0'.
        y = -y;
    }
    int width = 4;
    // Years past 9999 get a place for each further digit: 12345 leaves 1 after the division, so
    // the width becomes 5.
    for (int v = y / 10000; v > 0; v /= 10) {
        ++width;
    }
    p = putDigits(p, y, width);
    *p++ = '-';
    p = putDigits(p, d.month(), 2);
    *p++ = '-';
    return putDigits(p, d.day(), 2);
}

char* putTime(char* p, const ExcelDateTime& t) {
    p = putDigits(p, t.hour(), 2);
    *p++ = ':';
    p = putDigits(p, t.minute(), 2);
    *p++ = ':';
    return putDigits(p, t.second(), 2);
}

QString latin1(const char* begin, const char* end) { return QString::fromLatin1(begin, end - begin); }

}  // namespace

QString ExcelDateTime::toTimeText() const {
    char buf[16];
    return latin1(buf, putTime(buf, *this));
}

QString ExcelCellText::bounded(QString text) {
    if (text.size() > kMaxLength) {
        // When the last character kept would be a high surrogate, its other half lies past the
        // cut, so both go and 32,766 characters remain.
        text.truncate(text.at(kMaxLength - 1).isHighSurrogate() ? kMaxLength - 1 : kMaxLength);
    }
    return text;
}

QString ExcelCellText::fromUtf8(const char* utf8, qsizetype size) {
    // A character takes at most four bytes: these hold more than kMaxLength of them, and the rest
    // of a character cut at their end falls after those.
    constexpr qsizetype kEnough = 4 * kMaxLength + 4;
    // strnlen stops at kEnough too, so a long text is not scanned to its end.
    const qsizetype read = size < 0 ? qsizetype(strnlen(utf8, size_t(kEnough))) : std::min(size, kEnough);
    return bounded(QString::fromUtf8(utf8, read));
}

QString ExcelDateTime::toCellText() const {
    // Room for the longest form, the one with milliseconds: a signed ten-digit year makes it 30
    // characters.
    char buf[48];
    char* p = putDate(buf, date);
    *p++ = ' ';
    return latin1(buf, putTime(p, *this));
}

QString ExcelDateTime::toPlainText() const {
    char buf[48];
    char* p = putDate(buf, date);
    *p++ = ' ';
    p = putTime(p, *this);
    *p++ = '.';
    return latin1(buf, putDigits(p, millisecond(), 3));
}

QString ExcelDateTime::toIsoText() const {
    char buf[48];
    char* p = putDate(buf, date);
    *p++ = 'T';
    p = putTime(p, *this);
    *p++ = '.';
    return latin1(buf, putDigits(p, millisecond(), 3));
}

namespace ExcelDates {

namespace {

constexpr qint64 kMsPerDay = 86'400'000;

std::optional<ExcelDateTime> civil(double serial, bool date1904) {
    // Milliseconds since the epoch, rounded to the nearest (halves away from zero).
    const qint64 total = std::llround(serial * double(kMsPerDay));
    qint64 days = total / kMsPerDay;
    qint64 ms = total % kMsPerDay;
    // Division truncates toward zero, so a negative total borrows a day to keep the time of day
    // within 0 to 86,399,999.
    if (ms < 0) {
        ms += kMsPerDay;
        --days;
    }
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    return ExcelDateTime{epoch.addDays(days), int(ms)};
}

// Both systems end on the same calendar day; the later epoch reaches it at 2958465 - 1462 =
// 2957003.
double maxSerial(bool date1904) { return kMaxSerial1900 - (date1904 ? kEpochOffset1904 : 0); }

}  // namespace

std::optional<ExcelDateTime> fromSerial(double serial, bool date1904) {
    // Written as negated comparisons so that NaN, which fails every comparison, is refused before
    // the rounding.
    if (!(serial > 0) || !(serial <= maxSerial(date1904))) {
        return std::nullopt;
    }
    return civil(serial, date1904);
}

std::optional<ExcelDateTime> fromSerialAllowZero(double serial, bool date1904) {
    if (!(serial >= 0) || !(serial <= maxSerial(date1904))) {
        return std::nullopt;
    }
    return civil(serial, date1904);
}

namespace {

// The code lower-cased with every double-quoted literal removed.
QString withoutLiterals(const QString& code) {
    QString out;
    out.reserve(code.size());
    const QString lower = code.toLower();
    for (qsizetype i = 0; i < lower.size(); ++i) {
        if (lower[i] == QLatin1Char('"')) {
            // An opening quote without a closing one is kept, and the text after it counts as
            // code.
            const qsizetype close = lower.indexOf(QLatin1Char('"'), i + 1);
            if (close >= 0) {
                i = close;
                continue;
            }
        }
        out.append(lower[i]);
    }
    return out;
}

}  // namespace

bool isDateFormatCode(const QString& code) {
    if (code.isEmpty()) {
        return false;
    }
    const QString rest = withoutLiterals(code);
    return rest.contains(QLatin1String("yy")) || rest.contains(QLatin1String("dd")) ||
           rest.contains(QLatin1String("hh"));
}

bool formatCodeShowsDate(const QString& code) {
    // An m decides nothing, as it can mean months or minutes: "hh:mm" shows only a time.
    const QString rest = withoutLiterals(code);
    return rest.contains(QLatin1Char('y')) || rest.contains(QLatin1Char('d'));
}

}  // namespace ExcelDates

void ExcelGridBudget::checkShape(qint64 rows, qint64 columns) {
    if (rows > kMaxRows) {
        throw ExcelGridLimitError(QStringLiteral("工作表过大：%1 行，超过上限 %2 行").arg(rows).arg(kMaxRows));
    }
    if (columns > kMaxColumns) {
        throw ExcelGridLimitError(QStringLiteral("工作表过大：%1 列，超过上限 %2 列").arg(columns).arg(kMaxColumns));
    }
}

ExcelGridLimitError ExcelGridBudget::cellLimitError() {
    return ExcelGridLimitError(QStringLiteral("工作表过大：单元格总数超过上限 %1 个").arg(kMaxCells));
}

void ExcelGridBudget::take(qint64 rows, qint64 columns) {
    checkShape(rows, columns);
    const qint64 cells = rows * columns;  // both bounded above, no overflow
    // Comparing with what is left keeps used_ at or below the bound. With 24,000,000 cells used,
    // 1000 × 1000 still fits and 1001 × 1000 is refused.
    if (cells > kMaxCells - used_) {
        throw ExcelGridLimitError(QStringLiteral("工作表过大：%1 行 × %2 列，单元格总数超过上限 %3 个")
                                      .arg(rows)
                                      .arg(columns)
                                      .arg(kMaxCells));
    }
    used_ += cells;
}

void ExcelGridBudget::expect(qint64 bytes) const {
    // Subtracting from the bound avoids the overflow that adding a huge request to bytes_ could
    // cause.
    if (bytes > kMaxBytes - bytes_) {
        throw ExcelGridLimitError(QStringLiteral("工作表过大：读取所需内存超过上限 %1 MiB").arg(kMaxBytes >> 20));
    }
}

void ExcelGridBudget::charge(qint64 bytes) {
    expect(bytes);
    // A negative amount counts as zero; only release lowers the count.
    bytes_ += std::max<qint64>(0, bytes);
}

qint64 ExcelGridBudget::cellBytes(const ExcelCellValue& value) {
    const auto* text = std::get_if<QString>(&value);
    // The variant's size covers the string object but not its characters: "abc" held by this cell
    // alone adds 6 bytes, a shared copy adds none. The result thus depends on who shares the text
    // at the time of the call.
    return qint64(sizeof(ExcelCellValue)) + (text != nullptr ? textBytes(*text) : 0);
}

}  // namespace qp
