// Puts the Bluetooth transport into the connector registry: the BLE connector with its adapter state
// and the platform's BLE support query (the registry lists it only when BLE is supported). The other
// Bluetooth kinds (classic, the BLE modules, Windows BLE) never run on Linux: they are present and
// idle, never in the registry (dormant_connectors.h). Called once at start-up, beside
// installNetworkConnectors().
#pragma once

namespace qp {
void installBluetoothConnectors();
}  // namespace qp
