/*
 * Keeps the interface language in one lazily created service and mirrors it into CurrentLanguage.
 * initialize tries the stored code, then the system's locales in order, then English; setLanguage
 * switches first and saves afterwards. Both go through setCurrent, which keeps the two copies
 * equal.
 */
#include "quillet_pro_pc/core/localization/language_service.h"

#include <QLocale>
#include <memory>

#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

namespace {
std::unique_ptr<LanguageService>& languageServiceSlot() {
    static std::unique_ptr<LanguageService> s;
    return s;
}
}  // namespace

LanguageService& LanguageService::instance() {
    if (!languageServiceSlot()) {
        // The constructor is private, so std::make_unique couldn't build the object; it is created
        // here and handed to the slot.
        languageServiceSlot().reset(new LanguageService());
    }
    return *languageServiceSlot();
}

void LanguageService::resetInstance() {
    languageServiceSlot().reset();
    // CurrentLanguage lives outside the service and would otherwise keep the old language.
    CurrentLanguage::set(std::nullopt);
}

QList<Locale> LanguageService::systemLocales() {
    QList<Locale> locales;
    for (const QString& tag : QLocale::system().uiLanguages()) {
        locales << Locale::fromTag(tag);
    }
    return locales;
}

void LanguageService::setCurrent(std::optional<SupportedLanguage> language) {
    current_ = language;
    CurrentLanguage::set(language);
}

QCoro::Task<void> LanguageService::initialize() {
    try {
        try {
            std::optional<SupportedLanguage> chosen;
            if (const auto stored = AppSettingStorageService::getCurrentLanguageCode()) {
                // A code that fromCode doesn't recognise leaves chosen empty, so it is treated
                // like no stored code.
                chosen = SupportedLanguageExt::fromCode(*stored);
            }
            if (!chosen) {
                // Has its own try block so that a failing locale source only leaves chosen empty,
                // and value_or below then gives English.
                try {
                    const QList<Locale> locales = localeSource_ ? localeSource_() : systemLocales();
                    for (const Locale& locale : locales) {
                        // The first match wins: with an unsupported first locale and supported
                        // second and third ones, the second is taken.
                        if (auto found = SupportedLanguageExt::fromLocale(locale)) {
                            chosen = found;
                            break;
                        }
                    }
                } catch (const std::exception& e) {
                    AppLogger::error(QStringLiteral("获取系统语言失败"), QString::fromUtf8(e.what()));
                }
            }
            setCurrent(chosen.value_or(SupportedLanguage::english));
        } catch (const std::exception& e) {
            AppLogger::error(QStringLiteral("加载语言设置失败"), QString::fromUtf8(e.what()));
            setCurrent(SupportedLanguage::english);
        }
        AppLogger::info(QStringLiteral("语言服务初始化完成，当前语言: ") +
                        SupportedLanguageExt::nativeName(currentLanguageOrDefault()));
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("语言服务初始化失败"), QString::fromUtf8(e.what()));
        setCurrent(SupportedLanguage::english);
    }
    co_return;
}

QCoro::Task<bool> LanguageService::setLanguage(SupportedLanguage language) {
    // In force before the save, so a failed save still changes the language for this run; the
    // returned false means only that the choice wasn't stored.
    setCurrent(language);
    try {
        const bool saved =
            co_await AppSettingStorageService::setCurrentLanguageCode(SupportedLanguageExt::code(language));
        if (saved) {
            AppLogger::info(QStringLiteral("语言设置成功: ") + SupportedLanguageExt::nativeName(language) +
                            QStringLiteral(" (") + SupportedLanguageExt::code(language) + QStringLiteral(")"));
            co_return true;
        }
        AppLogger::error(QStringLiteral("保存语言设置失败"));
    } catch (const std::exception& e) {
        AppLogger::error(QStringLiteral("设置语言失败"), QString::fromUtf8(e.what()));
    }
    co_return false;
}

}  // namespace qp
