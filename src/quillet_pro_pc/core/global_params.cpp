#include "quillet_pro_pc/core/global_params.h"

#ifndef QP_APP_VERSION
#define QP_APP_VERSION "0.0.0"
#endif

namespace qp {

namespace {
QString& deviceIdRef() {
    static QString id;
    return id;
}
QString& versionRef() {
    static QString version = QStringLiteral(QP_APP_VERSION);
    return version;
}
}  // namespace

QString GlobalParams::deviceId() { return deviceIdRef(); }
void GlobalParams::setDeviceId(const QString& id) { deviceIdRef() = id; }
QString GlobalParams::appversion() { return versionRef(); }
void GlobalParams::setAppversion(const QString& version) { versionRef() = version; }

}  // namespace qp
