/*
 * Looks up the interface languages in one constant table. An enum value indexes its row directly,
 * which works only while the table follows the enum's order; a code or a system locale is instead
 * compared with the rows one after another. Locales pass through text on the way in and out, so
 * both directions depend on how the table writes its codes.
 */
#include "quillet_pro_pc/l10n/supported_language.h"

namespace qp {

namespace {

const SupportedLanguageRow& rowOf(SupportedLanguage language) {
    return kSupportedLanguageTable[static_cast<std::size_t>(language)];
}

QString latin1(std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

}  // namespace

// Compilation fails when a row is out of place, because rowOf would then return another language's
// data.
static_assert([] {
    for (std::size_t i = 0; i < kSupportedLanguageTable.size(); ++i) {
        if (static_cast<std::size_t>(kSupportedLanguageTable[i].value) != i) {
            return false;
        }
    }
    return true;
}());

namespace SupportedLanguageExt {

QList<SupportedLanguage> values() {
    QList<SupportedLanguage> result;
    result.reserve(qsizetype(kSupportedLanguageTable.size()));
    for (const auto& row : kSupportedLanguageTable) {
        result.append(row.value);
    }
    return result;
}

QString code(SupportedLanguage language) { return latin1(rowOf(language).code); }

QString nativeName(SupportedLanguage language) {
    const std::string_view name = rowOf(language).nativeName;
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

QString languageTag(SupportedLanguage language) { return latin1(rowOf(language).languageTag); }

Locale locale(SupportedLanguage language) {
    const QStringList parts = code(language).split(QLatin1Char('-'));
    if (parts.size() == 1) {
        return Locale(parts.first());
    }
    // Locale takes the script second, so it stays empty here: "pt-PT" gives language pt and
    // country PT.
    return Locale(parts.first(), {}, parts.last());
}

std::optional<SupportedLanguage> fromCode(QStringView code) {
    for (const auto& row : kSupportedLanguageTable) {
        if (code == QLatin1StringView(row.code.data(), qsizetype(row.code.size()))) {
            return row.value;
        }
    }
    return std::nullopt;
}

std::optional<SupportedLanguage> fromLocale(const Locale& locale) {
    QString text = locale.languageCode();
    if (!locale.scriptCode().isEmpty()) {
        text += QLatin1Char('_') + locale.scriptCode();
    }
    if (!locale.countryCode().isEmpty()) {
        text += QLatin1Char('_') + locale.countryCode();
    }
    // Both sides are lower-cased because Locale keeps the country in upper case: zh with TW
    // becomes "zh-tw" and matches "zh-TW".
    text = text.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    for (const auto& row : kSupportedLanguageTable) {
        if (text == latin1(row.code).toLower()) {
            return row.value;
        }
    }
    // A regional variant without its own row lands here: "de-at" matches no row, then "de" gives
    // german.
    return fromCode(locale.languageCode());
}

}  // namespace SupportedLanguageExt

QString toString(SupportedLanguage language) {
    return QStringLiteral("SupportedLanguage.") + latin1(rowOf(language).name);
}

}  // namespace qp
