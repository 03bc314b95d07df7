// The native plug-in of the hostspool package: the channel "hostspool" answering "getPlatformVersion".
#pragma once

#include "plugins/common/platform_version_plugin.h"

extern "C" QP_PLUGIN_EXPORT void HostspoolPluginRegisterWithRegistrar(qp::BinaryMessenger* messenger);
