// Puts the Bluetooth transports into the connector registry: the BLE connector with its adapter
// state and the platform's BLE support query (the registry lists it only when BLE is supported).
// The classic Bluetooth, BLE-module and Windows BLE connectors are created but never listed.
// Called once at start-up, beside installNetworkConnectors().
#pragma once

namespace qp {
void installBluetoothConnectors();
}  // namespace qp
