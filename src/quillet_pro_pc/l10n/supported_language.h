// The 24 languages of the user interface.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>
#include <string_view>

#include "quillet_pro_pc/l10n/locale.h"

namespace qp {

// In the order of the language menu and of the supported locales.
enum class SupportedLanguage {
    chinese,
    traditionalChinese,
    english,
    thai,
    vietnamese,
    spanish,
    german,
    arabic,
    korean,
    danish,
    japanese,
    french,
    russian,
    italian,
    czech,
    dutch,
    swedish,
    greek,
    hungarian,
    polish,
    portuguesePortugal,
    indonesian,
    malay,
    hebrew,
};

struct SupportedLanguageRow {
    SupportedLanguage value;
    std::string_view name;         // the value's name, for the text form
    std::string_view code;         // stored setting and locale: "zh", "zh-TW", "pt-PT", ...
    std::string_view nativeName;   // UTF-8, shown in the language menu and in log lines
    std::string_view languageTag;  // "App-Language" header, page addresses, cache keys
};

inline constexpr std::array<SupportedLanguageRow, 24> kSupportedLanguageTable{{
    {SupportedLanguage::chinese, "chinese", "zh", "简体中文", "zh-Hans-CN"},
    {SupportedLanguage::traditionalChinese, "traditionalChinese", "zh-TW", "繁體中文", "zh-Hant-TW"},
    {SupportedLanguage::english, "english", "en", "English", "en-US"},
    {SupportedLanguage::thai, "thai", "th", "ไทย", "th-TH"},
    {SupportedLanguage::vietnamese, "vietnamese", "vi", "Tiếng Việt", "vi-VN"},
    {SupportedLanguage::spanish, "spanish", "es", "Español", "es-ES"},
    {SupportedLanguage::german, "german", "de", "Deutsch", "de-DE"},
    {SupportedLanguage::arabic, "arabic", "ar", "اللغة العربية", "ar-SA"},
    {SupportedLanguage::korean, "korean", "ko", "한국어", "ko-KR"},
    {SupportedLanguage::danish, "danish", "da", "Dansk", "da-DK"},
    {SupportedLanguage::japanese, "japanese", "ja", "日本語", "ja-JP"},
    {SupportedLanguage::french, "french", "fr", "Français", "fr-FR"},
    {SupportedLanguage::russian, "russian", "ru", "Русский", "ru-RU"},
    {SupportedLanguage::italian, "italian", "it", "Italiano", "it-IT"},
    {SupportedLanguage::czech, "czech", "cs", "Čeština", "cs-CZ"},
    {SupportedLanguage::dutch, "dutch", "nl", "Nederlands", "nl-NL"},
    {SupportedLanguage::swedish, "swedish", "sv", "Svenska", "sv-SE"},
    {SupportedLanguage::greek, "greek", "el", "Ελληνικά", "el-GR"},
    {SupportedLanguage::hungarian, "hungarian", "hu", "Magyar", "hu-HU"},
    {SupportedLanguage::polish, "polish", "pl", "Polski", "pl-PL"},
    {SupportedLanguage::portuguesePortugal, "portuguesePortugal", "pt-PT", "Português", "pt-PT"},
    {SupportedLanguage::indonesian, "indonesian", "id", "Indonesia", "id-ID"},
    {SupportedLanguage::malay, "malay", "ms", "Malaysia", "ms-MY"},
    {SupportedLanguage::hebrew, "hebrew", "he", "עברית", "he-IL"},
}};

// The language used wherever none is known.
inline constexpr SupportedLanguage kDefaultLanguage = SupportedLanguage::english;

namespace SupportedLanguageExt {

// All 24 values in enumeration order.
QList<SupportedLanguage> values();

QString code(SupportedLanguage language);
QString nativeName(SupportedLanguage language);
QString languageTag(SupportedLanguage language);

// The code split at "-": one part is the language alone; with more, the first part is the
// language and the last the country ("zh-TW" is zh with TW).
Locale locale(SupportedLanguage language);

// The first language whose code equals `code` exactly (letter case counts).
std::optional<SupportedLanguage> fromCode(QStringView code);

// The language for a system locale: its canonical codes joined by "-" and lower-cased must equal
// a language's lower-cased code; otherwise the language whose code is the locale's language code.
// So zh-Hant-TW gives chinese, and pt-BR gives none (no language has the code "pt").
std::optional<SupportedLanguage> fromLocale(const Locale& locale);

}  // namespace SupportedLanguageExt

// "SupportedLanguage.chinese"
QString toString(SupportedLanguage language);

}  // namespace qp
