/*
 * Turns language tags in BCP 47 or POSIX form into a language, script and country, and back into
 * tags. Both fromTag and fromQLocale end in the constructor, which fixes letter case and replaces
 * deprecated codes, so locales written differently compare by the same parts. An absent part stays
 * empty and is left out when a tag is written.
 */
#include "quillet_pro_pc/l10n/locale.h"

#include <QList>
#include <array>
#include <utility>

namespace qp {

namespace {

// Deprecated two-letter language subtags of the IANA language subtag registry.
constexpr std::array<std::pair<const char*, const char*>, 5> kDeprecatedLanguages{{
    {"in", "id"},
    {"iw", "he"},
    {"ji", "yi"},
    {"jw", "jv"},
    {"mo", "ro"},
}};

constexpr std::array<std::pair<const char*, const char*>, 6> kDeprecatedRegions{{
    {"BU", "MM"},
    {"DD", "DE"},
    {"FX", "FR"},
    {"TP", "TL"},
    {"YD", "YE"},
    {"ZR", "CD"},
}};

// Compares exactly, so the caller must bring the code to the table's letter case first. A code not
// listed comes back unchanged.
template <std::size_t N>
QString replaceDeprecated(const QString& code, const std::array<std::pair<const char*, const char*>, N>& table) {
    for (const auto& [old, current] : table) {
        if (code == QLatin1StringView(old)) {
            return QString::fromLatin1(current);
        }
    }
    return code;
}

QString titleCase(QStringView text) {
    if (text.isEmpty()) {
        return {};
    }
    return text.left(1).toString().toUpper() + text.mid(1).toString().toLower();
}

bool isScript(QStringView part) {
    if (part.size() != 4) {
        return false;
    }
    for (QChar c : part) {
        if (!c.isLetter()) {
            return false;
        }
    }
    return true;
}

// Two letters as in "TW", or three digits as in "419".
bool isRegion(QStringView part) {
    if (part.size() == 2) {
        return part[0].isLetter() && part[1].isLetter();
    }
    if (part.size() == 3) {
        return part[0].isDigit() && part[1].isDigit() && part[2].isDigit();
    }
    return false;
}

}  // namespace

// Lowercasing comes first because the table is in lower case: "IW" becomes "iw", then "he".
QString canonicalLanguageCode(QStringView code) {
    return replaceDeprecated(code.toString().toLower(), kDeprecatedLanguages);
}

QString canonicalCountryCode(QStringView code) {
    return replaceDeprecated(code.toString().toUpper(), kDeprecatedRegions);
}

// Parts are normalised but not checked for form; fromTag does that for script and country.
Locale::Locale(QStringView languageCode, QStringView scriptCode, QStringView countryCode)
    : m_language(canonicalLanguageCode(languageCode)),
      m_script(titleCase(scriptCode)),
      m_country(canonicalCountryCode(countryCode)) {}

Locale Locale::fromTag(QStringView tag) {
    // POSIX forms such as "de_DE.UTF-8" or "ca_ES@valencia": the encoding and modifier are no part of the locale.
    for (qsizetype i = 0; i < tag.size(); ++i) {
        if (tag[i] == QLatin1Char('.') || tag[i] == QLatin1Char('@')) {
            tag = tag.left(i);
            break;
        }
    }
    QList<QStringView> parts;
    qsizetype start = 0;
    // Runs one step past the end so that the last part is added too.
    for (qsizetype i = 0; i <= tag.size(); ++i) {
        if (i == tag.size() || tag[i] == QLatin1Char('-') || tag[i] == QLatin1Char('_')) {
            parts.append(tag.mid(start, i - start));
            start = i + 1;
        }
    }
    if (parts.isEmpty() || parts.first().isEmpty()) {
        return {};
    }
    QStringView script;
    QStringView country;
    // The script is optional, so the country is looked for right after whatever was taken.
    // "zh-Hant-TW" gives all three parts and "zh-TW" has no script; in "ca-valencia-ES" the second
    // part is neither, so only the language is kept.
    qsizetype next = 1;
    if (next < parts.size() && isScript(parts[next])) {
        script = parts[next++];
    }
    if (next < parts.size() && isRegion(parts[next])) {
        country = parts[next];
    }
    return Locale(parts.first(), script, country);
}

Locale Locale::fromQLocale(const QLocale& locale) { return fromTag(locale.bcp47Name()); }

QString Locale::toLanguageTag() const {
    QString tag = m_language;
    if (!m_script.isEmpty()) {
        tag += QLatin1Char('-') + m_script;
    }
    if (!m_country.isEmpty()) {
        tag += QLatin1Char('-') + m_country;
    }
    return tag;
}

QString Locale::toString() const {
    QString text = toLanguageTag();
    text.replace(QLatin1Char('-'), QLatin1Char('_'));
    return text;
}

QLocale Locale::toQLocale() const { return QLocale(toLanguageTag()); }

}  // namespace qp
