// The native plug-in of the rasterpage package: the channel "rasterpage" answering "getPlatformVersion".
#pragma once

#include "plugins/common/platform_version_plugin.h"

extern "C" QP_PLUGIN_EXPORT void RasterpagePluginRegisterWithRegistrar(qp::BinaryMessenger* messenger);
