#include "quillet_pro_pc/core/user/user_bloc.h"

#include <QPointer>
#include <QTimer>

#include "quillet_pro_pc/core/storage/user_storage_service.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

QString UserState::userIdOrDefault() const {
    return user ? QString::number(user->userId) : QStringLiteral("default_user");
}

UserBloc::UserBloc(QObject* parent) : QObject(parent) { add(UserInitialize{}); }

void UserBloc::add(UserEvent event) {
    QPointer<UserBloc> self(this);
    QTimer::singleShot(0, this, [self, event = std::move(event)]() mutable {
        if (self) {
            self->handle(std::move(event));
        }
    });
}

void UserBloc::emitState(UserState state) {
    const UserState previous = state_;
    state_ = std::move(state);
    emit stateChanged(previous, state_);
}

QCoro::Task<void> UserBloc::handle(UserEvent event) {
    QPointer<UserBloc> self(this);
    if (std::holds_alternative<UserInitialize>(event)) {
        std::optional<UserModel> user;
        try {
            user = UserStorageService::getCurrentUser();
        } catch (const std::exception& e) {
            AppLogger::warning(QStringLiteral("stored user unreadable: ") + QString::fromUtf8(e.what()));
        }
        emitState({UserState::Kind::UserInitialized, user});
    } else if (auto* login = std::get_if<UserLogin>(&event)) {
        co_await UserStorageService::saveCurrentUser(login->user);
        if (self) {
            emitState({UserState::Kind::UserLoggedIn, login->user});
        }
    } else if (std::holds_alternative<UserLogout>(event)) {
        co_await UserStorageService::clearCurrentUser();
        co_await UserStorageService::clearCurrentUserToken();
        if (self) {
            emitState({UserState::Kind::UserLoggedOut, std::nullopt});
        }
    } else if (std::holds_alternative<UserTokenExpired>(event)) {
        emitState({UserState::Kind::UserStateTokenExpired, state_.user});
        add(UserLogout{});
    }
}

}  // namespace qp
