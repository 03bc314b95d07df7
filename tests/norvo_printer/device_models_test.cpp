/*
 * Checks the records that describe a found printer, the facts read from its firmware and the
 * choice of its command language. The helpers build small templates and transport records, which
 * the tests combine into PrinterDeviceModel values to check the derived id, name, address and
 * equality. Further tests cover the conversion of scan results and USB data into records, and
 * their JSON and text forms. Tables of named cases carry most of the rules, and the case name is
 * printed when a check fails.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "norvo_printer/isa/isa_errors.h"
#include "norvo_printer/isa/kpl.h"
#include "norvo_printer/isa/tspl.h"
#include "norvo_printer/isa/vxlink_a4.h"
#include "norvo_printer/models/device_isa_operator.h"
#include "norvo_printer/models/firmware_base_info.h"
#include "norvo_printer/models/printer_device_model.h"
#include "norvo_printer/models/printer_disconnect_exception.h"

using namespace qp;

namespace {

// The connect types here are what the model supports; the types by which a device was actually
// found go into PrinterDeviceModel. The network setup check depends on that difference.
PrinterInfoTemplatePtr templateWith(int maxDots, int dotsPerMM, std::vector<ConnectType> connect = {ConnectType::ble}) {
    return std::make_shared<const BasePrinterInfoTemplate>(BasePrinterInfoTemplate{.customerName = "T",
                                                                                   .connectTypes = std::move(connect),
                                                                                   .maxPaperWidthInDots = maxDots,
                                                                                   .dotsPerMM = dotsPerMM});
}

// Fixed to a BLE link of the common kind, so tests that need another kind change the field
// afterwards.
BluetoothDeviceModel bt(const QString& address, std::optional<QString> name = "P1") {
    return BluetoothDeviceModel{address, std::move(name), -40, BluetoothModel::ble, BluetoothDevice3rdType::common};
}

// Makes a new object on each call. The equality test relies on this to get two records with equal
// contents but different identity.
std::shared_ptr<const IppDeviceModel> ipp() {
    return std::make_shared<const IppDeviceModel>(IppDeviceModel{"Office", "192.168.1.9", 631, "uuid-1", "LM43"});
}

// Leaves manufacturer, serial number and IEEE 1284 id unset, which the JSON test expects to see as
// null.
MacLibusbDeviceModel usb(int bus, int address) {
    return MacLibusbDeviceModel::fromLibusbDeviceInfo(LibusbDeviceInfo{
        .busNumber = bus, .deviceAddress = address, .vendorId = 0x2, .productId = 0xABCD, .product = "USB Printer"});
}

}  // namespace

// Id, name and address are taken from the transport record that belongs to one connect type,
// chosen by a fixed priority and not by the position in the list.
TEST(PrinterDeviceModel, DerivedTextsFollowTheFixedConnectTypeOrder) {
    const auto t = templateWith(576, 8);
    struct Case {
        const char* name;
        PrinterDeviceModel model;
        QString id;
        std::optional<QString> deviceName;
        QString address;
    };
    const WinUsbDeviceModel win{"Win P", "0x0001", "0x0002", "USB\\VID", "{c-1}", "7", "\\\\?\\usb"};
    // With wifiAp listed before classicBluetooth, the Bluetooth address still wins. Wifi is the
    // case where id and address differ: the uuid against host and port. Absent records do not
    // throw: Bluetooth gives empty texts, wifi gives an empty id but the address "null:null", and
    // socket gives "null" for both.
    const std::vector<Case> cases{
        {"ble", {t, {ConnectType::ble}, std::vector{bt("AA:BB")}}, "AA:BB", "P1", "AA:BB"},
        {"classic before wifi",
         {t, {ConnectType::wifiAp, ConnectType::classicBluetooth}, std::vector{bt("CC")}, ipp()},
         "CC",
         "P1",
         "CC"},
        {"empty bluetooth list", {t, {ConnectType::ble}, std::vector<BluetoothDeviceModel>{}}, "", std::nullopt, ""},
        {"no bluetooth list", {t, {ConnectType::ble}}, "", std::nullopt, ""},
        {"wifi", {t, {ConnectType::wifiAp}, std::nullopt, ipp()}, "uuid-1", "Office", "192.168.1.9:631"},
        {"wifi without its record", {t, {ConnectType::wifiAp}}, "", std::nullopt, "null:null"},
        {"windows usb", {t, {ConnectType::winUsb}, std::nullopt, nullptr, win}, "{c-1}", "Win P", "{c-1}"},
        {"mac usb",
         {t, {ConnectType::macLibusb}, std::nullopt, nullptr, std::nullopt, usb(20, 3)},
         "20:3",
         "USB Printer",
         "20:3"},
        {"socket", {t, {ConnectType::socket}}, "null", std::nullopt, "null"},
        {"none", {t, {ConnectType::unknown}}, "", std::nullopt, ""},
        {"no types", {t, {}}, "", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.model.deviceUniqueId(), c.id) << c.name;
        EXPECT_EQ(c.model.deviceName(), c.deviceName) << c.name;
        EXPECT_EQ(c.model.deviceAddress(), c.address) << c.name;
    }
}

// Two records are equal when their device addresses match. Code that puts them into a set or
// compares them must not expect the template, the connect type or the name to count.
TEST(PrinterDeviceModel, EqualityByAddressOnly) {
    const PrinterDeviceModel a{templateWith(576, 8), {ConnectType::ble}, std::vector{bt("AA", "one")}};
    const PrinterDeviceModel b{templateWith(384, 8), {ConnectType::classicBluetooth}, std::vector{bt("AA", "two")}};
    const PrinterDeviceModel usbRecord{
        templateWith(576, 8), {ConnectType::macLibusb}, std::nullopt, nullptr, std::nullopt, usb(1, 2)};
    // Template width, connect type and name all differ here; the shared address "AA" decides, and
    // the hash has to agree with that.
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, usbRecord);
    const PrinterDeviceModel emptyA{templateWith(576, 8), {ConnectType::ble}, std::vector<BluetoothDeviceModel>{}};
    const PrinterDeviceModel emptyB{templateWith(576, 8), {ConnectType::ble}};
    // An empty Bluetooth list and an absent one both give an empty address, so the two records
    // count as the same device.
    EXPECT_EQ(emptyA, emptyB);
    QSet<QString> ids{a.deviceUniqueId(), b.deviceUniqueId()};
    EXPECT_EQ(ids.size(), 1);

    // Transport records: Bluetooth by address and link kind; USB by bus and address; IPP by identity.
    EXPECT_EQ(bt("X", "a"), bt("X", "b"));
    auto classic = bt("X");
    // Changes nothing but the link kind, to show that one address reached over BLE and over
    // classic Bluetooth gives two different records.
    classic.bluetoothModel = BluetoothModel::classic;
    EXPECT_NE(bt("X"), classic);
    // The right side has no vendor, product or name, and still matches by bus 1 and address 2.
    EXPECT_EQ(usb(1, 2),
              MacLibusbDeviceModel::fromLibusbDeviceInfo(LibusbDeviceInfo{.busNumber = 1, .deviceAddress = 2}));
    EXPECT_EQ(qHash(usb(1, 2)), qHash(MacLibusbDeviceModel{.busNumber = 1, .deviceAddress = 2}));
    EXPECT_NE(usb(1, 2), usb(1, 3));
    // Equal contents in two objects: the printers built on them are equal through their address,
    // while the IPP pointers themselves are not.
    const auto one = ipp();
    const auto two = ipp();
    const PrinterDeviceModel wifiOne{templateWith(576, 8), {ConnectType::wifiAp}, std::nullopt, one};
    const PrinterDeviceModel wifiTwo{templateWith(576, 8), {ConnectType::wifiAp}, std::nullopt, two};
    EXPECT_EQ(wifiOne, wifiTwo);  // same host and port
    EXPECT_NE(wifiOne.ippDeviceModel, wifiTwo.ippDeviceModel);
}

TEST(PrinterDeviceModel, PaperWidthNetworkSetupIconAndModel) {
    const auto model = [](PrinterInfoTemplatePtr t, std::vector<ConnectType> types = {ConnectType::ble}) {
        return PrinterDeviceModel{std::move(t), std::move(types), std::vector{bt("A")}};
    };
    // Dots divided by dots per millimetre, rounded to two decimals: 100 / 12 = 8.333 becomes 8.33,
    // and 1001 / 12 = 83.4167 becomes 83.42, which a plain cut-off would turn into 83.41.
    EXPECT_DOUBLE_EQ(PrinterDeviceModelPaperExt::maxPaperWidthInMM(model(templateWith(100, 12))), 8.33);
    EXPECT_DOUBLE_EQ(PrinterDeviceModelPaperExt::maxPaperWidthInMM(model(templateWith(576, 8))), 72.0);
    EXPECT_DOUBLE_EQ(PrinterDeviceModelPaperExt::maxPaperWidthInMM(model(templateWith(1001, 12))), 83.42);

    // Network setup is needed when the template supports wifi but the device was not found over
    // it. It is not needed once wifiAp is among the available types, nor for a model without wifi.
    EXPECT_TRUE(model(templateWith(576, 8, {ConnectType::ble, ConnectType::wifiAp})).needConfigNetwork());
    EXPECT_FALSE(
        model(templateWith(576, 8, {ConnectType::ble, ConnectType::wifiAp}), {ConnectType::ble, ConnectType::wifiAp})
            .needConfigNetwork());
    EXPECT_FALSE(model(templateWith(576, 8)).needConfigNetwork());

    // The test template belongs to no built-in model, so the default icon is used.
    EXPECT_EQ(PrinterDeviceModelPaperExt::printerLocalIconProvider(model(templateWith(576, 8))),
              PrinterIconUtils::defaultIconProvider());
    const auto lm02 =
        std::make_shared<const BasePrinterInfoTemplate>(LocalSupportPrinterExt::templateOf(LocalSupportPrinter::LM02));
    EXPECT_TRUE(PrinterDeviceModelPaperExt::isPrinterType(model(lm02), LocalSupportPrinter::LM02));
    EXPECT_FALSE(PrinterDeviceModelPaperExt::isPrinterType(model(lm02), LocalSupportPrinter::LM04));
}

TEST(PrinterDeviceModel, ModuleKindFromTheAdvertisement) {
    using K = BluetoothDevice3rdType;
    // The fixed tail of the Bluetooth base UUID; a service with this tail can be written as its
    // short leading part.
    const QString base = "-0000-1000-8000-00805F9B34FB";
    struct Case {
        const char* name;
        std::vector<QString> uuids;
        std::map<int, QByteArray> data;
        K kind;
    };
    // Company 17241 decides even when three services are present. The fff0 service gives ivt
    // beside the 49535343 service, but ble_5804 when company 21058 is there; that entry has empty
    // data, so its presence is enough. An advertisement without a known sign ends as feasy.
    const std::vector<Case> cases{
        {"company 17241 wins", {"0000fff0" + base, "0000fff1" + base, "abcd"}, {{17241, "x"}}, K::common},
        {"two uuids", {"0000fff0" + base, "49535343-FE7D-4AE5-8FA9-9FAFD205E455"}, {}, K::ivt},
        {"the 5804 uuid", {"E7810A71-73AE-499D-8C15-FAA9AEF0C3F2"}, {}, K::ble_5804},
        {"company 21058", {"0000fff0" + base}, {{21058, {}}}, K::ble_5804},
        {"nothing", {}, {}, K::feasy},
        {"one other uuid", {"12345678" + base}, {{1, "z"}}, K::feasy},
    };
    for (const auto& c : cases) {
        const auto m = BluetoothDeviceModel::from3rdBLE(BleScanResult{"id-1", "LM", -50, c.uuids, c.data});
        EXPECT_EQ(m.bluetoothDevice3rdType(), c.kind) << c.name;
        EXPECT_EQ(m.bluetoothModel, BluetoothModel::ble);
        EXPECT_EQ(m.address, "id-1");
    }
    // Four digits are enough when the upper half is 0000; 1234fff0 keeps its eight digits, because
    // cutting it to fff0 would mix up two services. The result is in lower case.
    EXPECT_EQ(BluetoothDeviceModel::shortServiceUuid("0000FFF0" + base), "fff0");
    EXPECT_EQ(BluetoothDeviceModel::shortServiceUuid("1234fff0" + base), "1234fff0");
    EXPECT_EQ(BluetoothDeviceModel::fromBL({"00:11", "Printer", -60}).bluetoothModel, BluetoothModel::classic);
    // A record that was not made from a scan is common, unlike a scan without any signs, which is
    // feasy.
    EXPECT_EQ(BluetoothDeviceModel{}.bluetoothDevice3rdType(), K::common);
}

TEST(PrinterDeviceModel, UsbRecordsAndJson) {
    const auto m = usb(20, 3);
    // Ids are padded to four lower-case hex digits, so 0x2 becomes 0x0002, and the hardware id
    // joins the two with a colon.
    EXPECT_EQ(m.vid, "0x0002");
    EXPECT_EQ(m.pid, "0xabcd");
    EXPECT_EQ(m.hardwareId, "0x0002:0xabcd");
    // A device that reports no product name gets an empty name, not a missing one.
    EXPECT_EQ(MacLibusbDeviceModel::fromLibusbDeviceInfo({}).deviceName, "");
    // The dump is compared as text, so the order of the keys is part of the check and unset fields
    // must appear as null.
    EXPECT_EQ(m.toJson().dump(),
              R"({"deviceName":"USB Printer","vid":"0x0002","pid":"0xabcd","manufacturer":null,"serialNumber":null,)"
              R"("busNumber":20,"deviceAddress":3,"hardwareId":"0x0002:0xabcd","ieee1284DeviceId":null})");
    // The text form leaves out the hardware id and the IEEE 1284 id, which the JSON has.
    EXPECT_EQ(m.toString(),
              "MacLibusbDeviceModel{deviceName: USB Printer, vid: 0x0002, pid: 0xabcd, manufacturer: null, "
              "serialNumber: null, busNumber: 20, deviceAddress: 3}");

    // Every field has a different value, so two swapped fields in the conversion would be noticed.
    // The Windows ids are kept as received: 0x0A5F stays in upper case, unlike the ids formatted
    // from numbers above.
    const WinUSBPrinterDevice dev{"5", "\\\\?\\usb#1", "0x0010", "0x0A5F", "Win", "HW", "{cid}"};
    const auto win = WinUsbDeviceModel::fromWinUSBPrinterDevice(dev);
    EXPECT_EQ(win.usbAddressNumber, "5");
    EXPECT_EQ(win.usbSymbolicName, "\\\\?\\usb#1");
    // The conversion back must give an equal record, so nothing may be lost on the way into the
    // model.
    EXPECT_EQ(win.toWinUSBPrinterDevice(), dev);
    EXPECT_EQ(winUsbDeviceIds(dev).vendorId, "0x0A5F");
    EXPECT_EQ(win.toJson().dump(), R"({"deviceName":"Win","pid":"0x0010","vid":"0x0A5F","hardwareId":"HW",)"
                                   R"("containerId":"{cid}","usbAddressNumber":"5","usbSymbolicName":"\\\\?\\usb#1"})");

    const PrinterDeviceModel record{templateWith(576, 8), {ConnectType::ble}, std::vector{bt("AA")}};
    const auto json = record.toJson();
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    // The keys of absent transports are present too, in this order; a reader of the JSON finds
    // null there instead of a missing key.
    EXPECT_EQ(keys, (std::vector<std::string>{"printerInfoTemplate", "availableConnectTypes", "bluetoothDeviceModels",
                                              "ippDeviceModel", "winUsbDeviceModel", "macLibusbDeviceModel",
                                              "socketDeviceModel"}));
    EXPECT_EQ(json["bluetoothDeviceModels"].dump(),
              R"([{"address":"AA","name":"P1","rssi":-40,"bluetoothModel":"ble","bluetoothDevice3rdType":"common"}])");
    EXPECT_EQ(json["availableConnectTypes"].dump(), R"(["ble"])");
    EXPECT_TRUE(json["socketDeviceModel"].is_null());
    EXPECT_EQ(ipp()->toJson().dump(),
              R"({"name":"Office","host":"192.168.1.9","port":631,"uuid":"uuid-1","ty":"LM43"})");
}

// --- firmware facts, disconnect error, language selection --------------------------------------

TEST(FirmwareBaseInfo, VersionComparison) {
    // One version text and whether it is greater than the default threshold.
    struct Case {
        std::optional<QString> version;
        bool greater;
    };
    const std::vector<Case> cases{
        {"V1.3.1", true}, {"1.3.0", false},      {"1.3", false}, {"1.3.0.1", true}, {"1.10.0", true},   {"2", true},
        {"0.9.9", false}, {std::nullopt, false}, {"", false},    {"未知", false},   {"v1.3.0b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirmwareBaseInfo{c.version}.isVersionGreaterThan(), c.greater)
            << c.version.value_or("<none>").toStdString();
    // A text that has a version's shape but a broken part, such as the empty one in 1..3 or the
    // blank in 1. 3, throws instead of answering false, so callers have to be ready for both.
    for (const QString bad : {"1.3-beta", "1. 3", "1..3", "1.3.", "."})
        EXPECT_THROW(FirmwareBaseInfo{bad}.isVersionGreaterThan(), FormatException) << bad.toStdString();
    EXPECT_TRUE(FirmwareBaseInfo{"1.3.0"}.isVersionGreaterThan("1.2.9"));
}

// Empty texts and the placeholder for an unknown version count as not having the fact.
TEST(FirmwareBaseInfo, FactsEqualityAndText) {
    EXPECT_TRUE(FirmwareBaseInfo{"1.0"}.hasVersion());
    EXPECT_FALSE(FirmwareBaseInfo{"未知"}.hasVersion());
    EXPECT_FALSE(FirmwareBaseInfo{}.hasPrinterType());
    EXPECT_TRUE((FirmwareBaseInfo{std::nullopt, std::nullopt, "LM02"}.hasPrinterType()));
    EXPECT_FALSE((FirmwareBaseInfo{std::nullopt, std::nullopt, ""}.hasPrinterType()));
    const FirmwareBaseInfo a{"1.0", std::nullopt, "LM02"};
    const FirmwareBaseInfo b{"1.0", std::nullopt, "LM04"};
    // The printer type, LM02 against LM04, does not count for equality, while the serial number
    // does, as the check with SN1 shows. The text form leaves the type out as well.
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, (FirmwareBaseInfo{"1.0", "SN1", "LM02"}));
    EXPECT_EQ(a.toString(), "FirmwareBaseInfo{firmwareVersion: 1.0, SN: null}");

    const PrinterDisconnectException e;
    EXPECT_EQ(e.message(), "Printer disconnect");
    EXPECT_STREQ(e.what(), "Printer disconnect");
    EXPECT_EQ(e.toString(), "PrinterDisconnectException{message: Printer disconnect}");
}

// KPL is one shared object, so state kept in it would be seen by all its users. The other
// languages are created anew for each request, and an unknown language gives null, which callers
// must check.
TEST(DeviceISAOperator, SharedKplAndFreshOthers) {
    EXPECT_EQ(DeviceISAOperator::isaOperator(DeviceISA::unknown), nullptr);
    EXPECT_EQ(DeviceISAOperator::isaOperator(DeviceISA::KPL), DeviceISAOperator::isaOperator(DeviceISA::KPL));
    // The cast brings both sides to the same pointer type and confirms that the operator hands out
    // the KPL singleton itself.
    EXPECT_EQ(DeviceISAOperator::isaOperator(DeviceISA::KPL), std::static_pointer_cast<BaseISA>(KPL::instance()));
    for (DeviceISA isa : {DeviceISA::TSPL, DeviceISA::TSPLOld, DeviceISA::CPCL, DeviceISA::IPP, DeviceISA::VXLINK,
                          DeviceISA::VXLINK_A4, DeviceISA::COLORPRINT}) {
        const auto a = DeviceISAOperator::isaOperator(isa);
        // Both pointers are kept alive together; if the first were released, the second object
        // could be given the same address and the comparison would say nothing.
        const auto b = DeviceISAOperator::isaOperator(isa);
        ASSERT_TRUE(a && b);
        EXPECT_NE(a, b) << DeviceISAOperator::toString(isa).toStdString();
    }
    // Asks for the concrete class, because a non-null pointer alone would not show that the old
    // TSPL and the A4 variant get their own implementations.
    EXPECT_TRUE(std::dynamic_pointer_cast<TSPLOld>(DeviceISAOperator::isaOperator(DeviceISA::TSPLOld)));
    EXPECT_TRUE(std::dynamic_pointer_cast<VxlinkA4>(DeviceISAOperator::isaOperator(DeviceISA::VXLINK_A4)));
    EXPECT_EQ(DeviceISAOperator::toString(DeviceISA::VXLINK_A4), "DeviceISA.VXLINK_A4");
}
