// Raw cell values as the spreadsheet readers produce them, the serial-date rules they share and the
// bounds on the dense grids they build.
#pragma once

#include <QDate>
#include <QString>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <variant>

namespace qp {

// A calendar date and time of day without a time zone: what a spreadsheet cell shows.
struct ExcelDateTime {
    QDate date;
    int msecsOfDay = 0;

    int hour() const { return msecsOfDay / 3'600'000; }
    int minute() const { return msecsOfDay / 60'000 % 60; }
    int second() const { return msecsOfDay / 1000 % 60; }
    int millisecond() const { return msecsOfDay % 1000; }

    // "yyyy-MM-dd HH:mm:ss"
    QString toCellText() const;
    // "yyyy-MM-dd HH:mm:ss.mmm"
    QString toPlainText() const;
    // "yyyy-MM-ddTHH:mm:ss.mmm"
    QString toIsoText() const;
    // "HH:mm:ss"
    QString toTimeText() const;

    bool operator==(const ExcelDateTime&) const = default;
};

// One raw cell: absent, text, integer, real number, boolean or date-time.
using ExcelCellValue = std::variant<std::monostate, QString, qint64, double, bool, ExcelDateTime>;
using ExcelRawRow = QList<ExcelCellValue>;
using ExcelRawGrid = QList<ExcelRawRow>;

namespace ExcelCellText {

// The most characters a cell's text keeps, as in the spreadsheet programs: a longer text is cut
// there as it is read, so one crafted cell cannot fill the memory with every copy made of it.
inline constexpr qsizetype kMaxLength = 32767;

// The text cut to kMaxLength (never between the two halves of a surrogate pair).
QString bounded(QString text);
// The text of at most kMaxLength characters that UTF-8 bytes begin with (`size` of them, or up to
// the first zero byte when it is -1); no more of the bytes is read than that needs.
QString fromUtf8(const char* utf8, qsizetype size = -1);

}  // namespace ExcelCellText

namespace ExcelDates {

// The last serial a cell may hold to be shown as a date (31 December 9999 in the 1900 system).
inline constexpr double kMaxSerial1900 = 2958465;
// Days between the two epochs (1899-12-30 and 1904-01-01).
inline constexpr int kEpochOffset1904 = 1462;

// The civil date-time of a serial day number: days since 1899-12-30 00:00 (since 1904-01-01 00:00
// for a 1904 workbook), rounded to the millisecond. None when the serial is not above 0 or lies
// after 31 December 9999. Zone-free: the same serial gives the same wall-clock text everywhere.
std::optional<ExcelDateTime> fromSerial(double serial, bool date1904);

// The same for a time of day: 0 is allowed (midnight).
std::optional<ExcelDateTime> fromSerialAllowZero(double serial, bool date1904);

// Built-in number formats that show dates or times: 14 to 22 and 45 to 47.
inline bool isBuiltInDateFormat(int id) { return (id >= 14 && id <= 22) || (id >= 45 && id <= 47); }

// A custom number format shows a date or time when, lower-cased and without its double-quoted
// literals, it contains "yy", "dd" or "hh".
bool isDateFormatCode(const QString& code);

// A date format code that shows a date (it has a y or a d outside quoted literals); otherwise it
// shows only a time of day.
bool formatCodeShowsDate(const QString& code);

}  // namespace ExcelDates

// A grid larger than the readers accept.
class ExcelGridLimitError : public std::runtime_error {
  public:
    explicit ExcelGridLimitError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The bounds of one workbook read. Grids: every grid at most 1,048,576 rows and 16,384 columns, and
// all grids of the workbook together at most 25,000,000 cells (the archive, CSV and xls readers count
// a grid as its rows × its widest row; the markup readers count the cells of each row). Memory: what the read builds
// (inflated parts, decoded text, XML nodes, cells, data rows) at most 512 MiB at any time, charged before or while it
// is built. A reader asks before it allocates; a refusal names the limit.
class ExcelGridBudget {
  public:
    static constexpr qint64 kMaxRows = 1'048'576;
    static constexpr qint64 kMaxColumns = 16'384;
    static constexpr qint64 kMaxCells = 25'000'000;
    static constexpr qint64 kMaxBytes = qint64(512) << 20;

    // Takes rows × columns cells from the budget; throws ExcelGridLimitError when a bound is passed.
    void take(qint64 rows, qint64 columns);
    // Fails, like take, when a single grid would pass the row or column bound.
    static void checkShape(qint64 rows, qint64 columns);

    qint64 cellsUsed() const { return used_; }
    // The error of a workbook whose grids pass the cell bound.
    static ExcelGridLimitError cellLimitError();

    // Counts bytes the read is about to build; throws ExcelGridLimitError when the memory bound
    // would be passed (nothing is counted then).
    void charge(qint64 bytes);
    // Gives back bytes of something the read built and let go again.
    void release(qint64 bytes) { bytes_ = std::max<qint64>(0, bytes_ - std::max<qint64>(0, bytes)); }
    // Fails like charge when bytes more would pass the memory bound, without counting them.
    void expect(qint64 bytes) const;
    qint64 bytesUsed() const { return bytes_; }

    // What a cell of the grid costs, with its text.
    static qint64 cellBytes(const ExcelCellValue& value);
    // What a text adds: its characters, unless it shares them with a text already held (a shared
    // string of the workbook, the same cell repeated), which counted them.
    static qint64 textBytes(const QString& text) { return text.isDetached() ? 2 * text.size() : 0; }

  private:
    qint64 used_ = 0;
    qint64 bytes_ = 0;
};

}  // namespace qp
