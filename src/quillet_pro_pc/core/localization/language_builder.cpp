#include "quillet_pro_pc/core/localization/language_builder.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include "quillet_pro_pc/core/localization/localization_helper.h"
#include "quillet_pro_pc/l10n/translate_keys.h"

namespace qp {

namespace {

// Qt's own translation of its controls in force (text-field context menu, file dialog, message
// boxes), owned by the application object.
QPointer<QTranslator> g_qtControlTexts;

}  // namespace

bool LanguageBuilder::applyQtControlTexts(SupportedLanguage language) {
    if (!QCoreApplication::instance()) {
        return false;
    }
    if (g_qtControlTexts) {
        QCoreApplication::removeTranslator(g_qtControlTexts);
        delete g_qtControlTexts;
    }
    const QString name = LocalizationHelper::qtTranslationName(language);
    if (name.isEmpty()) {
        return false;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_") + name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    g_qtControlTexts = translator;
    return true;
}

Qt::LayoutDirection LanguageBuilder::directionFor(SupportedLanguage language) {
    return LocalizationHelper::isRTL(Qt::LeftToRight, SupportedLanguageExt::locale(language)) ? Qt::RightToLeft
                                                                                              : Qt::LeftToRight;
}

void LanguageBuilder::applyLanguage(SupportedLanguage language) {
    QLocale::setDefault(SupportedLanguageExt::locale(language).toQLocale());
    QApplication::setLayoutDirection(directionFor(language));
    applyQtControlTexts(language);
    // A window's handler may close or free another window (a menu, a toast, a dialog): each one is
    // held weakly and skipped once it is gone.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        windows.append(window);
    }
    QEvent event(QEvent::LanguageChange);
    for (const QPointer<QWidget>& window : windows) {
        if (window) {
            QCoreApplication::sendEvent(window, &event);
        }
    }
}

I18nText::I18nText(QString key, QWidget* parent) : QLabel(parent), key_(std::move(key)) { setText(translate(key_)); }

void I18nText::setKey(QString key) {
    key_ = std::move(key);
    setText(translate(key_));
}

void I18nText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        setText(translate(key_));
    }
    QLabel::changeEvent(event);
}

}  // namespace qp
