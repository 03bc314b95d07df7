// What the application root needs to set up localisation: the supported locales, the locale
// resolution and the reading direction.
#pragma once

#include <QList>
#include <QString>
#include <Qt>
#include <optional>

#include "quillet_pro_pc/l10n/locale.h"
#include "quillet_pro_pc/l10n/supported_language.h"

class QWidget;

namespace qp {

class LocalizationHelper {
  public:
    LocalizationHelper() = delete;

    // The locales of the 24 languages in menu order: zh, zh_TW, en, ..., pt_PT, id, ms, he.
    static QList<Locale> supportedLocales();

    // The locale in force: the current language's locale when supported; else `preferred` when
    // supported; "en" without a preferred locale; else the first supported locale with the
    // preferred one's language, or "en".
    static Locale localeResolutionCallback(const std::optional<Locale>& preferred, const QList<Locale>& supported);

    // Right-to-left when the enclosing direction is, or when the locale's language is written
    // right to left (ar, fa, he, ur). Without a locale only the direction counts.
    static bool isRTL(Qt::LayoutDirection enclosingDirection, const std::optional<Locale>& locale);
    // The same for a widget: its layout direction and its locale. False for no widget.
    static bool isRTL(const QWidget* widget);

    // The name of Qt's own translation of its controls for a language ("qtbase_<name>.qm"): the
    // code with its region where Qt ships one (zh_CN, zh_TW) and Brazilian Portuguese for
    // pt-PT; empty for English. Qt ships none for el, id, ms, sv, th and vi: there its controls
    // stay English.
    static QString qtTranslationName(SupportedLanguage language);
};

}  // namespace qp
