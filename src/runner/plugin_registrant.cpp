/*
 * Registers the native plug-ins by walking one table that pairs each key with its registration
 * function. The same pass calls the function and collects the key, so the returned list follows
 * the order of the calls.
 */
#include "runner/plugin_registrant.h"

#include "plugins/hostspool/hostspool_plugin.h"
#include "plugins/norvo_printer/norvo_printer_plugin.h"
#include "plugins/rasterpage/rasterpage_plugin.h"

namespace qp {

namespace {
// The USB support package has no native side on this platform: its key is registered empty.
void NorvoPrinterSupportPluginRegisterWithRegistrar(BinaryMessenger*) {}
}  // namespace

QStringList registerAllPlugins(BinaryMessenger* messenger) {
    struct Entry {
        const char* key;
        void (*registerWith)(BinaryMessenger*);
    };
    // The order of the rows is the order of registration; a new plug-in needs just a row here and
    // its header above.
    static constexpr Entry kPlugins[] = {
        {"NorvoPrinterPlugin", &NorvoPrinterPluginRegisterWithRegistrar},
        {"NorvoPrinterSupportPlugin", &NorvoPrinterSupportPluginRegisterWithRegistrar},
        {"HostspoolPlugin", &HostspoolPluginRegisterWithRegistrar},
        {"RasterpagePlugin", &RasterpagePluginRegisterWithRegistrar},
    };
    QStringList keys;
    for (const Entry& plugin : kPlugins) {
        plugin.registerWith(messenger);
        keys << QString::fromLatin1(plugin.key);
    }
    return keys;
}

}  // namespace qp
