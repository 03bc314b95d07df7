#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "norvo_printer/printer_info_template/base_printer_info_template.h"

namespace qp {

using PrinterInfoTemplatePtr = std::shared_ptr<const BasePrinterInfoTemplate>;

// The one ordered list of printer model templates and the lookups that tell which model a found
// device is. Every lookup walks the list from the start and returns the first usable template
// (enabled, with a known language, transport and substitution) that matches; the list order is
// the tie-break. Main thread only.
class PrinterTemplatesUtil {
  public:
    // Clears the list and loads the built-in models of NorvoPrinter::localSupportPrinters().
    static void init();
    // Each template replaces every template with the same customerName and takes the last place.
    static void addPrinterInfoTemplates(const std::vector<BasePrinterInfoTemplate>& templates);
    static const std::vector<PrinterInfoTemplatePtr>& printerInfoTemplates();

    static PrinterInfoTemplatePtr getPrinterInfoTemplateByCustomerName(const QString& name);
    // The advertised Bluetooth name (none when the device has no name).
    static PrinterInfoTemplatePtr getPrinterInfoTemplateByBluetooth(const std::optional<QString>& advertisedName);
    // The "ty" value of a network printer's service announcement.
    static PrinterInfoTemplatePtr getPrinterInfoTemplateByIpp(const QString& ty);
    static PrinterInfoTemplatePtr getPrinterInfoTemplateByMacLibusbInfo(const std::optional<QString>& vid,
                                                                        const std::optional<QString>& pid,
                                                                        const std::optional<QString>& ieee1284DeviceId);
    static PrinterInfoTemplatePtr getPrinterInfoTemplateByWinUsbInfo(const WinUsbDeviceIds& device);

    // Trimmed, lower case, without a leading "0x"; none stays none. Used by the macOS USB path only.
    static std::optional<QString> normalizeHex(const std::optional<QString>& text);

    static bool isUsable(const BasePrinterInfoTemplate& t);

  private:
    static std::vector<PrinterInfoTemplatePtr>& list();
};

}  // namespace qp
