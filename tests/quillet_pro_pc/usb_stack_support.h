// Ends the USB printer stack of a test (connector, bulk layer, worker thread, wrapper) and puts the
// real libusb and the built-in printer templates back, for the next test to start afresh.
#pragma once

#include "norvo_printer/connector/mac_libusb_connector.h"
#include "norvo_printer/connector/np_connectors.h"
#include "norvo_printer/printer_info_template/printer_templates_util.h"
#include "norvo_printer_support/libusb_logger/libusb_logger.h"
#include "norvo_printer_support/libusb_wrapper/libusb_wrapper.h"
#include "support/event_loop.h"

namespace qp::test {

inline void resetUsbPrinterStack() {
    await(MacLibusbConnector::instance().stopScan());
    await(MacLibusbConnector::instance().disconnect());
    await(LibusbIsolateWorker::instance().stop());
    // A short window in which the stopped worker's last queued events run before the singletons go
    // (nothing tells when the last of them has).
    spinFor(std::chrono::milliseconds(30));
    MacLibusbConnector::resetInstance();
    LibusbBulkUtil::resetInstance();
    LibusbIsolateWorker::resetInstance();
    NpConnectors::instance().reset();
    PrinterTemplatesUtil::init();
    LibusbWrapper::setLibraryCandidates(LibusbWrapper::defaultLibraryCandidates());
    LibusbLogger::setGlobalLevel(LibusbLogLevel::warning);
    LibusbLogger::resetInstance();
}

}  // namespace qp::test
