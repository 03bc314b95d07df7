/*
 * Gives the transports their shared defaults: a write started as a detached task, the Bluetooth
 * record look-ups and the wait for the history drain. writeToDevice passes runWrite a copy of the
 * stream handle it returns, so what the task adds there reaches the caller. A transport that keeps
 * this runWrite gets a stream that ends in an error event.
 */
#include "norvo_printer/connector/base_connector.h"

#include <algorithm>
#include <stdexcept>

#include "norvo_printer/printer_info_template/printer_templates_util.h"

namespace qp {

Stream<double> BaseConnector::writeToDevice(QByteArray bytes) {
    Stream<double> out;
    runWrite(std::move(bytes), out);
    return out;
}

QCoro::Task<void> BaseConnector::runWrite(QByteArray, Stream<double> out) {
    failWrite(out, std::make_exception_ptr(std::logic_error("this connector writes nothing")));
    co_return;
}

void BaseConnector::failWrite(Stream<double>& out, std::exception_ptr error) {
    if (out.isClosed()) return;
    out.addError(error);
    out.close();
}

std::optional<BluetoothDeviceModel> BaseConnector::bluetoothEntry(const PrinterDeviceModelPtr& model, ConnectType type,
                                                                  BluetoothModel kind) {
    if (!model || !model->bluetoothDeviceModels) return std::nullopt;
    const auto& types = model->availableConnectTypes;
    if (std::find(types.begin(), types.end(), type) == types.end()) return std::nullopt;
    for (const BluetoothDeviceModel& d : *model->bluetoothDeviceModels)
        if (d.bluetoothModel == kind) return d;
    return std::nullopt;
}

PrinterDeviceModelPtr BaseConnector::bluetoothPrinter(BluetoothDeviceModel device, ConnectType type) {
    // The name is read here, before `device` is moved into the record.
    PrinterInfoTemplatePtr found = PrinterTemplatesUtil::getPrinterInfoTemplateByBluetooth(device.name);
    if (!found) return nullptr;
    return std::make_shared<PrinterDeviceModel>(PrinterDeviceModel{
        .printerInfoTemplate = std::move(found),
        .availableConnectTypes = {type},
        .bluetoothDeviceModels = std::vector<BluetoothDeviceModel>{std::move(device)},
    });
}

QCoro::Task<bool> BaseConnector::drainHistory() {
    // The connector may be gone after the wait, so the flag is read through a local copy of the
    // pointer, not through `this`.
    auto alive = alive_;
    auto draining = drain_.quiet();
    co_await std::move(draining);
    co_return *alive;
}

}  // namespace qp
