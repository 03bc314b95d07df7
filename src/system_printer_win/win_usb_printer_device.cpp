/*
 * Builds the one-line text of a device record, in which an absent hardware or container id looks
 * the same as an empty one.
 */
#include "system_printer_win/win_usb_printer_device.h"

namespace qp {

QString WinUSBPrinterDevice::toString() const {
    // The dereference is reached only when name holds a non-empty text.
    const QString shownName = name.value_or(QString()).isEmpty() ? QStringLiteral("-") : *name;
    return QStringLiteral("WinUSBPrinterDevice(name: ") + shownName + QStringLiteral(", vid: ") + vid +
           QStringLiteral(", pid: ") + pid + QStringLiteral(", address: ") + address +
           QStringLiteral(", hardwareId: ") + hardwareId.value_or(QString()) + QStringLiteral(", containerId: ") +
           containerId.value_or(QString()) + QStringLiteral(", symbolic: ") + symbolic + QLatin1Char(')');
}

}  // namespace qp
