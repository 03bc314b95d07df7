// The native plug-in of the norvo_printer package: the channel "norvo_printer" answering "getPlatformVersion".
#pragma once

#include "plugins/common/platform_version_plugin.h"

extern "C" QP_PLUGIN_EXPORT void NorvoPrinterPluginRegisterWithRegistrar(qp::BinaryMessenger* messenger);
