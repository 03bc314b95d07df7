// The signed-in user's state holder, as far as the application shell needs it: restoring the
// stored user at creation, log-in, log-out and the expired log-in. The account subsystem owns the
// full holder.
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <optional>
#include <variant>

#include "quillet_pro_pc/core/network/user_token_expired.h"
#include "quillet_pro_pc/core/user_model.h"

namespace qp {

struct UserInitialize {};
struct UserLogin {
    UserModel user;
};
struct UserLogout {};
using UserEvent = std::variant<UserInitialize, UserLogin, UserLogout, UserTokenExpired>;

struct UserState {
    enum class Kind { UserInitial, UserInitialized, UserLoggedIn, UserLoggedOut, UserStateTokenExpired };
    Kind kind = Kind::UserInitial;
    std::optional<UserModel> user;

    bool isDefaultUser() const { return !user.has_value(); }
    // The user's id as decimal text, or "default_user".
    QString userIdOrDefault() const;
    bool operator==(const UserState&) const = default;
};

class UserBloc : public QObject {
    Q_OBJECT
  public:
    // Starts in UserInitial and adds UserInitialize (restores the stored user).
    explicit UserBloc(QObject* parent = nullptr);

    const UserState& state() const { return state_; }
    // Handled after the caller returns to the event loop, in order.
    void add(UserEvent event);

  signals:
    // Carries the previous state too, so listeners can compare users.
    void stateChanged(const qp::UserState& previous, const qp::UserState& state);

  private:
    QCoro::Task<void> handle(UserEvent event);
    void emitState(UserState state);
    UserState state_;
};

}  // namespace qp
