#include "norvo_printer/connector/dormant_connectors.h"

// QP_DORMANT_TRANSPORTS (0 or 1) comes from the build option of the same name (src/norvo_printer).
#if QP_DORMANT_TRANSPORTS
#include "ivt_ble/ble_bridge_channel.h"
#include "norvo_printer/connector/classic_bluetooth_connector.h"
#include "norvo_printer/connector/feasy_or_ivt_connector.h"
#include "norvo_printer/connector/win_ble_connector.h"
#include "norvo_printer/connector/win_usb_connector.h"
#endif

namespace qp {

#if QP_DORMANT_TRANSPORTS

void installDormantConnectors(BinaryMessenger* moduleBridgeMessenger) {
    BleBridgeMessenger::set(moduleBridgeMessenger);
    // Present and idle: none is ever listed, scanned or connected; the module bridges stay unmade.
    ClassicBluetoothConnector::instance();
    FeasyOrIvtConnector::instance();
    WinBleConnector::instance();
}

BroadcastStream<bool> winUsbScanningFlag() { return WinUSBConnector::instance().isScanning(); }

#else

void installDormantConnectors(BinaryMessenger*) {}

BroadcastStream<bool> winUsbScanningFlag() { return BroadcastStream<bool>(); }

#endif

}  // namespace qp
