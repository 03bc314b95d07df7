// The one entry point of the printer SDK: start-up, scanning on every transport, connecting and
// disconnecting, the connection and adapter states, and the current session.
#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

#include "norvo_picture/utils/np_logger.h"
#include "norvo_printer/connector/np_connectors.h"
#include "norvo_printer/printer_info_template/local_support_printer.h"
#include "norvo_printer/src/commands/printer_commands.h"

namespace qp {

class NorvoPrinter {
  public:
    // The built-in models that the template registry loads on init; all models in declaration order
    // until the application replaces the list (before the SDK is initialised).
    static std::vector<LocalSupportPrinter>& localSupportPrinters();
    // The SDK's log level: all.
    static constexpr NPLogger::Level logLevel = NPLogger::Level::all;
    static NpConnectors& npConnectors() { return NpConnectors::instance(); }
    // The current session; null when no printer is connected.
    static PrinterCommandsPtr& printerCommands();

    // Platform steps of the start-up: the USB layer's log level and the PDF library. These and the AP
    // session factory are kept in the DependencyContainer (its reset restores the defaults).
    static std::function<void()>& usbLogLevelSetup();
    static std::function<void()>& pdfLibraryInit();
    // Makes the session of a Wi-Fi AP printer (set by the network-printer transport).
    using ApSessionFactory = std::function<PrinterCommandsPtr(BaseConnector*, PrinterDeviceModelPtr)>;
    static ApSessionFactory& apSessionFactory();

    static QCoro::Task<void> init();
    static Stream<PrinterDeviceModelPtr> startScan();
    static QCoro::Task<void> stopScan();
    // True when the transport connected and a session was made. A second connect ends the old
    // session first; when that fails, the old session is dropped and connect fails.
    static QCoro::Task<bool> connect(PrinterDeviceModelPtr model);
    static QCoro::Task<void> disconnect();
    // A Bluetooth session with a Wi-Fi AP printer for its network set-up (not the current session).
    static QCoro::Task<PrinterCommandsPtr> connectAPPrinterWithBT(PrinterDeviceModelPtr model);
    static QCoro::Task<void> disconnectAPPrinterWithBT();

    static QCoro::Task<ConnectorState> btConnectorState();
    static Stream<ConnectorState> btConnectorStateStream();
    static Stream<ConnectorState> wifiConnectorStateStream();
    static Stream<bool> isWifiScanning();
    static Stream<bool> isBTScanning();
    // Combined link state of the Bluetooth-like connectors; a disconnected drops the current
    // session unless its model is a Wi-Fi AP printer.
    static Stream<ConnectionState> btConnectionStateStream();
    // The network connector's link state; a disconnected drops a Wi-Fi AP printer's session.
    static Stream<ConnectionState> wifiConnectionStateStream();

    // The connector for a device: by its first connect type, among the Bluetooth-like connectors
    // when any of its types is Bluetooth.
    static BaseConnector* getConnectorForConnection(const PrinterDeviceModel& model);

  private:
    static bool sessionIsApPrinter(const PrinterCommandsPtr& session);
    static void dropSession();
};

}  // namespace qp
