#include "quillet_pro_pc/core/network/user_token_expired.h"

namespace qp {

namespace {
std::function<void(const UserTokenExpired&)>& handlerSlot() {
    static std::function<void(const UserTokenExpired&)> handler;
    return handler;
}
}  // namespace

void UserTokenExpiredSink::setHandler(std::function<void(const UserTokenExpired&)> handler) {
    handlerSlot() = std::move(handler);
}

bool UserTokenExpiredSink::hasHandler() { return static_cast<bool>(handlerSlot()); }

void UserTokenExpiredSink::post(const UserTokenExpired& event) {
    if (handlerSlot()) {
        handlerSlot()(event);
    }
}

}  // namespace qp
