// The stored current user record and the login token (in the credential store).
#pragma once

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "quillet_pro_pc/core/storage/credential_store.h"
#include "quillet_pro_pc/core/user_model.h"

namespace qp {

class UserStorageService {
  public:
    // None when absent or empty; raises when the stored text is not a user record.
    static std::optional<UserModel> getCurrentUser();
    static QCoro::Task<bool> saveCurrentUser(UserModel user);
    static QCoro::Task<bool> clearCurrentUser();

    static QCoro::Task<std::optional<QString>> getCurrentUserToken();
    static QCoro::Task<bool> saveCurrentUserToken(QString token);
    static QCoro::Task<bool> clearCurrentUserToken();

    // The credential store in use (the system keyring unless replaced, e.g. by tests). A caller keeps the
    // handle across its awaits, so the store it started with stays alive even if it is replaced meanwhile.
    static std::shared_ptr<CredentialStore> credentialStore();
    static void setCredentialStore(std::shared_ptr<CredentialStore> store);
};

}  // namespace qp
