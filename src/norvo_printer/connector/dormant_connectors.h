// The connectors that never run on Linux (ARCHITECTURE.md, "Dormant on Linux"), as the rest of the
// system meets them. Built with the option QP_DORMANT_TRANSPORTS (on in CI and in the shipped build),
// they are created at start-up and stay idle: the connector registry never lists them, so nothing
// scans or connects them. Built without it, there are none, and these functions do nothing.
#pragma once

#include "fluxon_component/async/stream.h"

namespace qp {

class BinaryMessenger;

// Gives the BLE-module bridges the application's channels (no native module SDK serves them in this
// build), then creates the classic Bluetooth, BLE-module and Windows BLE connectors; the module
// bridges themselves stay unmade. Called once at start-up, beside installBluetoothConnectors().
void installDormantConnectors(BinaryMessenger* moduleBridgeMessenger);

// The scanning flag of the Windows USB connector, which is created on the first call. The printer
// state holder listens to it; nothing on Linux ever scans, so it never changes (without the option, a
// flag of its own that nothing changes either).
BroadcastStream<bool> winUsbScanningFlag();

}  // namespace qp
