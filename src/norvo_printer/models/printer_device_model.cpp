/*
 * Turns scan records from Bluetooth, network and USB into device models, and derives a printer's
 * identity, name and address from them. A table of connection types, in priority order, picks the
 * one type that speaks for a device; id, name and address all go through it. Because equality and
 * hashing rest on the address, that table also decides when two found printers count as the same.
 * The JSON and text forms read the fields and change nothing, and the paper helpers read the
 * matched model template.
 */
#include "norvo_printer/models/printer_device_model.h"

#include <QHash>
#include <QStringList>
#include <array>
#include <cmath>
#include <stdexcept>

namespace qp {

namespace {

// An absent value becomes JSON null instead of a missing key, so the written objects keep the same
// set of keys.
nlohmann::ordered_json optJson(const std::optional<QString>& s) {
    return s ? nlohmann::ordered_json(s->toStdString()) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json optJson(const std::optional<int>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

QString optText(const std::optional<QString>& s) { return s ? *s : QStringLiteral("null"); }
QString optText(const std::optional<int>& v) { return v ? QString::number(*v) : QStringLiteral("null"); }

// Pads to four lower-case hex digits: 1208 gives "0x04b8". Four is a minimum width, so a value
// above 0xffff comes out longer instead of being cut.
QString hex4(int v) {
    return QStringLiteral("0x") + QStringLiteral("%1").arg(static_cast<uint>(v), 4, 16, QLatin1Char('0')).toLower();
}

// Points into the model's own list, so the result is valid only while that model lives and its
// list is unchanged. An absent list and an empty one both give null.
const BluetoothDeviceModel* firstBluetooth(const PrinterDeviceModel& m) {
    if (!m.bluetoothDeviceModels || m.bluetoothDeviceModels->empty()) return nullptr;
    return &m.bluetoothDeviceModels->front();
}

// Only the first Bluetooth record counts; later ones affect neither id nor address. Empty text
// when there is none.
QString bluetoothAddress(const PrinterDeviceModel& m) {
    const auto* b = firstBluetooth(m);
    return b ? b->address : QString();
}

// What identifies a device over each connection type, in the order that picks a device's type. Its id
// and its address are the same text, but for IPP printers: known by their UUID, reached at host:port.
struct DeviceIdRow {
    // The functions are plain pointers, so the lambdas in the table must not capture anything.
    ConnectType type;
    QString (*id)(const PrinterDeviceModel&);
    QString (*address)(const PrinterDeviceModel&);  // none: the id
};

// Row order is the priority. Moving a row changes the address of devices reachable in several
// ways, and with it their equality and hash.
const DeviceIdRow kDeviceIdRows[] = {
    {ConnectType::classicBluetooth, &bluetoothAddress, nullptr},
    {ConnectType::ble, &bluetoothAddress, nullptr},
    {ConnectType::wifiAp,
     [](const PrinterDeviceModel& m) {
         return m.ippDeviceModel ? m.ippDeviceModel->uuid.value_or(QString()) : QString();
     },
     // Built by interpolation: an absent record gives "null:null".
     [](const PrinterDeviceModel& m) {
         // Host "lab" with port 631 gives "lab:631". The UUID plays no part, so two records at one
         // host and port are equal devices even when their UUIDs differ.
         return m.ippDeviceModel ? m.ippDeviceModel->host + QLatin1Char(':') + QString::number(m.ippDeviceModel->port)
                                 : QStringLiteral("null:null");
     }},
    {ConnectType::winUsb,
     [](const PrinterDeviceModel& m) {
         return m.winUsbDeviceModel ? m.winUsbDeviceModel->containerId.value_or(QString()) : QString();
     },
     nullptr},
    {ConnectType::macLibusb,
     [](const PrinterDeviceModel& m) {
         return m.macLibusbDeviceModel ? m.macLibusbDeviceModel->uniqueIdentifier() : QString();
     },
     nullptr},
    {ConnectType::socket, [](const PrinterDeviceModel&) { return QStringLiteral("null"); }, nullptr},
};

// The table is the outer loop, so its order wins over the order of the device's own list: connect
// types {wifiAp, ble} give the ble row. Null when no listed type has a row, as with an empty list.
const DeviceIdRow* firstConnectRow(const PrinterDeviceModel& m) {
    for (const DeviceIdRow& row : kDeviceIdRows)
        for (ConnectType have : m.availableConnectTypes)
            if (have == row.type) return &row;
    return nullptr;
}

// Gives the name lookup the same choice of type that id and address use, so the three describe one
// transport.
std::optional<ConnectType> firstConnectType(const PrinterDeviceModel& m) {
    const DeviceIdRow* row = firstConnectRow(m);
    return row ? std::optional(row->type) : std::nullopt;
}

}  // namespace

QString bluetoothModelName(BluetoothModel m) {
    switch (m) {
        case BluetoothModel::ble:
            return QStringLiteral("ble");
        case BluetoothModel::classic:
            return QStringLiteral("classic");
        case BluetoothModel::unknown:
            break;
    }
    // Serves the unknown value and also any number outside the enumerators.
    return QStringLiteral("unknown");
}

QString bluetoothDevice3rdTypeName(BluetoothDevice3rdType t) {
    switch (t) {
        case BluetoothDevice3rdType::feasy:
            return QStringLiteral("feasy");
        case BluetoothDevice3rdType::ivt:
            return QStringLiteral("ivt");
        case BluetoothDevice3rdType::ble_5804:
            return QStringLiteral("ble_5804");
        case BluetoothDevice3rdType::common:
            break;
    }
    // Serves the common value and also any number outside the enumerators.
    return QStringLiteral("common");
}

// --- Bluetooth ------------------------------------------------------------------------------------

BluetoothDeviceModel BluetoothDeviceModel::fromBLE(const BleScanResult& scan) {
    // The values are matched by position, so reordering the fields of the struct would silently
    // swap the address and the name or break the build.
    return BluetoothDeviceModel{scan.remoteId, scan.advertisedName, scan.rssi, BluetoothModel::ble,
                                BluetoothDevice3rdType::common};
}

BluetoothDeviceModel BluetoothDeviceModel::fromBL(const ClassicBluetoothScanRecord& record) {
    return BluetoothDeviceModel{record.address, record.name, record.rssi, BluetoothModel::classic,
                                BluetoothDevice3rdType::common};
}

QString BluetoothDeviceModel::shortServiceUuid(const QString& uuid) {
    const QString lower = uuid.toLower();
    static const QString base = QStringLiteral("-0000-1000-8000-00805f9b34fb");
    // A 36-character UUID on the Bluetooth base is cut to its first eight digits, and to four when
    // those start with "0000": "0000ffe0-0000-1000-8000-00805f9b34fb" gives "ffe0", while a head
    // of "12345678" stays whole. Lower-casing first makes the match independent of the case the
    // platform reports.
    if (lower.size() == 36 && lower.endsWith(base)) {
        const QString head = lower.left(8);
        return head.startsWith(QStringLiteral("0000")) ? head.mid(4) : head;
    }
    return lower;
}

BluetoothDeviceModel BluetoothDeviceModel::from3rdBLE(const BleScanResult& scan) {
    // Starts from the plain BLE model, whose kind is already common, and then overwrites the kind
    // by the first rule below that matches.
    BluetoothDeviceModel m = fromBLE(scan);
    QStringList uuids;
    // Entries are not deduplicated, so one service advertised twice counts as two in the size test
    // below.
    for (const auto& u : scan.serviceUuids) uuids << shortServiceUuid(u);
    const bool a = !scan.manufacturerData.empty() && scan.manufacturerData.count(17241) > 0;
    const bool b = !scan.manufacturerData.empty() && scan.manufacturerData.count(21058) > 0;
    // The order of the tests matters. Company id 17241 wins whatever services are advertised;
    // next, two or more services mean ivt, even if one of them is the UUID tested below or company
    // id 21058 is present. What matches nothing, including an advertisement with no services and
    // neither id, is feasy.
    if (a)
        m.storedBluetoothDevice3rdType = BluetoothDevice3rdType::common;
    else if (uuids.size() >= 2)
        m.storedBluetoothDevice3rdType = BluetoothDevice3rdType::ivt;
    else if ((uuids.size() == 1 && uuids[0] == QStringLiteral("e7810a71-73ae-499d-8c15-faa9aef0c3f2")) || b)
        m.storedBluetoothDevice3rdType = BluetoothDevice3rdType::ble_5804;
    else
        m.storedBluetoothDevice3rdType = BluetoothDevice3rdType::feasy;
    return m;
}

nlohmann::ordered_json BluetoothDeviceModel::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["address"] = address.toStdString();
    j["name"] = optJson(name);
    j["rssi"] = optJson(rssi);
    j["bluetoothModel"] = bluetoothModelName(bluetoothModel).toStdString();
    // Writes the effective kind, so an unset one appears as "common"; the text form shows the
    // stored value and prints null instead.
    j["bluetoothDevice3rdType"] = bluetoothDevice3rdTypeName(bluetoothDevice3rdType()).toStdString();
    return j;
}

QString BluetoothDeviceModel::toString() const {
    return QStringLiteral("BluetoothDeviceModel{address: ") + address + QStringLiteral(", name: ") + optText(name) +
           QStringLiteral(", rssi: ") + optText(rssi) + QStringLiteral(", bluetoothModel: BluetoothModel.") +
           bluetoothModelName(bluetoothModel) + QStringLiteral(", _bluetoothDevice3rdType: ") +
           (storedBluetoothDevice3rdType
                ? QStringLiteral("BluetoothDevice3rdType.") + bluetoothDevice3rdTypeName(*storedBluetoothDevice3rdType)
                : QStringLiteral("null")) +
           QLatin1Char('}');
}

// --- network and USB ------------------------------------------------------------------------------

nlohmann::ordered_json IppDeviceModel::toJson() const {
    // The ordered JSON type keeps keys in insertion order, so the sequence of these assignments is
    // the sequence in the output.
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["name"] = name.toStdString();
    j["host"] = host.toStdString();
    j["port"] = port;
    j["uuid"] = optJson(uuid);
    j["ty"] = optJson(ty);
    return j;
}

QString IppDeviceModel::toString() const {
    return QStringLiteral("IppDeviceModel{name: ") + name + QStringLiteral(", host: ") + host +
           QStringLiteral(", port: ") + QString::number(port) + QStringLiteral(", uuid: ") + optText(uuid) +
           QStringLiteral(", ty: ") + optText(ty) + QLatin1Char('}');
}

MacLibusbDeviceModel MacLibusbDeviceModel::fromLibusbDeviceInfo(const LibusbDeviceInfo& info) {
    MacLibusbDeviceModel m;
    m.vid = hex4(info.vendorId);
    m.pid = hex4(info.productId);
    // Joins the two formatted ids, for example "0x04b8:0x0202", so it must come after both are
    // set.
    m.hardwareId = m.vid + QLatin1Char(':') + m.pid;
    // A missing product text becomes an empty name, so such a device later reports an empty name,
    // not an absent one.
    m.deviceName = info.product.value_or(QString());
    m.manufacturer = info.manufacturer;
    m.serialNumber = info.serialNumber;
    m.busNumber = info.busNumber;
    m.deviceAddress = info.deviceAddress;
    m.ieee1284DeviceId = info.ieee1284DeviceId;
    return m;
}

// The host assigns bus number and address when a device is attached, so replugging the same
// printer can give it another identifier and make it a different device to equality.
QString MacLibusbDeviceModel::uniqueIdentifier() const {
    return QString::number(busNumber) + QLatin1Char(':') + QString::number(deviceAddress);
}

nlohmann::ordered_json MacLibusbDeviceModel::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["deviceName"] = deviceName.toStdString();
    j["vid"] = vid.toStdString();
    j["pid"] = pid.toStdString();
    j["manufacturer"] = optJson(manufacturer);
    j["serialNumber"] = optJson(serialNumber);
    j["busNumber"] = busNumber;
    j["deviceAddress"] = deviceAddress;
    j["hardwareId"] = hardwareId.toStdString();
    j["ieee1284DeviceId"] = optJson(ieee1284DeviceId);
    return j;
}

QString MacLibusbDeviceModel::toString() const {
    return QStringLiteral("MacLibusbDeviceModel{deviceName: ") + deviceName + QStringLiteral(", vid: ") + vid +
           QStringLiteral(", pid: ") + pid + QStringLiteral(", manufacturer: ") + optText(manufacturer) +
           QStringLiteral(", serialNumber: ") + optText(serialNumber) + QStringLiteral(", busNumber: ") +
           QString::number(busNumber) + QStringLiteral(", deviceAddress: ") + QString::number(deviceAddress) +
           QLatin1Char('}');
}

size_t qHash(const MacLibusbDeviceModel& m, size_t seed) {
    // XOR ignores order, so bus 1 address 5 and bus 5 address 1 share a hash; equality still tells
    // them apart.
    return (::qHash(m.busNumber) ^ ::qHash(m.deviceAddress)) ^ seed;
}

WinUsbDeviceModel WinUsbDeviceModel::fromWinUSBPrinterDevice(const WinUSBPrinterDevice& d) {
    // Filled by position. Several neighbouring fields share a type, so a swapped pair would
    // compile without complaint.
    return WinUsbDeviceModel{d.name, d.pid, d.vid, d.hardwareId, d.containerId, d.address, d.symbolic};
}

WinUSBPrinterDevice WinUsbDeviceModel::toWinUSBPrinterDevice() const {
    // The scan record begins with address and symbolic name, unlike the model, so this list is not
    // a mirror of the one above. Both conversions have to carry the same seven values for a round
    // trip to keep them.
    return WinUSBPrinterDevice{usbAddressNumber, usbSymbolicName, pid, vid, deviceName, hardwareId, containerId};
}

nlohmann::ordered_json WinUsbDeviceModel::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["deviceName"] = optJson(deviceName);
    j["pid"] = pid.toStdString();
    j["vid"] = vid.toStdString();
    j["hardwareId"] = optJson(hardwareId);
    j["containerId"] = optJson(containerId);
    j["usbAddressNumber"] = usbAddressNumber.toStdString();
    j["usbSymbolicName"] = usbSymbolicName.toStdString();
    return j;
}

// --- the device record ----------------------------------------------------------------------------

QString PrinterDeviceModel::deviceUniqueId() const {
    const DeviceIdRow* row = firstConnectRow(*this);
    // Empty when no connect type has a row, or when the chosen row's own record is missing or
    // lacks its id.
    return row ? row->id(*this) : QString();
}

std::optional<QString> PrinterDeviceModel::deviceName() const {
    // Only the chosen type's record is asked. If that record is missing the result is absent, even
    // when another transport's record holds a name.
    const auto t = firstConnectType(*this);
    if (!t) return std::nullopt;
    switch (*t) {
        case ConnectType::classicBluetooth:
        case ConnectType::ble:
            if (const auto* b = firstBluetooth(*this)) return b->name;
            return std::nullopt;
        case ConnectType::wifiAp:
            return ippDeviceModel ? std::optional(ippDeviceModel->name) : std::nullopt;
        case ConnectType::winUsb:
            return winUsbDeviceModel ? winUsbDeviceModel->deviceName : std::nullopt;
        case ConnectType::macLibusb:
            return macLibusbDeviceModel ? std::optional(macLibusbDeviceModel->deviceName) : std::nullopt;
        // A socket device lands here and has no name.
        default:
            return std::nullopt;
    }
}

QString PrinterDeviceModel::deviceAddress() const {
    const DeviceIdRow* row = firstConnectRow(*this);
    // The row's address function is used when it has one, otherwise its id function; the choice is
    // made before the call. Devices without a usable type all yield empty text and therefore
    // compare equal.
    return row ? (row->address ? row->address : row->id)(*this) : QString();
}

bool PrinterDeviceModel::needConfigNetwork() const {
    const auto has = [](const std::vector<ConnectType>& list) {
        return std::find(list.begin(), list.end(), ConnectType::wifiAp) != list.end();
    };
    // True only when the template lists wifiAp and the scan did not find it: a template with {ble,
    // wifiAp} seen over {ble} needs it, one seen over {ble, wifiAp} does not. Without a template
    // the answer is false.
    return printerInfoTemplate && has(printerInfoTemplate->connectTypes) && !has(availableConnectTypes);
}

nlohmann::ordered_json PrinterDeviceModel::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["printerInfoTemplate"] = printerInfoTemplate ? printerInfoTemplate->toJson() : nlohmann::ordered_json(nullptr);
    nlohmann::ordered_json types = nlohmann::ordered_json::array();
    for (ConnectType t : availableConnectTypes) types.push_back(std::string(connectTypeName(t)));
    j["availableConnectTypes"] = types;
    // An absent list is written as null and an empty one as an empty array, so the two states stay
    // distinct.
    if (bluetoothDeviceModels) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& b : *bluetoothDeviceModels) list.push_back(b.toJson());
        j["bluetoothDeviceModels"] = list;
    } else {
        j["bluetoothDeviceModels"] = nullptr;
    }
    j["ippDeviceModel"] = ippDeviceModel ? ippDeviceModel->toJson() : nlohmann::ordered_json(nullptr);
    j["winUsbDeviceModel"] = winUsbDeviceModel ? winUsbDeviceModel->toJson() : nlohmann::ordered_json(nullptr);
    j["macLibusbDeviceModel"] = macLibusbDeviceModel ? macLibusbDeviceModel->toJson() : nlohmann::ordered_json(nullptr);
    j["socketDeviceModel"] = nullptr;
    return j;
}

QString PrinterDeviceModel::toString() const {
    QStringList types;
    for (ConnectType t : availableConnectTypes)
        types << QStringLiteral("ConnectType.") + QLatin1String(connectTypeName(t));
    QString bluetooth = QStringLiteral("null");
    if (bluetoothDeviceModels) {
        QStringList parts;
        for (const auto& b : *bluetoothDeviceModels) parts << b.toString();
        bluetooth = QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    // The template is shown as its JSON text, and the Windows USB record below is treated the same
    // way.
    const QString tmpl =
        printerInfoTemplate ? QString::fromStdString(printerInfoTemplate->toJson().dump()) : QStringLiteral("null");
    return QStringLiteral("PrinterDeviceModel{printerInfoTemplate: ") + tmpl +
           QStringLiteral(", availableConnectTypes: [") + types.join(QStringLiteral(", ")) +
           QStringLiteral("], bluetoothDeviceModels: ") + bluetooth + QStringLiteral(", ippDeviceModel: ") +
           (ippDeviceModel ? ippDeviceModel->toString() : QStringLiteral("null")) +
           QStringLiteral(", winUsbDeviceModel: ") +
           (winUsbDeviceModel ? QString::fromStdString(winUsbDeviceModel->toJson().dump()) : QStringLiteral("null")) +
           QLatin1Char('}');
}

// Uses the same text as equality. Changing the connect types or the record behind the address
// while a model is a key in a hash container would make it unfindable; replacing the template does
// not.
size_t qHash(const PrinterDeviceModel& m, size_t seed) { return ::qHash(m.deviceAddress(), seed); }

QString PrinterDeviceModelPaperExt::printerLocalIconProvider(const PrinterDeviceModel& m) {
    // The default icon serves both a device without a template and a template that has no local
    // icon.
    if (m.printerInfoTemplate)
        if (auto icon = BasePrinterInfoTemplateLocalIconExt::localIconImageProvider(*m.printerInfoTemplate))
            return *icon;
    return PrinterIconUtils::defaultIconProvider();
}

double PrinterDeviceModelPaperExt::maxPaperWidthInMM(const PrinterDeviceModel& m) {
    // There is no sensible fallback width, so callers must have a template or be ready for the
    // exception.
    if (!m.printerInfoTemplate) throw std::invalid_argument("device record without a model template");
    const auto& t = *m.printerInfoTemplate;
    // Both operands are converted first so the fraction survives: 832 dots at 12 per millimetre
    // give 69.333, which becomes 69.33 after the two-decimal text is read back.
    const double mm = static_cast<double>(t.maxPaperWidthInDots) / static_cast<double>(t.dotsPerMM);
    return QString::number(mm, 'f', 2).toDouble();
}

bool PrinterDeviceModelPaperExt::isPrinterType(const PrinterDeviceModel& m, LocalSupportPrinter printer) {
    // The template is tested before it is dereferenced, so a device that matched none is of no
    // printer type.
    return m.printerInfoTemplate && *m.printerInfoTemplate == LocalSupportPrinterExt::templateOf(printer);
}

}  // namespace qp
