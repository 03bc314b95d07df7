/*
 * Fills the network slots of the NpConnectors registry and sets the AP session factory; one
 * IppConnector object serves both as connector and as adapter state.
 */
#include "norvo_printer/connector/network_connectors.h"

#include "norvo_printer/connector/ipp_connector.h"
#include "norvo_printer/connector/socket_connector.h"
#include "norvo_printer/norvo_printer.h"
#include "norvo_printer/src/commands/ipp_printer_commands.h"

namespace qp {

void installNetworkConnectors() {
    // Static, because the registry keeps only its address after this function has returned.
    static SocketConnector socketConnector;
    NpConnectors& registry = NpConnectors::instance();
    registry.ippConnector = &IppConnector::instance();
    registry.ippAdapterState = &IppConnector::instance();
    registry.socketConnector = &socketConnector;
    NorvoPrinter::apSessionFactory() = [](BaseConnector* connector, PrinterDeviceModelPtr model) -> PrinterCommandsPtr {
        return IppPrinterCommands::create(connector, std::move(model));
    };
}

}  // namespace qp
