/*
 * Registers the shared platform version plug-in under the channel name QP_PLUGIN_CHANNEL.
 */
#include "plugins/rasterpage/rasterpage_plugin.h"

extern "C" void RasterpagePluginRegisterWithRegistrar(qp::BinaryMessenger* messenger) {
    qp::PlatformVersionPlugin::registerOn(messenger, QStringLiteral(QP_PLUGIN_CHANNEL));
}
