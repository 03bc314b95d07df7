// The user's interface language: chosen at start-up from the saved setting, the system's preferred
// languages or English, and saved when the user picks another.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <functional>
#include <optional>

#include "quillet_pro_pc/l10n/supported_language.h"

namespace qp {

class LanguageService {
  public:
    static LanguageService& instance();
    static void resetInstance();

    // Never fails: every failure ends in English.
    QCoro::Task<void> initialize();
    // Sets the language at once and saves its code; true when it was saved.
    QCoro::Task<bool> setLanguage(SupportedLanguage language);

    std::optional<SupportedLanguage> currentLanguage() const { return current_; }
    SupportedLanguage currentLanguageOrDefault() const { return current_.value_or(kDefaultLanguage); }

    // The system's preferred locales in order (QLocale::uiLanguages by default); replaceable for tests.
    using LocaleSource = std::function<QList<Locale>()>;
    void setLocaleSource(LocaleSource source) { localeSource_ = std::move(source); }
    static QList<Locale> systemLocales();

  private:
    LanguageService() = default;
    void setCurrent(std::optional<SupportedLanguage> language);

    std::optional<SupportedLanguage> current_;
    LocaleSource localeSource_;
};

}  // namespace qp
