// One USB label printer found through the Windows USB printing class interface. A plain value in this
// header alone: the printer records of norvo_printer convert to and from it in every build, with or
// without the Windows transports (QP_DORMANT_TRANSPORTS).
#pragma once

#include <QString>
#include <optional>

namespace qp {

struct WinUSBPrinterDevice {
    // The instance segment of the interface path (between its second and third "#").
    QString address{};
    // The device interface path, \\?\usb#vid_…&pid_…#…#{28d78fad-…}.
    QString symbolic{};
    QString pid{};
    QString vid{};
    // Display name: the friendly name, the description, the name of the print-class device in the
    // same container, or the instance id.
    std::optional<QString> name{};
    // Hardware id of the matching print-class (USBPRINT) device, the id model templates store.
    std::optional<QString> hardwareId{};
    // Container id from the registry, without braces.
    std::optional<QString> containerId{};

    // "WinUSBPrinterDevice(name: …, vid: …, pid: …, address: …, hardwareId: …, containerId: …, symbolic: …)";
    // an empty name shows as "-".
    QString toString() const {
        const QString shownName = name.value_or(QString()).isEmpty() ? QStringLiteral("-") : *name;
        return QStringLiteral("WinUSBPrinterDevice(name: ") + shownName + QStringLiteral(", vid: ") + vid +
               QStringLiteral(", pid: ") + pid + QStringLiteral(", address: ") + address +
               QStringLiteral(", hardwareId: ") + hardwareId.value_or(QString()) + QStringLiteral(", containerId: ") +
               containerId.value_or(QString()) + QStringLiteral(", symbolic: ") + symbolic + QLatin1Char(')');
    }
    friend bool operator==(const WinUSBPrinterDevice&, const WinUSBPrinterDevice&) = default;
};

}  // namespace qp
