#include "plugins/norvo_printer/norvo_printer_plugin.h"

extern "C" void NorvoPrinterPluginRegisterWithRegistrar(qp::BinaryMessenger* messenger) {
    // QP_PLUGIN_CHANNEL must expand to a string literal, because QStringLiteral builds its data at
    // compile time.
    qp::PlatformVersionPlugin::registerOn(messenger, QStringLiteral(QP_PLUGIN_CHANNEL));
}
