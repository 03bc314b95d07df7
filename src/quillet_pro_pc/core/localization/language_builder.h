// Live language switching.
//
// One pattern serves the whole application: the root applies every new language state to the Qt
// application (default locale, reading direction) and then sends a QEvent::LanguageChange to every
// window; Qt hands it down to every widget. Each view that shows translated text keeps the source
// keys it was built with and sets its texts again in `changeEvent(QEvent::LanguageChange)` (or is an
// `I18nText`). Views are never rebuilt for a language change, so open tabs, dialogs, scroll
// positions and selections survive it.
#pragma once

#include <QLabel>
#include <QString>

#include "quillet_pro_pc/l10n/supported_language.h"

namespace qp {

class LanguageBuilder {
  public:
    // Applies the language to the application: the default locale, right-to-left for Arabic and
    // Hebrew, Qt's own control texts, then a language-change event to every top-level widget.
    static void applyLanguage(SupportedLanguage language);
    static Qt::LayoutDirection directionFor(SupportedLanguage language);
    // Puts Qt's own translation of its controls for the language in force, in place of the one
    // before. False, with Qt's controls in English, where Qt ships no translation.
    static bool applyQtControlTexts(SupportedLanguage language);
};

// A label showing `translate(key)`, re-texted on every language change.
class I18nText : public QLabel {
    Q_OBJECT
  public:
    explicit I18nText(QString key, QWidget* parent = nullptr);
    const QString& key() const { return key_; }
    void setKey(QString key);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    QString key_;
};

}  // namespace qp
