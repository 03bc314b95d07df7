/*
 * Gathers the device identifier, version and system details into one static Params object at
 * start-up and serves them through getters. init settles the identifier by trying the configured
 * source or the machine id, then the stored value, then a newly generated one. Until it has run,
 * the identifier is empty unless setDeviceId was called. uuid, userId and currentUnit instead look
 * up the current state holders on each call and fall back to the device identifier or fixed
 * values.
 */
#include "quillet_pro_pc/core/global_params.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>
#include <QUuid>

#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/storage/app_setting_storage_service.h"
#include "quillet_pro_pc/core/unit/unit_bloc.h"
#include "quillet_pro_pc/core/user/user_bloc.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

#ifndef QP_APP_VERSION
// Must expand to a string literal, since buildVersion passes it to QStringLiteral.
#define QP_APP_VERSION "0.0.0"
#endif

namespace qp {

namespace {

struct Params {
    QString deviceUdid;
    QString appversion = GlobalParams::buildVersion();
    QString systemVersion;
    QString systemType;
    std::function<QString()> identifierSource;
};

Params& params() {
    static Params p;
    return p;
}

}  // namespace

QString GlobalParams::machineIdentifier() {
    // A file that can't be opened or is blank after trimming passes the turn to the next path.
    // Trimming also keeps a trailing newline out of the hash, which comes out as 64 hex digits.
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray id = file.readAll().trimmed();
            if (!id.isEmpty()) {
                // Hashed with an application salt so the raw machine id never leaves the machine.
                return QString::fromLatin1(
                    QCryptographicHash::hash("quilletpro:" + id, QCryptographicHash::Sha256).toHex());
            }
        }
    }
    return {};
}

void GlobalParams::setDeviceIdentifierSource(std::function<QString()> source) {
    params().identifierSource = std::move(source);
}

QCoro::Task<void> GlobalParams::init() {
    Params& p = params();
    QString id;
    QString failure;
    try {
        id = p.identifierSource ? p.identifierSource() : machineIdentifier();
        if (id.isEmpty()) {
            failure = QStringLiteral("Device UDID is empty");
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // A throwing source and an empty identifier take the same path: the stored value wins, so the
    // identity stays the same across runs.
    if (!failure.isEmpty()) {
        const auto stored = AppSettingStorageService::getDeviceUdid();
        AppLogger::error(QStringLiteral("获取设备UDID失败: ") + failure + QStringLiteral(" 读取缓存的UDID: ") +
                         stored.value_or(QStringLiteral("null")));
        if (stored && !stored->isEmpty()) {
            id = *stored;
        } else {
            id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
            // Saved before use, because an identifier that isn't stored would change on the next
            // start; the throw leaves Params as it was.
            if (!co_await AppSettingStorageService::setDeviceUdid(id)) {
                throw std::runtime_error("the device identifier could not be stored");
            }
            AppLogger::info(QStringLiteral("生成并缓存新的设备UDID: ") + id);
        }
    }
    p.deviceUdid = id;
    p.appversion = buildVersion();
    p.systemVersion = QSysInfo::productVersion();
    p.systemType = QStringLiteral("Linux");
}

QString GlobalParams::deviceUdid() { return params().deviceUdid; }
QString GlobalParams::appversion() { return params().appversion; }
QString GlobalParams::buildVersion() { return QStringLiteral(QP_APP_VERSION); }
QString GlobalParams::systemVersion() { return params().systemVersion; }
QString GlobalParams::systemType() { return params().systemType; }
void GlobalParams::setDeviceId(const QString& id) { params().deviceUdid = id; }
void GlobalParams::setAppversion(const QString& version) { params().appversion = version; }

QString GlobalParams::uuid() {
    // Asked on each call, so a login or logout shows at once; a user with an empty uuid counts as
    // no user.
    if (AppBlocs* blocs = AppBlocs::global(); blocs && blocs->hasUserBloc()) {
        const auto user = blocs->userBloc().state().user;
        if (user && !user->uuid.isEmpty()) {
            return user->uuid;
        }
    }
    return deviceUdid();
}

QString GlobalParams::userId() {
    if (AppBlocs* blocs = AppBlocs::global(); blocs && blocs->hasUserBloc()) {
        return blocs->userBloc().state().userIdOrDefault();
    }
    return QStringLiteral("default_user");
}

SupportedUnit GlobalParams::currentUnit() {
    if (AppBlocs* blocs = AppBlocs::global(); blocs && blocs->hasUnitBloc()) {
        return blocs->unitBloc().state().unit;
    }
    return SupportedUnit::mm;
}

}  // namespace qp
