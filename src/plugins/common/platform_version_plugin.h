// The plug-in stub shared by the system's own plug-in libraries: one method channel that answers
// "getPlatformVersion" and nothing else.
#pragma once

#include <QtGlobal>

#include "fluxon_component/channel/method_channel.h"

#if defined(QP_PLUGIN_BUILDING)
#define QP_PLUGIN_EXPORT Q_DECL_EXPORT
#else
#define QP_PLUGIN_EXPORT Q_DECL_IMPORT
#endif

namespace qp {

class PlatformVersionPlugin {
  public:
    // "Linux " followed by the operating system's name and version.
    static QString platformVersion();
    static void handle(const MethodCall& call, MethodResult& result);
    // Creates the channel with the given name on the messenger and answers its calls.
    static void registerOn(BinaryMessenger* messenger, const QString& channelName);
};

}  // namespace qp
