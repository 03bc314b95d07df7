/*
 * Runs the steps of log-in, log-out, user update and session expiry as queued coroutines, so one
 * event's steps do not mix with the next one's. Unless a run is already pending, enqueue() arms a
 * zero-delay timer for drain(), which awaits handle() for each entry until the queue is empty.
 * Log-in and log-out change currentUser_ first, then the stored user and token, then the current
 * database, and emit the new state last. An expired token is handled in two parts: a state at
 * once, and a log-out sent through the same queue.
 */
#include "quillet_pro_pc/core/user/user_bloc.h"

#include <QPointer>
#include <QTimer>

#include "fluxon_component/async/container_hook.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/core/global_callbacks.h"
#include "quillet_pro_pc/core/storage/user_storage_service.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

bool UserState::isDefaultUser() const {
    return !user || QString::number(user->userId) == QLatin1String(kDefaultUserId);
}

QString UserState::userIdOrDefault() const {
    return user ? QString::number(user->userId) : QString::fromLatin1(kDefaultUserId);
}

namespace {
struct UserBlocBeforeExpiredLogoutHook : ContainerHook<QCoro::Task<void>()> {};
}  // namespace

std::function<QCoro::Task<void>()>& UserBloc::beforeExpiredLogout() {
    return containerHook<UserBlocBeforeExpiredLogoutHook>();
}

UserBloc::UserBloc(QObject* parent) : QObject(parent) { add(UserInitialize{}); }

void UserBloc::add(UserEvent event) { enqueue(std::move(event)); }

void UserBloc::enqueue(Queued event) {
    queue_.push_back(std::move(event));
    // draining_ is true from arming the timer until the queue is empty, so at most one drain() is
    // pending or running. Three events added in a row arm one timer, and the loop picks up all
    // three.
    if (draining_) {
        return;
    }
    draining_ = true;
    QPointer<UserBloc> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->drain();
        }
    });
}

QCoro::Task<void> UserBloc::drain() {
    QPointer<UserBloc> self(this);
    // self is tested before queue_ because the object may have been deleted while handle() was
    // suspended.
    while (self && !queue_.empty()) {
        Queued event = std::move(queue_.front());
        queue_.pop_front();
        try {
            co_await handle(std::move(event));
        } catch (const std::exception& e) {
            // The event ends at the failing step: steps done stay done, no state is emitted.
            AppLogger::error(QStringLiteral("[UserBloc] unhandled error"), &e);
        }
    }
    if (self) {
        draining_ = false;
    }
}

void UserBloc::emitState(UserState::Kind kind) {
    const UserState previous = state_;
    // The revision makes two states with the same kind and user compare unequal. The initial state
    // has 0, so the first emitted one carries 1.
    state_ = UserState{kind, currentUser_, previous.revision + 1};
    emit stateChanged(previous, state_);
}

QCoro::Task<void> UserBloc::logout(bool keepDatabase) {
    currentUser_.reset();
    // A false result becomes an exception, which drain() logs. The token, the database and the
    // state are then left as they were, although currentUser_ is already empty.
    if (!co_await UserStorageService::clearCurrentUser()) {
        throw std::runtime_error("removing the stored user failed");
    }
    if (!co_await UserStorageService::clearCurrentUserToken()) {
        throw std::runtime_error("removing the stored token failed");
    }
    UserDatabaseService& databases = UserDatabaseService::instance();
    if (!keepDatabase) {
        co_await databases.logoutUser();
    }
    co_await databases.setCurrentUser(QString::fromLatin1(kDefaultUserId));
    emitState(UserState::Kind::UserNormal);
}

QCoro::Task<void> UserBloc::handle(Queued queued) {
    if (std::holds_alternative<ExpiredLogout>(queued)) {
        // An expiry with nobody logged in (a second one, from a request that was under way as the session
        // ended) has no session whose tabs to offer: the tabs the user kept stay as they are.
        if (const auto offer = beforeExpiredLogout(); offer && currentUser_) {
            QPointer<UserBloc> self(this);
            // offer is a copy of the hook, so the callable outlives the suspension even if another
            // hook is installed meanwhile.
            co_await offer();
            if (!self) {
                co_return;
            }
        }
        co_await logout(true);
        co_return;
    }
    UserEvent event = std::get<UserEvent>(std::move(queued));
    if (std::holds_alternative<UserInitialize>(event)) {
        try {
            currentUser_ = UserStorageService::getCurrentUser();
        } catch (const std::exception& e) {
            // An unreadable stored user starts the anonymous session rather than none at all.
            AppLogger::warning(QStringLiteral("[UserBloc] stored user unreadable: ") + QString::fromUtf8(e.what()));
            currentUser_.reset();
        }
        emitState(UserState::Kind::UserInitialized);
    } else if (auto* login = std::get_if<UserLoggedIn>(&event)) {
        const UserModel user = login->loginResponse.user;
        currentUser_ = user;
        if (!co_await UserStorageService::saveCurrentUser(user)) {
            throw std::runtime_error("storing the user failed");
        }
        if (!co_await UserStorageService::saveCurrentUserToken(login->loginResponse.token)) {
            throw std::runtime_error("storing the session token failed");
        }
        co_await UserDatabaseService::instance().setCurrentUser(QString::number(user.userId));
        if (login->isNewRegistration) {
            // The callback runs once the new user's database has been made current and before
            // listeners hear of the log-in.
            co_await GlobalCallbacks::onDefaultUserRegistered();
        }
        emitState(UserState::Kind::UserLoggedInSuccess);
    } else if (std::holds_alternative<UserLogout>(event)) {
        co_await logout(false);
    } else if (std::holds_alternative<UserTokenExpired>(event)) {
        emitState(UserState::Kind::UserStateTokenExpired);
        // The log-out goes to the back of the queue, so events already waiting are handled first,
        // with the user still current.
        enqueue(ExpiredLogout{});
    } else if (auto* updated = std::get_if<UserInfoUpdated>(&event)) {
        currentUser_ = updated->user;
        if (!co_await UserStorageService::saveCurrentUser(updated->user)) {
            throw std::runtime_error("storing the user failed");
        }
        emitState(UserState::Kind::UserNormal);
    }
}

}  // namespace qp
