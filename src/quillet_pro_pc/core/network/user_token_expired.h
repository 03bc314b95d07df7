// The event the HTTP client posts to the user state holder when the server says the login expired.
#pragma once

#include <functional>

namespace qp {

struct UserTokenExpired {};

// Where the client posts UserTokenExpired. The user state holder installs its handler once the
// root view exists; without one (no root view yet) the event is dropped.
class UserTokenExpiredSink {
  public:
    static void setHandler(std::function<void(const UserTokenExpired&)> handler);
    static bool hasHandler();
    static void post(const UserTokenExpired& event);
};

}  // namespace qp
