#include "quillet_pro_pc/core/localization/language_builder.h"

#include <QApplication>
#include <QEvent>

#include "quillet_pro_pc/core/localization/localization_helper.h"
#include "quillet_pro_pc/l10n/translate_keys.h"

namespace qp {

Qt::LayoutDirection LanguageBuilder::directionFor(SupportedLanguage language) {
    return LocalizationHelper::isRTL(Qt::LeftToRight, SupportedLanguageExt::locale(language)) ? Qt::RightToLeft
                                                                                              : Qt::LeftToRight;
}

void LanguageBuilder::applyLanguage(SupportedLanguage language) {
    QLocale::setDefault(SupportedLanguageExt::locale(language).toQLocale());
    QApplication::setLayoutDirection(directionFor(language));
    QEvent event(QEvent::LanguageChange);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QCoreApplication::sendEvent(window, &event);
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
