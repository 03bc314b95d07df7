/*
 * Keeps one process-wide, ordered list of printer templates and finds the entry that fits a
 * device. init() fills it with the built-in models, and addPrinterInfoTemplates() replaces or
 * appends further ones. The lookups share firstUsable(), so list order decides between templates
 * that match alike.
 */
#include "norvo_printer/printer_info_template/printer_templates_util.h"

#include <algorithm>

#include "norvo_printer/norvo_printer.h"

namespace qp {

namespace {

// Skips a matching but unusable template and goes on, so a later match can still win; null means
// none was found.
template <typename Pred>
PrinterInfoTemplatePtr firstUsable(const std::vector<PrinterInfoTemplatePtr>& templates, Pred pred) {
    for (const auto& t : templates)
        if (pred(*t) && PrinterTemplatesUtil::isUsable(*t)) return t;
    return nullptr;
}

}  // namespace

std::vector<PrinterInfoTemplatePtr>& PrinterTemplatesUtil::list() {
    static std::vector<PrinterInfoTemplatePtr> templates;
    return templates;
}

// Clearing first avoids duplicates on a second call, but also discards templates added since.
void PrinterTemplatesUtil::init() {
    auto& templates = list();
    templates.clear();
    for (LocalSupportPrinter model : NorvoPrinter::localSupportPrinters())
        templates.push_back(std::make_shared<const BasePrinterInfoTemplate>(LocalSupportPrinterExt::templateOf(model)));
}

void PrinterTemplatesUtil::addPrinterInfoTemplates(const std::vector<BasePrinterInfoTemplate>& added) {
    auto& templates = list();
    for (const auto& t : added) {
        // A replacement moves to the end of the list: a new "LM02" then ranks behind "LM02-VN",
        // whose name pattern also fits "LM02-1".
        std::erase_if(templates, [&](const PrinterInfoTemplatePtr& p) { return p->customerName == t.customerName; });
        templates.push_back(std::make_shared<const BasePrinterInfoTemplate>(t));
    }
}

const std::vector<PrinterInfoTemplatePtr>& PrinterTemplatesUtil::printerInfoTemplates() { return list(); }

bool PrinterTemplatesUtil::isUsable(const BasePrinterInfoTemplate& t) {
    return t.enable && BasePrinterInfoTemplateEnabledExt::hasEnabledParams(t);
}

PrinterInfoTemplatePtr PrinterTemplatesUtil::getPrinterInfoTemplateByCustomerName(const QString& name) {
    return firstUsable(list(), [&](const BasePrinterInfoTemplate& t) { return t.customerName == name; });
}

PrinterInfoTemplatePtr PrinterTemplatesUtil::getPrinterInfoTemplateByBluetooth(
    const std::optional<QString>& advertisedName) {
    return firstUsable(list(), [&](const BasePrinterInfoTemplate& t) { return t.isThisTypePrinter(advertisedName); });
}

PrinterInfoTemplatePtr PrinterTemplatesUtil::getPrinterInfoTemplateByIpp(const QString& ty) {
    return firstUsable(list(), [&](const BasePrinterInfoTemplate& t) { return t.isThisTypeIppPrinter(ty); });
}

PrinterInfoTemplatePtr PrinterTemplatesUtil::getPrinterInfoTemplateByMacLibusbInfo(
    const std::optional<QString>& vid, const std::optional<QString>& pid,
    const std::optional<QString>& ieee1284DeviceId) {
    const auto deviceVid = normalizeHex(vid);
    const auto devicePid = normalizeHex(pid);
    return firstUsable(list(), [&](const BasePrinterInfoTemplate& t) {
        // Without this test, an absent vid in the template would equal an absent vid of the
        // device, as two empty optionals compare equal.
        if (!t.vid || !t.pid || !t.ieee1284DeviceId) return false;
        return normalizeHex(t.vid) == deviceVid && normalizeHex(t.pid) == devicePid && ieee1284DeviceId.has_value() &&
               *t.ieee1284DeviceId == *ieee1284DeviceId;
    });
}

PrinterInfoTemplatePtr PrinterTemplatesUtil::getPrinterInfoTemplateByWinUsbInfo(const WinUsbDeviceIds& device) {
    return firstUsable(list(), [&](const BasePrinterInfoTemplate& t) { return t.isThisTypeWinUSBPrinter(device); });
}

// " 0x09C5 " becomes "09c5". Lowercasing comes first so that "0X" is stripped too; leading zeros
// stay.
std::optional<QString> PrinterTemplatesUtil::normalizeHex(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QString s = text->trimmed().toLower();
    if (s.startsWith(QLatin1String("0x"))) s.remove(0, 2);
    return s;
}

}  // namespace qp
