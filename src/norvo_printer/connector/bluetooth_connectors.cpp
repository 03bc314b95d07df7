/*
 * Enters the process-wide BLE connector in the registry as plain pointers, which stay valid
 * because that instance is never deleted.
 */
#include "norvo_printer/connector/bluetooth_connectors.h"

#include "norvo_printer/connector/ble_connector.h"
#include "norvo_printer/connector/np_connectors.h"
#include "norvo_printer/connector/qt_ble_central.h"

namespace qp {

void installBluetoothConnectors() {
    NpConnectors& registry = NpConnectors::instance();
    BLEConnector& ble = BLEConnector::instance();
    registry.bleConnector = &ble;
    registry.bleAdapterState = &ble;
    // Stored as a function, so support is asked when the registry calls it, not here.
    registry.bleSupportQuery = []() { return QtBleCentral::instance().isSupported(); };
}

}  // namespace qp
