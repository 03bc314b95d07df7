// A found or connected printer: its model template and the transports it was found on.
#pragma once

#include "norvo_printer/enums/connect_type.h"
#include "norvo_printer/printer_info_template/local_support_printer.h"
#include "norvo_printer/printer_info_template/printer_templates_util.h"

#include <memory>
#include <optional>
#include <vector>

namespace qp {

// The mDNS record of a Wi-Fi printer.
struct IppDeviceModel {
    QString name{};
    QString host{};
    int port = 0;
    QString uuid{};
    QString ty{};
};

struct PrinterDeviceModel {
    // Replaced by the session when the printer reports another model.
    PrinterInfoTemplatePtr printerInfoTemplate{};
    std::vector<ConnectType> availableConnectTypes{};
    std::optional<IppDeviceModel> ippDeviceModel{};
};

// Records are shared by reference: the session's template replacement is seen by every holder.
using PrinterDeviceModelPtr = std::shared_ptr<PrinterDeviceModel>;

namespace PrinterDeviceModelPaperExt {
// The device's template equals (by customer name) the built-in template of that model.
inline bool isPrinterType(const PrinterDeviceModel &device, LocalSupportPrinter model)
{
    return device.printerInfoTemplate && *device.printerInfoTemplate == LocalSupportPrinterExt::templateOf(model);
}
} // namespace PrinterDeviceModelPaperExt

} // namespace qp
