// What the session learns about the connected printer's firmware, the placement of one image on
// the paper, the transport's disconnect error and the language lookup.
#pragma once

#include "norvo_printer/isa/base_isa.h"
#include "norvo_printer/printer_info_template/template_enums.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace qp {

class DitherAlg;

inline const QString kFirmwareUnknown = QStringLiteral("未知");

struct FirmwareBaseInfo {
    std::optional<QString> firmwareVersion{};
    std::optional<QString> SN{};
    std::optional<QString> printerType{};

    bool hasVersion() const { return firmwareVersion && !firmwareVersion->isEmpty() && *firmwareVersion != kFirmwareUnknown; }
    bool hasPrinterType() const { return printerType && !printerType->isEmpty() && *printerType != kFirmwareUnknown; }
    // Letters dropped, dot-separated numbers compared with those of `reference`, the shorter list
    // padded with zeros; true only when strictly greater. A part that is not a number fails with
    // std::invalid_argument.
    bool isVersionGreaterThan(const QString &reference = QStringLiteral("1.3.0")) const;
};

// Where a dithered image sits on the paper (millimetres).
struct ImageOnPaperSetting {
    QPointF offset{};
    QSizeF size{};
    std::shared_ptr<DitherAlg> ditherAlg{};
};

// Raised by every transport when the link is gone.
class PrinterDisconnectException : public std::runtime_error {
public:
    explicit PrinterDisconnectException(const std::string &message = "Printer disconnect")
        : std::runtime_error(message)
    {
    }
};

namespace DeviceISAOperator {
// The language object of a language: none for unknown, the shared KPL object for KPL, a new
// object for every other language.
std::shared_ptr<BaseISA> op(DeviceISA isa);
} // namespace DeviceISAOperator

} // namespace qp
