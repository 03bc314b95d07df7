// The date formatter of the whole application: date-time patterns in the notation of Unicode
// UTS #35 ("yyyy-MM-dd HH:mm", "MMM d,yyyy", "hh:mm a", "yyyy年MM月dd日", "EEEE"), with month,
// weekday and AM/PM names from a QLocale.
//
// Pattern letters (a run of one letter is one field; its length picks the form):
//   y     year: "yy" the last two digits, otherwise the year zero-padded to the run length
//   M     month: M, MM number (MM padded); MMM abbreviated name; MMMM full name; MMMMM narrow name
//   d     day of month (dd padded)
//   E     weekday: E to EEE abbreviated; EEEE full; EEEEE narrow; EEEEEE abbreviated
//   a     AM/PM marker of the locale
//   h     hour 1-12      H  hour 0-23      k  hour 1-24      K  hour 0-11
//   m     minute         s  second
//   S     fraction of the second, to the run length (digits beyond milliseconds are 0)
// Text inside single quotes is copied as it is ('at' -> at); two single quotes give one quote,
// inside or outside a quoted text ('o''clock' -> o'clock). An unterminated quote runs to the end of
// the pattern. Every other character, other letters included, is copied unchanged.
// Numbers are always written with the digits 0-9.
#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

namespace qp {

class DateFormatter {
  public:
    explicit DateFormatter(const QString& pattern, const QLocale& locale = QLocale());

    // The date-time formatted with the pattern; an invalid date-time gives an empty text.
    QString format(const QDateTime& dateTime) const;

    const QString& pattern() const { return pattern_; }
    const QLocale& locale() const { return locale_; }

    // One-off formatting.
    static QString format(const QDateTime& dateTime, const QString& pattern, const QLocale& locale = QLocale());

  private:
    struct Token {
        char16_t letter = 0;  // 0 for literal text
        int count = 0;
        QString text;
    };

    QString formatField(const Token& token, const QDate& date, const QTime& time) const;

    QString pattern_;
    QLocale locale_;
    QList<Token> tokens_;
};

}  // namespace qp
