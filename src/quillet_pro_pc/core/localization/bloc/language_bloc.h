// The language state holder: a choice from the settings menu becomes a new language state.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>

#include "quillet_pro_pc/l10n/supported_language.h"

namespace qp {

class LanguageService;

struct LanguageEventChange {
    SupportedLanguage language;
};

struct LanguageNormal {
    SupportedLanguage currentLanguage = SupportedLanguage::english;
    QList<SupportedLanguage> allLanguages;
    bool operator==(const LanguageNormal&) const = default;
};
using LanguageState = LanguageNormal;

class LanguageBloc : public QObject {
    Q_OBJECT
  public:
    explicit LanguageBloc(LanguageService& service, QObject* parent = nullptr);
    ~LanguageBloc() override;

    const LanguageState& state() const { return state_; }
    // Saves the language, then emits the service's current language (only when it differs).
    void add(LanguageEventChange event);
    // Completes when the event has been handled (tests and callers that wait).
    QCoro::Task<void> handle(LanguageEventChange event);

  signals:
    void stateChanged(const qp::LanguageState& state);

  private:
    LanguageService& service_;
    LanguageState state_;
};

}  // namespace qp
