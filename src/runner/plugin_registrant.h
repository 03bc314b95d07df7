// Registration of the native plug-ins with the application's messenger.
#pragma once

#include <QStringList>

#include "fluxon_component/channel/method_channel.h"

namespace qp {

// Registers the system's own plug-ins in their fixed order: NorvoPrinterPlugin,
// NorvoPrinterSupportPlugin (nothing of its own on this platform), HostspoolPlugin,
// RasterpagePlugin. Returns the registrar keys in the order they were registered.
QStringList registerAllPlugins(BinaryMessenger* messenger);

}  // namespace qp
