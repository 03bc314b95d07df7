/*
 * Passes a language choice to LanguageService and publishes the language the service then reports,
 * even if saving it failed, as the service switches before it saves.
 */
#include "quillet_pro_pc/core/localization/bloc/language_bloc.h"

#include <QPointer>

#include "quillet_pro_pc/core/localization/language_service.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

LanguageBloc::LanguageBloc(LanguageService& service, QObject* parent) : QObject(parent), service_(service) {
    state_ = {service_.currentLanguageOrDefault(), SupportedLanguageExt::values()};
}

LanguageBloc::~LanguageBloc() { AppLogger::info(QStringLiteral("语言 Bloc 已关闭")); }

void LanguageBloc::add(LanguageEventChange event) { handle(event); }

QCoro::Task<void> LanguageBloc::handle(LanguageEventChange event) {
    QPointer<LanguageBloc> self(this);
    co_await service_.setLanguage(event.language);
    // The holder may be destroyed while the save is awaited, so no member may be touched before
    // this check.
    if (!self) {
        co_return;
    }
    LanguageState next{service_.currentLanguageOrDefault(), SupportedLanguageExt::values()};
    if (next == state_) {
        co_return;
    }
    state_ = std::move(next);
    emit stateChanged(state_);
}

}  // namespace qp
