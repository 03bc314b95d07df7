/*
 * Registers the shared version stub under the channel name macro, through an unmangled C entry
 * point.
 */
#include "plugins/hostspool/hostspool_plugin.h"

extern "C" void HostspoolPluginRegisterWithRegistrar(qp::BinaryMessenger* messenger) {
    qp::PlatformVersionPlugin::registerOn(messenger, QStringLiteral(QP_PLUGIN_CHANNEL));
}
