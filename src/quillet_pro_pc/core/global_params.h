// Process-wide parameters captured at start-up, and getters that follow the current user and unit.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>

#include "quillet_pro_pc/core/unit/supported_unit.h"

namespace qp {

class GlobalParams {
  public:
    // Captures the device identifier, then the application version, the system version and the
    // system type. Raises when the settings store fails on the fallback path.
    static QCoro::Task<void> init();

    static QString deviceUdid();
    static QString appversion();
    // The version this build was made as: the project's version in CMake (QP_APP_VERSION).
    static QString buildVersion();
    static QString systemVersion();
    static QString systemType();
    // The logged-in user's uuid when there is one, else the device identifier.
    static QString uuid();
    // The logged-in user's id as decimal text; "default_user" without a user or a root view.
    static QString userId();
    // The unit state holder's unit; millimetres without a root view.
    static SupportedUnit currentUnit();

    // The machine's identifier: a SHA-256 hash of /etc/machine-id (empty when unreadable).
    static QString machineIdentifier();
    // Replaces the machine identifier source (tests); an empty function restores the default.
    static void setDeviceIdentifierSource(std::function<QString()> source);

    // Older names used by the persistence code.
    static QString deviceId() { return deviceUdid(); }
    static void setDeviceId(const QString& id);
    static void setAppversion(const QString& version);
};

}  // namespace qp
