// The registry of transport connectors: which are usable, scan fan-out and the combined
// Bluetooth-like state streams.
#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

#include "norvo_printer/connector/base_connector.h"

namespace qp {

// Adapter state of a connector (the Bluetooth radio, the network), offered by the BLE and IPP
// connectors outside the connector contract.
class ConnectorAdapterState {
  public:
    virtual ~ConnectorAdapterState() = default;
    virtual QCoro::Task<ConnectorState> connectorStateNow() = 0;
    virtual BroadcastStream<ConnectorState> connectorStateStream() = 0;
};

class NpConnectors {
  public:
    static NpConnectors& instance();

    // Whether the platform supports Bluetooth LE; false until init() asked the platform.
    bool bleSupported = false;
    // The connectors of the transports; a transport whose connector is not present is left out.
    // Connectors live for the whole run and are never released here.
    BaseConnector* bleConnector = nullptr;
    BaseConnector* ippConnector = nullptr;
    BaseConnector* socketConnector = nullptr;
    BaseConnector* macLibusbConnector = nullptr;
    ConnectorAdapterState* bleAdapterState = nullptr;
    ConnectorAdapterState* ippAdapterState = nullptr;
    // Asks the platform whether Bluetooth LE is supported (none: not supported).
    std::function<QCoro::Task<bool>()> bleSupportQuery;

    // BLE (when supported), IPP, socket, macOS USB; in this order.
    std::vector<BaseConnector*> allAvailableConnectors() const;
    // Those of allAvailableConnectors that are Bluetooth or Bluetooth-like (never IPP).
    std::vector<BaseConnector*> availableBTConnectors() const;

    // Asks for BLE support, then initialises every available connector in order, each awaited.
    QCoro::Task<void> init();
    // One stream of all connectors' scan results; it ends when all of them have ended.
    Stream<PrinterDeviceModelPtr> startScan();
    QCoro::Task<void> stopScan();
    // Combined scanning flag of the Bluetooth-like connectors; begins with false.
    Stream<bool> isBTScanning();
    // Combined link state of the Bluetooth-like connectors; begins with disconnected.
    Stream<ConnectionState> btConnectionStateStream();
    QCoro::Task<ConnectorState> btConnectorState();
    Stream<ConnectorState> btConnectorStateStream();

    // Forgets every connector and the BLE answer (tests).
    void reset();

  private:
    NpConnectors() = default;
};

}  // namespace qp
