/*
 * Answers version queries from QSysInfo through static functions alone, so a registered channel
 * needs no plug-in object and no state is kept here.
 */
#include "plugins/common/platform_version_plugin.h"

#include <QSysInfo>

namespace qp {

QString PlatformVersionPlugin::platformVersion() {
    return QStringLiteral("Linux ") + QSysInfo::prettyProductName() + QStringLiteral(" (kernel ") +
           QSysInfo::kernelVersion() + QLatin1Char(')');
}

void PlatformVersionPlugin::handle(const MethodCall& call, MethodResult& result) {
    if (call.method == QLatin1String("getPlatformVersion")) {
        result.success(platformVersion());
    } else {
        result.notImplemented();
    }
}

void PlatformVersionPlugin::registerOn(BinaryMessenger* messenger, const QString& channelName) {
    // The channel object is a temporary destroyed when this statement ends; the static handler
    // captures nothing from it.
    MethodChannel(messenger, channelName).setMethodCallHandler(&PlatformVersionPlugin::handle);
}

}  // namespace qp
