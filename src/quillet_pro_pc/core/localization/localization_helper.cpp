/*
 * Maps the app's languages to locales, decides which locale applies and tells whether reading runs
 * right to left. The functions keep no state here, but the locale decision depends on the current
 * language as well as on its arguments. The widget form of the direction check only gathers two
 * values and hands them to the other form.
 */
#include "quillet_pro_pc/core/localization/localization_helper.h"

#include <QLocale>
#include <QWidget>

#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/l10n/supported_language.h"

namespace qp {

QList<Locale> LocalizationHelper::supportedLocales() {
    QList<Locale> locales;
    for (SupportedLanguage language : SupportedLanguageExt::values()) {
        locales.append(SupportedLanguageExt::locale(language));
    }
    return locales;
}

Locale LocalizationHelper::localeResolutionCallback(const std::optional<Locale>& preferred,
                                                    const QList<Locale>& supported) {
    const Locale current = SupportedLanguageExt::locale(CurrentLanguage::valueOrDefault());
    if (supported.contains(current)) {
        return current;
    }
    if (preferred && supported.contains(*preferred)) {
        return *preferred;
    }
    const Locale english(u"en");
    if (!preferred) {
        return english;
    }
    // Only the language part is compared here, so list order decides: with zh listed before zh_TW,
    // a preferred zh_HK gets zh.
    for (const Locale& locale : supported) {
        if (locale.languageCode() == preferred->languageCode()) {
            return locale;
        }
    }
    return english;
}

bool LocalizationHelper::isRTL(Qt::LayoutDirection enclosingDirection, const std::optional<Locale>& locale) {
    // A right-to-left direction settles the answer; after a left-to-right one the language can
    // still make it true.
    if (enclosingDirection == Qt::RightToLeft) {
        return true;
    }
    if (!locale) {
        return false;
    }
    const QString& language = locale->languageCode();
    return language == u"ar" || language == u"fa" || language == u"he" || language == u"ur";
}

bool LocalizationHelper::isRTL(const QWidget* widget) {
    if (!widget) {
        return false;
    }
    const QLocale locale = widget->locale();
    // The other form compares bare language codes, so the region is dropped: ar_EG becomes ar and
    // counts as right to left even in a left-to-right layout.
    return isRTL(widget->layoutDirection(), Locale(QLocale::languageToCode(locale.language())));
}

QString LocalizationHelper::qtTranslationName(SupportedLanguage language) {
    switch (language) {
        case SupportedLanguage::english:
            return {};
        case SupportedLanguage::chinese:
            return QStringLiteral("zh_CN");
        case SupportedLanguage::traditionalChinese:
            return QStringLiteral("zh_TW");
        case SupportedLanguage::portuguesePortugal:
            return QStringLiteral("pt_BR");
        default:
            return SupportedLanguageExt::code(language);
    }
}

}  // namespace qp
