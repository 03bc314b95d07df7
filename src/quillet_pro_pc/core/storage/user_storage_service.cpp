/*
 * Keeps the signed-in user in two places: the record as JSON in the settings store, and the token
 * in a credential store. The two are saved and cleared by separate calls, so a caller ending a
 * session needs both clearCurrentUser() and clearCurrentUserToken(). The credential store is a
 * shared, replaceable object, created as the keychain one when first needed.
 */
#include "quillet_pro_pc/core/storage/user_storage_service.h"

#include "fluxon_component/values/outside_json.h"
#include "quillet_pro_pc/core/storage/storage_constants.h"
#include "quillet_pro_pc/core/storage/storage_service.h"

namespace qp {

namespace {
std::shared_ptr<CredentialStore>& storeSlot() {
    static std::shared_ptr<CredentialStore> store;
    return store;
}
}  // namespace

std::shared_ptr<CredentialStore> UserStorageService::credentialStore() {
    auto& slot = storeSlot();
    if (!slot) {
        slot = std::make_shared<KeychainCredentialStore>();
    }
    return slot;
}

// Passing null makes the next credentialStore() call create a keychain store again.
void UserStorageService::setCredentialStore(std::shared_ptr<CredentialStore> store) { storeSlot() = std::move(store); }

std::optional<UserModel> UserStorageService::getCurrentUser() {
    const auto text = StorageService::instance().getString(StorageConstants::kCurrentUser);
    // Empty text is treated as no user and is not handed to the parser.
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    return UserModel::fromJson(OutsideJson::parse(text->toStdString()));
}

QCoro::Task<bool> UserStorageService::saveCurrentUser(UserModel user) {
    co_return co_await StorageService::instance().setString(StorageConstants::kCurrentUser,
                                                            QString::fromStdString(user.toJson().dump()));
}

QCoro::Task<bool> UserStorageService::clearCurrentUser() {
    co_return co_await StorageService::instance().remove(StorageConstants::kCurrentUser);
}

QCoro::Task<std::optional<QString>> UserStorageService::getCurrentUserToken() {
    auto store = credentialStore();
    co_return co_await store->read(StorageConstants::kLastUserToken);
}

// True can also mean that the token is kept only for this run, when the keychain store could not
// reach a keyring.
QCoro::Task<bool> UserStorageService::saveCurrentUserToken(QString token) {
    auto store = credentialStore();
    co_return co_await store->write(StorageConstants::kLastUserToken, token);
}

QCoro::Task<bool> UserStorageService::clearCurrentUserToken() {
    auto store = credentialStore();
    co_return co_await store->remove(StorageConstants::kLastUserToken);
}

}  // namespace qp
