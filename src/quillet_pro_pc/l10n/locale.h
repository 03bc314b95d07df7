// A UI locale: language code, optional script code and optional country code.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

namespace qp {

// Codes are kept in canonical form: the language in lower case with deprecated subtags replaced
// by their current ones ("iw" reads as "he", "in" as "id"), the script in title case and the
// country in upper case with deprecated region subtags replaced ("ZR" reads as "CD").
class Locale {
  public:
    Locale() = default;
    explicit Locale(QStringView languageCode, QStringView scriptCode = {}, QStringView countryCode = {});

    // Parses a tag such as "en", "pt-BR", "zh_Hant_TW", "zh-Hant-TW" or "de_DE.UTF-8"; variants,
    // extensions, encodings and modifiers are ignored.
    static Locale fromTag(QStringView tag);
    static Locale fromQLocale(const QLocale& locale);

    const QString& languageCode() const { return m_language; }
    const QString& scriptCode() const { return m_script; }
    const QString& countryCode() const { return m_country; }

    bool isEmpty() const { return m_language.isEmpty(); }

    // "zh-Hant-TW"
    QString toLanguageTag() const;
    // "zh_Hant_TW"
    QString toString() const;
    QLocale toQLocale() const;

    friend bool operator==(const Locale&, const Locale&) = default;

  private:
    QString m_language;
    QString m_script;
    QString m_country;
};

// The current subtag of a deprecated language subtag, else the code unchanged.
QString canonicalLanguageCode(QStringView code);
// The current subtag of a deprecated region subtag, else the code unchanged.
QString canonicalCountryCode(QStringView code);

}  // namespace qp
