#include "norvo_printer/connector/bluetooth_connectors.h"

#include "norvo_printer/connector/ble_connector.h"
#include "norvo_printer/connector/classic_bluetooth_connector.h"
#include "norvo_printer/connector/feasy_or_ivt_connector.h"
#include "norvo_printer/connector/np_connectors.h"
#include "norvo_printer/connector/qt_ble_central.h"
#include "norvo_printer/connector/win_ble_connector.h"

namespace qp {

void installBluetoothConnectors() {
    NpConnectors& registry = NpConnectors::instance();
    BLEConnector& ble = BLEConnector::instance();
    registry.bleConnector = &ble;
    registry.bleAdapterState = &ble;
    registry.bleSupportQuery = []() { return QtBleCentral::instance().isSupported(); };
    // Present and idle: none is ever listed, scanned or connected; the module bridges stay unmade.
    ClassicBluetoothConnector::instance();
    FeasyOrIvtConnector::instance();
    WinBleConnector::instance();
}

}  // namespace qp
