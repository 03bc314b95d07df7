/*
 * Acts as the Bluetooth LE central where no such service exists. State queries answer unsupported
 * or false, and the stopping and releasing calls finish quietly, so a connector can always run its
 * cleanup; the calls that need a working adapter fail through one shared helper. The file also
 * supplies the availability texts for the log and the property lookup of a characteristic.
 */
#include "norvo_printer/connector/win_ble_central.h"

#include <algorithm>

namespace qp {

namespace {

[[noreturn]] void unsupported() { throw WinBleCentralException(QStringLiteral("Bluetooth LE is not supported")); }

}  // namespace

QString winBleAvailabilityName(WinBleAvailability state) {
    switch (state) {
        case WinBleAvailability::unknown:
            return QStringLiteral("AvailabilityState.unknown");
        case WinBleAvailability::resetting:
            return QStringLiteral("AvailabilityState.resetting");
        case WinBleAvailability::unsupported:
            return QStringLiteral("AvailabilityState.unsupported");
        case WinBleAvailability::unauthorized:
            return QStringLiteral("AvailabilityState.unauthorized");
        case WinBleAvailability::poweredOff:
            return QStringLiteral("AvailabilityState.poweredOff");
        case WinBleAvailability::poweredOn:
            return QStringLiteral("AvailabilityState.poweredOn");
    }
    // Reached only by a value outside the named enumerators; the result is then a null string.
    return {};
}

bool WinBleCharacteristic::has(WinBleCharacteristicProperty p) const {
    return std::find(properties.begin(), properties.end(), p) != properties.end();
}

UnsupportedWinBleCentral& UnsupportedWinBleCentral::instance() {
    static UnsupportedWinBleCentral* central = new UnsupportedWinBleCentral();
    return *central;
}

QCoro::Task<WinBleAvailability> UnsupportedWinBleCentral::availability() { co_return WinBleAvailability::unsupported; }

QCoro::Task<void> UnsupportedWinBleCentral::startScan() {
    unsupported();
    // The co_return makes this function a coroutine, so the exception is kept in the task and
    // appears when the caller awaits it, not at the call itself. The other refusing methods work
    // the same way.
    co_return;
}

QCoro::Task<void> UnsupportedWinBleCentral::stopScan() { co_return; }

QCoro::Task<void> UnsupportedWinBleCentral::connect(WinBleDevice) {
    unsupported();
    co_return;
}

QCoro::Task<std::vector<WinBleService>> UnsupportedWinBleCentral::discoverServices(WinBleDevice) {
    unsupported();
    co_return std::vector<WinBleService>{};
}

QCoro::Task<bool> UnsupportedWinBleCentral::isConnected(QString) { co_return false; }

QCoro::Task<int> UnsupportedWinBleCentral::requestMtu(WinBleDevice, int) {
    unsupported();
    co_return 0;
}

QCoro::Task<void> UnsupportedWinBleCentral::disconnect(WinBleDevice) { co_return; }

bool UnsupportedWinBleCentral::supportsNotifications(const WinBleCharacteristic&) { return false; }

QCoro::Task<void> UnsupportedWinBleCentral::subscribe(WinBleCharacteristic) {
    unsupported();
    co_return;
}

QCoro::Task<void> UnsupportedWinBleCentral::unsubscribe(WinBleCharacteristic) { co_return; }

QCoro::Task<void> UnsupportedWinBleCentral::write(WinBleCharacteristic, QByteArray, bool) {
    unsupported();
    co_return;
}

}  // namespace qp
