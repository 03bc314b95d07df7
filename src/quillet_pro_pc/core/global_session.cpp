/*
 * Answers which user identity and display unit are in force, through source functions that can be
 * installed from outside. Without a uuid source the stored user is read, and a missing or empty
 * uuid ends in the device identifier.
 */
#include "quillet_pro_pc/core/global_session.h"

#include "fluxon_component/async/container_hook.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/core/storage/storage_service.h"
#include "quillet_pro_pc/core/storage/user_storage_service.h"

namespace qp {

namespace {
struct UserUuidSourceHook : ContainerHook<std::optional<QString>()> {};
struct UnitSourceHook : ContainerHook<SupportedUnit()> {};

std::function<std::optional<QString>()>& uuidSource() { return containerHook<UserUuidSourceHook>(); }
std::function<SupportedUnit()>& unitSource() { return containerHook<UnitSourceHook>(); }

std::optional<QString> storedUserUuid() {
    // Storage that isn't initialized yet and a read that throws both give none, so uuid falls back
    // to the device identifier.
    if (!StorageService::instance().isInitialized()) {
        return std::nullopt;
    }
    try {
        if (auto user = UserStorageService::getCurrentUser()) {
            return user->uuid;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}
}  // namespace

QString GlobalSession::uuid() {
    // An installed source has the last word: if it returns none, the stored user isn't consulted.
    const auto user = uuidSource() ? uuidSource()() : storedUserUuid();
    if (user && !user->isEmpty()) {
        return *user;
    }
    return GlobalParams::deviceId();
}

SupportedUnit GlobalSession::currentUnit() { return unitSource() ? unitSource()() : SupportedUnit::mm; }

void GlobalSession::setUserUuidSource(std::function<std::optional<QString>()> source) {
    uuidSource() = std::move(source);
}

void GlobalSession::setUnitSource(std::function<SupportedUnit()> source) { unitSource() = std::move(source); }

}  // namespace qp
