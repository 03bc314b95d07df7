#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "norvo_printer/enums/connect_type.h"
#include "norvo_printer/printer_info_template/local_support_printer.h"
#include "norvo_printer/printer_info_template/printer_templates_util.h"
#include "norvo_printer_support/libusb_models/libusb_models.h"
#include "system_printer_win/win_usb_printer_device.h"

namespace qp {

// Kind of Bluetooth link of a scan record.
enum class BluetoothModel { ble, classic, unknown };
QString bluetoothModelName(BluetoothModel m);

// BLE module kinds of the module bridges; JSON names equal the value names.
enum class BluetoothDevice3rdType { feasy, ivt, ble_5804, common };
QString bluetoothDevice3rdTypeName(BluetoothDevice3rdType t);

// A BLE scan result as the BLE platform delivers it.
struct BleScanResult {
    QString remoteId{};
    std::optional<QString> advertisedName{};
    std::optional<int> rssi{};
    // Advertised service UUIDs in text form, in advertised order.
    std::vector<QString> serviceUuids{};
    // Company id to manufacturer data.
    std::map<int, QByteArray> manufacturerData{};
};

// A classic Bluetooth scan record.
struct ClassicBluetoothScanRecord {
    QString address{};
    std::optional<QString> name{};
    std::optional<int> rssi{};
};

// One Bluetooth scan hit. Equal when the address and the link kind are equal.
struct BluetoothDeviceModel {
    QString address{};
    std::optional<QString> name{};
    std::optional<int> rssi{};
    BluetoothModel bluetoothModel = BluetoothModel::unknown;
    std::optional<BluetoothDevice3rdType> storedBluetoothDevice3rdType{};

    // `common` when unset.
    BluetoothDevice3rdType bluetoothDevice3rdType() const {
        return storedBluetoothDevice3rdType.value_or(BluetoothDevice3rdType::common);
    }

    static BluetoothDeviceModel fromBLE(const BleScanResult& scan);
    static BluetoothDeviceModel fromBL(const ClassicBluetoothScanRecord& record);
    // As fromBLE, with the module kind read from the advertisement.
    static BluetoothDeviceModel from3rdBLE(const BleScanResult& scan);
    // Short text of a service UUID: 4 or 8 hex digits on the Bluetooth base, else the lower-case
    // 128-bit text.
    static QString shortServiceUuid(const QString& uuid);

    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const BluetoothDeviceModel& a, const BluetoothDeviceModel& b) {
        return a.address == b.address && a.bluetoothModel == b.bluetoothModel;
    }
};

// The DNS-SD record of a network printer. It has no equality of its own: two records are the same
// record only when they are the same object.
struct IppDeviceModel {
    QString name{};
    QString host{};
    int port = 0;
    std::optional<QString> uuid{};
    std::optional<QString> ty{};

    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

// The USB scan record of the USB worker (`LibusbDeviceInfo`) comes from the USB transport package.

// A USB printer as found on macOS (and here on Linux) through libusb. Equal by bus number and
// device address.
struct MacLibusbDeviceModel {
    QString deviceName{};
    QString vid{};
    QString pid{};
    std::optional<QString> manufacturer{};
    std::optional<QString> serialNumber{};
    int busNumber = 0;
    int deviceAddress = 0;
    QString hardwareId{};
    std::optional<QString> ieee1284DeviceId{};

    static MacLibusbDeviceModel fromLibusbDeviceInfo(const LibusbDeviceInfo& info);
    // "busNumber:deviceAddress".
    QString uniqueIdentifier() const;

    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const MacLibusbDeviceModel& a, const MacLibusbDeviceModel& b) {
        return a.busNumber == b.busNumber && a.deviceAddress == b.deviceAddress;
    }
};
size_t qHash(const MacLibusbDeviceModel& m, size_t seed = 0);

// The ids of a Windows USB printer that the template lookup reads.
inline WinUsbDeviceIds winUsbDeviceIds(const WinUSBPrinterDevice& d) {
    return WinUsbDeviceIds{d.vid, d.pid, d.hardwareId};
}

struct WinUsbDeviceModel {
    std::optional<QString> deviceName{};
    QString pid{};
    QString vid{};
    std::optional<QString> hardwareId{};
    std::optional<QString> containerId{};
    QString usbAddressNumber{};
    QString usbSymbolicName{};

    static WinUsbDeviceModel fromWinUSBPrinterDevice(const WinUSBPrinterDevice& d);
    WinUSBPrinterDevice toWinUSBPrinterDevice() const;
    nlohmann::ordered_json toJson() const;
    friend bool operator==(const WinUsbDeviceModel&, const WinUsbDeviceModel&) = default;
};

// A found printer: the model template that matched it and the scan record of its transport.
// Equal (and hashed) by deviceAddress alone. The session may replace the template once the
// printer reports its own model; nothing else changes. (The socket record of the JSON form has no
// type and is always null.)
struct PrinterDeviceModel {
    PrinterInfoTemplatePtr printerInfoTemplate{};
    std::vector<ConnectType> availableConnectTypes{};
    std::optional<std::vector<BluetoothDeviceModel>> bluetoothDeviceModels{};
    std::shared_ptr<const IppDeviceModel> ippDeviceModel{};
    std::optional<WinUsbDeviceModel> winUsbDeviceModel{};
    std::optional<MacLibusbDeviceModel> macLibusbDeviceModel{};

    // Chosen by the first of classicBluetooth, ble, wifiAp, winUsb, macLibusb, socket in the
    // connect types.
    QString deviceUniqueId() const;
    std::optional<QString> deviceName() const;
    QString deviceAddress() const;
    // A Wi-Fi model seen only over another transport.
    bool needConfigNetwork() const;

    nlohmann::ordered_json toJson() const;
    QString toString() const;

    friend bool operator==(const PrinterDeviceModel& a, const PrinterDeviceModel& b) {
        return a.deviceAddress() == b.deviceAddress();
    }
};
size_t qHash(const PrinterDeviceModel& m, size_t seed = 0);

namespace PrinterDeviceModelPaperExt {
QString printerLocalIconProvider(const PrinterDeviceModel& m);
// maxPaperWidthInDots / dotsPerMM, written with two decimals and read back.
double maxPaperWidthInMM(const PrinterDeviceModel& m);
bool isPrinterType(const PrinterDeviceModel& m, LocalSupportPrinter printer);
}  // namespace PrinterDeviceModelPaperExt

}  // namespace qp
