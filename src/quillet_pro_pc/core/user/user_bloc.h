// The application-wide holder of the user session: who is logged in, the stored user and session
// token, which user's database is current, and a new UserState after every change.
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <deque>
#include <functional>
#include <optional>
#include <variant>

#include "quillet_pro_pc/core/network/user_token_expired.h"
#include "quillet_pro_pc/core/user/account_models.h"
#include "quillet_pro_pc/core/user_model.h"

namespace qp {

struct UserInitialize {
    bool operator==(const UserInitialize&) const = default;
};
struct UserLoggedIn {
    LoginResponseModel loginResponse;
    bool isNewRegistration = false;
    bool operator==(const UserLoggedIn&) const = default;
};
struct UserLogout {
    bool operator==(const UserLogout&) const = default;
};
struct UserInfoUpdated {
    UserModel user;
    bool operator==(const UserInfoUpdated&) const = default;
};
using UserEvent = std::variant<UserInitialize, UserLoggedIn, UserLogout, UserTokenExpired, UserInfoUpdated>;

struct UserState {
    // The state class: what happened.
    enum class Kind { UserInitial, UserInitialized, UserLoggedInSuccess, UserNormal, UserStateTokenExpired };
    Kind kind = Kind::UserInitial;
    // Absent for the anonymous user.
    std::optional<UserModel> user;
    // 0 in the initial state; every emitted state carries the previous one's plus 1.
    int revision = 0;

    bool isDefaultUser() const;
    bool hasLoggedIn() const { return !isDefaultUser(); }
    // The user's id as decimal text, or "default_user".
    QString userIdOrDefault() const;
    bool operator==(const UserState&) const = default;
};

class UserBloc : public QObject {
    Q_OBJECT
  public:
    // Starts in UserInitial with no current user and adds UserInitialize.
    explicit UserBloc(QObject* parent = nullptr);

    const UserState& state() const { return state_; }
    const std::optional<UserModel>& currentUser() const { return currentUser_; }
    // Handled after the caller returns to the event loop, one at a time in the order added; each
    // event's steps all complete before the next event starts.
    void add(UserEvent event);

    // Awaited when a logged-in user's expired session ends, while the expiring user and database
    // are still current: the main tabs offer their label tabs with unsaved changes to the save flow
    // here. None installed: the session ends at once. Kept in the DependencyContainer.
    static std::function<QCoro::Task<void>()>& beforeExpiredLogout();

  signals:
    // Carries the previous state too, so listeners can compare users.
    void stateChanged(const qp::UserState& previous, const qp::UserState& state);

  private:
    // A log-out after an expired session keeps the user's database file (a later log-in of that
    // user finds the data again); an explicit log-out deletes it.
    struct ExpiredLogout {};
    using Queued = std::variant<UserEvent, ExpiredLogout>;

    void enqueue(Queued event);
    QCoro::Task<void> drain();
    QCoro::Task<void> handle(Queued event);
    QCoro::Task<void> logout(bool keepDatabase);
    void emitState(UserState::Kind kind);

    UserState state_;
    std::optional<UserModel> currentUser_;
    std::deque<Queued> queue_;
    bool draining_ = false;
};

}  // namespace qp
