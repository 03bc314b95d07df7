// The libusb wrapper and its scan against a fake libusb behind the binding interface, and a smoke test
// of the real libusb of this machine.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "norvo_printer_support/libusb_isolate_worker/usb_port.h"
#include "support/event_loop.h"
#include "usb_test_support.h"

using namespace qp;
using namespace qp::test;

namespace {

// Drives the one shared LibusbWrapper through its life cycle: init, open, claim, transfer,
// hotplug, scan and exit. The fixture puts a new fake bus behind the wrapper before a test; the
// test sets faults on the bus or its devices, calls the wrapper, then compares return codes, log
// lines and the bus's own counters. Faults must be in place before the call that meets them, and
// init has to succeed before devices can be listed or opened. Hotplug results arrive only while
// the test spins the event loop. The last test leaves the fixture out and sets up and resets the
// shared wrapper itself.
class WrapperTest : public UsbBusFixture {
  protected:
    // Asks for the instance on each call, so no reference is kept across the resetInstance calls
    // in the fixture's SetUp and TearDown.
    LibusbWrapper& wrapper() { return LibusbWrapper::instance(); }
    // Scans and expects exactly one printer. With an empty list it returns a default-constructed
    // entry, because front() on an empty vector is undefined; the count check has failed the test
    // by then.
    LibusbDeviceInfo scanOne() {
        auto list = wrapper().getDeviceListInfo();
        EXPECT_EQ(list.size(), 1u);
        return list.empty() ? LibusbDeviceInfo{} : list.front();
    }
};

}  // namespace

// Walks init through three outcomes on the same wrapper: no library loads (-1), the library loads
// but libusb_init fails (its own code is passed on), and success. A failed attempt must leave
// nothing behind that blocks the next one.
TEST_F(WrapperTest, InitRetriesAfterAFailure) {
    // The list is replaced as a whole, so the fake bus is no longer a candidate and the throwing
    // loader is the only path tried.
    LibusbWrapper::setLibraryCandidates(
        {LibusbLibraryCandidate{QStringLiteral("missing.so"), []() -> std::unique_ptr<Libusb> {
                                    throw std::runtime_error("cannot open shared object file");
                                }}});
    EXPECT_EQ(wrapper().init(), -1);
    EXPECT_TRUE(log.contains(QStringLiteral("无法加载 missing.so: cannot open shared object file")));
    EXPECT_TRUE(log.contains(QStringLiteral("所有路径都失败，无法加载 dylib")));

    LibusbWrapper::setLibraryCandidates({bus->candidate()});
    bus->initError = LIBUSB_ERROR_OTHER;
    EXPECT_EQ(wrapper().init(), LIBUSB_ERROR_OTHER);
    EXPECT_FALSE(wrapper().isInitialised());
    EXPECT_TRUE(log.contains(QStringLiteral("libusb_init() 返回: -99 (Other error)")));

    bus->initError = 0;
    EXPECT_EQ(wrapper().init(), 0);
    EXPECT_TRUE(wrapper().isInitialised());
    // The call that failed with -99 and the one that succeeded both count. The attempt with the
    // missing library never reached the bus.
    EXPECT_EQ(bus->inits, 2);
    EXPECT_EQ(wrapper().init(), 0);  // already initialised: nothing more
    EXPECT_EQ(bus->inits, 2);
    wrapper().exit();
    EXPECT_EQ(bus->exits, 1);
    EXPECT_FALSE(wrapper().isInitialised());
}

// Code -4 is LIBUSB_ERROR_NO_DEVICE, which the wrapper also returns for a call made too early.
// Callers therefore cannot tell "not initialised" from "nothing open" by the code alone.
TEST_F(WrapperTest, PreconditionsBeforeInitAndWithoutDevice) {
    // The printer is really on the bus, so the empty list and the -4 codes below come from the
    // missing init and not from a missing device.
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    EXPECT_TRUE(wrapper().getDeviceListInfo().empty());
    EXPECT_EQ(wrapper().openDevice(1, 4), -4);
    EXPECT_EQ(wrapper().registerHotplugCallback(), -4);
    EXPECT_EQ(wrapper().claimInterface(0), -4);
    EXPECT_EQ(wrapper().releaseInterface(0), -4);
    std::vector<uint8_t> data(4);
    EXPECT_EQ(wrapper().bulkTransfer(0x02, data, 100), (LibusbTransferResult{0, -4}));
    EXPECT_EQ(wrapper().interruptTransfer(0x02, data, 100), (LibusbTransferResult{0, -4}));
    EXPECT_EQ(wrapper().controlTransfer(0xC0, 1, 0, 0, data, 100), (LibusbTransferResult{0, -4}));
    ASSERT_EQ(wrapper().init(), 0);
    wrapper().closeDevice();  // nothing open: nothing happens
    // Init alone is not enough: claiming still needs an open device.
    EXPECT_EQ(wrapper().claimInterface(0), -4);
}

TEST_F(WrapperTest, OpeningAnAbsentDeviceClosesThePreviousOne) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    ASSERT_EQ(wrapper().init(), 0);
    ASSERT_EQ(wrapper().openDevice(1, 4), 0);
    ASSERT_TRUE(wrapper().currentDevice().has_value());
    EXPECT_EQ(wrapper().currentDevice()->vendorId, 0x1a86);
    // Opening reads no strings and makes no access check for this record, so the state stays
    // unknown and the product absent. The scan is what fills them in.
    EXPECT_EQ(wrapper().currentDevice()->accessState, UsbDeviceAccessState::unknown);
    EXPECT_FALSE(wrapper().currentDevice()->product.has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("✅ 设备已打开，VID: 0x1a86, PID: 0x7584")));

    // Address 9 does not exist, yet the call still closes the printer at address 4. A failed open
    // thus leaves no current device rather than the old one.
    EXPECT_EQ(wrapper().openDevice(1, 9), -4);
    EXPECT_FALSE(wrapper().currentDevice().has_value());
    EXPECT_EQ(bus->openHandles, 0);
    // The device list fetched for the search has to be freed on the not-found path too.
    EXPECT_EQ(bus->openLists, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("❌ 未找到指定的设备 (Bus 1, Address 9)")));
}

TEST_F(WrapperTest, OpenFailureNamesTheUdevRuleOnAccessErrors) {
    auto& p = bus->add(FakeUsbBus::labelPrinter(1, 4));
    p.openError = LIBUSB_ERROR_ACCESS;
    ASSERT_EQ(wrapper().init(), 0);
    EXPECT_EQ(wrapper().openDevice(1, 4), LIBUSB_ERROR_ACCESS);
    EXPECT_FALSE(wrapper().currentDevice().has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("70-quillet-pro-usb-printers.rules")));
    // Opening has already logged the rule's name, so without this the check after the scan could
    // pass on the old line.
    log.clear();
    EXPECT_TRUE(wrapper().getDeviceListInfo().empty());  // an inaccessible printer is left out of the scan
    EXPECT_TRUE(log.containsAt(QStringLiteral("WARNING"), QStringLiteral("70-quillet-pro-usb-printers.rules")));
}

TEST_F(WrapperTest, ClaimAndReleaseDetachAndReattachTheKernelDriver) {
    auto& p = bus->add(FakeUsbBus::labelPrinter(1, 4));
    // Stands for a printer that a kernel driver already holds when the wrapper claims it.
    p.kernelDriverBound = true;
    ASSERT_EQ(wrapper().init(), 0);
    ASSERT_EQ(wrapper().openDevice(1, 4), 0);
    EXPECT_EQ(wrapper().claimInterface(0), 0);
    EXPECT_FALSE(bus->with([&] { return p.kernelDriverBound; }));
    EXPECT_EQ(wrapper().releaseInterface(0), 0);
    EXPECT_TRUE(bus->with([&] { return p.kernelDriverBound; }));
    // The first release gave the interface back, so a second one has nothing to release and
    // returns -5, with the reason logged.
    EXPECT_EQ(wrapper().releaseInterface(0), LIBUSB_ERROR_NOT_FOUND);
    EXPECT_TRUE(log.contains(QStringLiteral("释放接口失败: Entity not found")));
    // Claim errors are set per interface number, so this affects interface 1 only.
    p.claimErrors[1] = LIBUSB_ERROR_BUSY;
    EXPECT_EQ(wrapper().claimInterface(1), LIBUSB_ERROR_BUSY);
}

// In an endpoint address or a request type, bit 7 gives the direction: 0x81 and 0xC0 read from the
// device, 0x02 writes to it. Only reads may change the caller's buffer, and only as far as bytes
// arrived.
TEST_F(WrapperTest, InTransfersCopyOnlyWhatWasReceived) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    ASSERT_EQ(wrapper().init(), 0);
    ASSERT_EQ(wrapper().openDevice(1, 4), 0);

    // A bulk IN that times out after 10 of 64 bytes.
    bus->queueIn(1, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, LIBUSB_ERROR_TIMEOUT);
    // The filler 0xEE does not occur in the queued bytes, so a write past the tenth entry would
    // show. Entries 10 to 63 must keep it.
    std::vector<uint8_t> data(64, 0xEE);
    // Limits the check for missing [ERROR] lines below to this one transfer.
    log.clear();
    // A timeout does not discard partial data: the result carries both the 10 received bytes and
    // code -7, so a caller must look at the count even when the code is negative.
    EXPECT_EQ(wrapper().bulkTransfer(0x81, data, 50), (LibusbTransferResult{10, -7}));
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.begin() + 10),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(std::all_of(data.begin() + 10, data.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_TRUE(log.containsAt(QStringLiteral("DEBUG"), QStringLiteral("Bulk Transfer 超时")));
    // Timeouts are logged at debug level only and must not appear as errors.
    EXPECT_FALSE(log.contains(QStringLiteral("[ERROR]")));

    // A control IN returning 3 bytes into 8 entries.
    std::vector<uint8_t> control(8, 0xEE);
    EXPECT_EQ(wrapper().controlTransfer(0xC0, 1, 0, 0, control, 100), (LibusbTransferResult{3, 0}));
    EXPECT_EQ(control, (std::vector<uint8_t>{1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));

    // An OUT transfer leaves its data alone and reports the bytes moved.
    std::vector<uint8_t> out{9, 8, 7};
    EXPECT_EQ(wrapper().bulkTransfer(0x02, out, 100), (LibusbTransferResult{3, 0}));
    EXPECT_EQ(bus->find(1, 4)->outTransfers.back(), out);

    // An exception inside the binding becomes (0, −1).
    bus->throwing.insert("transfer");
    EXPECT_EQ(wrapper().bulkTransfer(0x02, out, 100), (LibusbTransferResult{0, -1}));
    EXPECT_TRUE(log.contains(QStringLiteral("Bulk Transfer 异常: transfer failed")));
}

TEST_F(WrapperTest, ErrorTexts) {
    // libusb numbers its errors from -1 to -12 and then jumps to -99. The last two rows, -13 in
    // that gap and a positive 5, check the fallback text that carries the number.
    const std::pair<int, const char*> table[] = {
        {0, "Success"},
        {-1, "Input/Output error"},
        {-2, "Invalid parameter"},
        {-3, "Access denied (insufficient permissions)"},
        {-4, "No such device (it may have been disconnected)"},
        {-5, "Entity not found"},
        {-6, "Resource busy"},
        {-7, "Timeout"},
        {-8, "Overflow"},
        {-9, "Pipe error"},
        {-10, "System call interrupted (perhaps due to signal)"},
        {-11, "Insufficient memory"},
        {-12, "Operation not supported or unimplemented on this platform"},
        {-99, "Other error"},
        {-13, "Unknown error code: -13"},
        {5, "Unknown error code: 5"},
    };
    for (const auto& [code, text] : table) {
        EXPECT_EQ(LibusbWrapper::errorToString(code), QString::fromUtf8(text)) << code;
    }
}

TEST_F(WrapperTest, HotplugRegistration) {
    ASSERT_EQ(wrapper().init(), 0);
    // Without hotplug support the call returns 0 but registers nothing. A caller who needs to know
    // must ask isHotplugRegistered, since the return code looks like success.
    bus->hotplugCapable = false;
    EXPECT_EQ(wrapper().registerHotplugCallback(), 0);
    EXPECT_EQ(bus->hotplugRegistrations, 0);
    EXPECT_FALSE(wrapper().isHotplugRegistered());

    bus->hotplugCapable = true;
    bus->hotplugRegisterError = LIBUSB_ERROR_NOT_SUPPORTED;
    EXPECT_EQ(wrapper().registerHotplugCallback(), LIBUSB_ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(wrapper().isHotplugRegistered());
    // The event poll must not be left running when the registration has failed.
    EXPECT_FALSE(wrapper().isEventLoopRunning());

    bus->hotplugRegisterError = 0;
    // Started before the registration, so the measured time covers the whole life of the poll and
    // the upper bound below holds.
    QElapsedTimer sincePollStart;
    sincePollStart.start();
    EXPECT_EQ(wrapper().registerHotplugCallback(), 0);
    EXPECT_EQ(bus->hotplugEvents, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT);  // device-left only
    EXPECT_EQ(bus->hotplugFlags, 0);                                  // existing devices not enumerated
    EXPECT_EQ(bus->hotplugVendor, LIBUSB_HOTPLUG_MATCH_ANY);
    EXPECT_TRUE(wrapper().isEventLoopRunning());
    EXPECT_EQ(wrapper().registerHotplugCallback(), 0);
    EXPECT_EQ(bus->hotplugRegistrations, 2);  // the −12 attempt and this one; the repeat registered nothing

    // The event poll runs every 100 ms (a coarse timer may fire up to 5 % early) and never waits: the
    // count only bounds it from above, since a busy machine may run it late.
    ASSERT_TRUE(spinUntil([&] { return bus->with([&] { return bus->eventPolls; }) >= 3; }));
    // The count is taken before the elapsed time is read. In the other order, a poll in between
    // could break the bound.
    const int polls = bus->with([&] { return bus->eventPolls; });
    // Dividing by 95 allows for the early firing, and the 1 adds slack for one more poll. After
    // 300 ms the limit is 1 + 300 / 95 = 4 polls.
    EXPECT_LE(polls, 1 + sincePollStart.elapsed() / 95);
    // A timeout of zero seconds and zero microseconds makes libusb handle pending events and
    // return at once, so the thread that polls is not blocked.
    EXPECT_EQ(bus->lastPollSeconds, 0);
    EXPECT_EQ(bus->lastPollMicros, 0);

    wrapper().unregisterHotplugCallback();
    EXPECT_FALSE(wrapper().isEventLoopRunning());
    EXPECT_FALSE(bus->hotplugRegistered);
}

// Two printers are attached but only the one at address 4 is opened, which separates "some device
// left" from "the open device left".
TEST_F(WrapperTest, UnpluggingTheOpenDeviceSendsOneDisconnectEvent) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    bus->add(FakeUsbBus::labelPrinter(1, 5));
    UsbReceivePort ui;
    std::vector<UsbMap> events;
    ui.listen([&](const UsbPortMessage& m) { events.push_back(m.map); });
    // Gives the wrapper the port for its events; they reach the listener above while the loop
    // spins.
    wrapper().setMainIsolateSendPort(ui.sendPort());
    ASSERT_EQ(wrapper().init(), 0);
    ASSERT_EQ(wrapper().registerHotplugCallback(), 0);
    ASSERT_EQ(wrapper().openDevice(1, 4), 0);

    bus->unplug(1, 5);  // not the open device: only the info line
    ASSERT_TRUE(spinUntil([&] { return log.contains(QStringLiteral("Hotplug: 检测到设备断开 - Bus 1, Address 5")); }));
    // The absence of an event cannot be waited for, so a fixed time has to pass before the list is
    // checked.
    spinFor(std::chrono::milliseconds(50));  // a short window for a wrong event to show
    EXPECT_TRUE(events.empty());

    bus->unplug(1, 4);
    ASSERT_TRUE(spinUntil([&] { return !events.empty(); }));
    // At one poll per 100 ms, this leaves room for about three more polls.
    spinFor(std::chrono::milliseconds(300));  // a window for a wrong second event to show
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (UsbMap{{"type", "deviceDisconnected"}, {"busNumber", 1}, {"deviceAddress", 4}}));
    EXPECT_TRUE(wrapper().currentDevice().has_value());  // the wrapper leaves closing to the UI side
}

TEST_F(WrapperTest, ExitReleasesEverything) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    ASSERT_EQ(wrapper().init(), 0);
    ASSERT_EQ(wrapper().registerHotplugCallback(), 0);
    ASSERT_EQ(wrapper().openDevice(1, 4), 0);
    // Neither closeDevice nor unregisterHotplugCallback was called before, so exit itself must
    // close the handle, drop the callback and stop the poll.
    wrapper().exit();
    EXPECT_EQ(bus->openHandles, 0);
    EXPECT_FALSE(bus->hotplugRegistered);
    EXPECT_FALSE(wrapper().isEventLoopRunning());
    EXPECT_EQ(bus->exits, 1);
    // After exit the wrapper is back in its state before init, and opening a device that is still
    // attached gives -4 again.
    EXPECT_EQ(wrapper().openDevice(1, 4), -4);
}

// ---- the scan ----

TEST_F(WrapperTest, ScanDescribesAPrinter) {
    // Bus 3 and address 7 differ from the values used elsewhere, so mixed-up or fixed numbers
    // would show.
    bus->add(FakeUsbBus::labelPrinter(3, 7));
    FakeUsbDevice mouse;
    mouse.bus = 3;
    mouse.address = 8;
    // One interface with one alternate setting of HID class and a single interrupt endpoint.
    // Without a printer-class interface the device must stay out of the list, which scanOne checks
    // by its count.
    mouse.interfaces = {FakeInterface{{FakeAltSetting{0, LIBUSB_CLASS_HID, {FakeEndpoint{0x81, 3, 8}}}}}};
    bus->add(mouse);
    ASSERT_EQ(wrapper().init(), 0);
    const LibusbDeviceInfo d = scanOne();
    EXPECT_EQ(d.busNumber, 3);
    EXPECT_EQ(d.deviceAddress, 7);
    EXPECT_EQ(d.vendorId, 0x1a86);
    EXPECT_EQ(d.manufacturer, QStringLiteral("ACME"));
    EXPECT_EQ(d.product, QStringLiteral("ACME LP1"));  // the IEEE 1284 name replaces the string
    EXPECT_EQ(d.serialNumber, QStringLiteral("SN0001"));
    EXPECT_EQ(d.ieee1284DeviceId, QStringLiteral("MFG:ACME;MDL:LP1;CMD:TSPL;"));
    EXPECT_EQ(d.accessState, UsbDeviceAccessState::accessible);
    ASSERT_EQ(d.endpoints.size(), 2u);
    EXPECT_EQ(d.endpoints[1].address, 0x81);
    EXPECT_EQ(d.endpoints[1].transferType, UsbTransferType::bulk);
    // The EP number is the low four bits of the address and bit 7 gives the direction, so 0x81 is
    // printed as "EP 01 IN" with the full address in brackets.
    EXPECT_EQ(d.endpointsInfo, QStringLiteral("配置 1 (打印机接口 0):\n"
                                              "  接口 0: 2 个端点\n"
                                              "    EP 02 OUT (0x2) - Bulk, Max: 64 bytes\n"
                                              "    EP 01 IN (0x81) - Bulk, Max: 64 bytes\n"));
    // GET_DEVICE_ID as specified: class request to the interface, 256 bytes.
    auto printer = bus->find(3, 7);
    // 0xA1 is 0x80 (device to host) plus 0x20 (class) plus 0x01 (interface).
    EXPECT_EQ(printer->lastControlRequestType, 0xA1);
    EXPECT_EQ(printer->lastControlIndex, 0);
    EXPECT_EQ(printer->lastControlLength, 256);
    EXPECT_TRUE(printer->claimed.empty());  // released again
    // Every temporary handle, list and descriptor is released.
    EXPECT_EQ(bus->openHandles, 0);
    EXPECT_EQ(bus->openLists, 0);
    EXPECT_EQ(bus->openConfigs, 0);
}

// The search covers the first five interfaces, three alternate settings of each and five endpoints
// of the setting it finds. The devices below sit just inside or just outside these limits.
TEST_F(WrapperTest, ScanLimitsOfThePrinterInterfaceSearch) {
    // Builds bulk endpoints with addresses 1 to count, so an address also tells the position in
    // the list.
    auto endpoints = [](int count) {
        std::vector<FakeEndpoint> list;
        for (int i = 0; i < count; ++i) {
            list.push_back(FakeEndpoint{static_cast<uint8_t>(i + 1), LIBUSB_TRANSFER_TYPE_BULK, 64});
        }
        return list;
    };
    auto hid = [](uint8_t n) { return FakeAltSetting{n, LIBUSB_CLASS_HID, {}}; };
    // Printer class on the sixth interface: not seen.
    FakeUsbDevice sixth = FakeUsbBus::labelPrinter(1, 1);
    // labelPrinter brings a printer interface of its own, which would be found first and hide the
    // case.
    sixth.interfaces.clear();
    for (uint8_t n = 0; n < 5; ++n) {
        sixth.interfaces.push_back(FakeInterface{{hid(n)}});
    }
    sixth.interfaces.push_back(FakeInterface{{FakeAltSetting{5, LIBUSB_CLASS_PRINTER, endpoints(2)}}});
    // Printer class only in the fourth alternate setting: not seen.
    FakeUsbDevice fourthAlt = FakeUsbBus::labelPrinter(1, 2);
    fourthAlt.interfaces = {
        FakeInterface{{hid(0), hid(0), hid(0), FakeAltSetting{0, LIBUSB_CLASS_PRINTER, endpoints(2)}}}};
    // Printer class on the fifth interface, third alternate setting, seven endpoints: five listed.
    FakeUsbDevice seven = FakeUsbBus::labelPrinter(1, 3);
    seven.interfaces.clear();
    for (uint8_t n = 0; n < 4; ++n) {
        seven.interfaces.push_back(FakeInterface{{hid(n)}});
    }
    // Index 4 of the interfaces and index 2 of the settings are the last places the search
    // reaches.
    seven.interfaces.push_back(FakeInterface{{hid(4), hid(4), FakeAltSetting{4, LIBUSB_CLASS_PRINTER, endpoints(7)}}});
    // The first printer setting has no endpoints: header alone, still reported.
    FakeUsbDevice empty = FakeUsbBus::labelPrinter(1, 4);
    // The second setting has endpoints, but the search stops at the first one of printer class, so
    // they are not reported.
    empty.interfaces = {FakeInterface{
        {FakeAltSetting{0, LIBUSB_CLASS_PRINTER, {}}, FakeAltSetting{0, LIBUSB_CLASS_PRINTER, endpoints(2)}}}};
    for (auto* d : {&sixth, &fourthAlt, &seven, &empty}) {
        bus->add(*d);
    }
    ASSERT_EQ(wrapper().init(), 0);
    const auto list = wrapper().getDeviceListInfo();
    // Only the devices at addresses 3 and 4 remain, in the order they were added.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].deviceAddress, 3);
    ASSERT_EQ(list[0].endpoints.size(), 5u);
    EXPECT_EQ(list[0].endpoints[4].address, 5);
    EXPECT_EQ(list[0].endpoints[0].interfaceNumber, 4);
    // The header gives the endpoint count of the descriptor, 7, although only five are listed.
    EXPECT_TRUE(list[0].endpointsInfo->startsWith(QStringLiteral("配置 1 (打印机接口 4):\n  接口 4: 7 个端点\n")));
    EXPECT_EQ(list[1].deviceAddress, 4);
    EXPECT_TRUE(list[1].endpoints.empty());
    EXPECT_EQ(list[1].endpointsInfo, QStringLiteral("配置 1 (打印机接口 0):\n"));
    EXPECT_EQ(bus->openHandles, 0);
}

// The reply starts with a two-byte length, high byte first, followed by the text. The cases let
// the declared length and the bytes actually returned disagree.
TEST_F(WrapperTest, ScanDeviceIdLengthCases) {
    struct Case {
        std::vector<uint8_t> reply;
        std::optional<int> result;
        std::optional<QString> id;
    };
    // Writes the declared length without regard to the text's real size: 100 becomes 0x00 0x64 in
    // front of whatever text is given.
    auto withLength = [](int declared, const std::string& text) {
        std::vector<uint8_t> b{static_cast<uint8_t>(declared >> 8), static_cast<uint8_t>(declared & 0xFF)};
        b.insert(b.end(), text.begin(), text.end());
        return b;
    };
    const std::string id38(38, 'A');
    // Six characters and 32 of "B" make 38. A declared length of 20 keeps the first six and 14 of
    // the "B"s.
    const std::string id38mixed = "MFG:X;" + std::string(32, 'B');
    const Case cases[] = {
        {{0x00}, std::nullopt, std::nullopt},                                 // one byte
        {withLength(0, "MFG:X;"), std::nullopt, std::nullopt},                // declared length 0
        {withLength(100, id38), std::nullopt, QString::fromStdString(id38)},  // 40 returned, 100 declared: 38
        {withLength(20, id38mixed), std::nullopt, QStringLiteral("MFG:X;BBBBBBBBBBBBBB")},  // 20 declared: 20
        {withLength(12, "\tMFG:\x01X;\x7f "), std::nullopt, QStringLiteral("MFG:X;")},      // controls dropped
        {withLength(10, "MFG:X;"), -9, std::nullopt},                                       // request failed
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Addresses follow the row order, so list[i] belongs to cases[i] in the checks below.
        auto d = FakeUsbBus::labelPrinter(1, static_cast<uint8_t>(i + 1));
        d.deviceIdReply = cases[i].reply;
        d.deviceIdResult = cases[i].result;
        bus->add(d);
    }
    ASSERT_EQ(wrapper().init(), 0);
    const auto list = wrapper().getDeviceListInfo();
    // A missing or failed device id must not drop the printer; only its id field stays empty.
    ASSERT_EQ(list.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(list[i].ieee1284DeviceId, cases[i].id) << i;
    }
}

TEST_F(WrapperTest, ScanNamesFromTheDeviceId) {
    // The name is built from the manufacturer and model fields, and each may be missing. A command
    // field such as CMD adds nothing to it. Where no name results, the product string "Label
    // Printer" remains.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"MFG:ACME;MDL:X1;", QStringLiteral("ACME X1")},
        {"MFG:ACME;CMD:XL;", QStringLiteral("ACME")},
        {"MODEL:X2;", QStringLiteral("X2")},
        {"MFG:ACME", QStringLiteral("Label Printer")},         // no closing ";": the string descriptor stays
        {"mfg:acme;mdl:x;", QStringLiteral("Label Printer")},  // keys are case-sensitive
        {"MFG: ;MDL: ;", QStringLiteral("Label Printer")},     // an empty name changes nothing
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        bus->add(FakeUsbBus::labelPrinter(1, static_cast<uint8_t>(i + 1), 0x1a86, 0x7584, cases[i].first));
    }
    ASSERT_EQ(wrapper().init(), 0);
    const auto list = wrapper().getDeviceListInfo();
    ASSERT_EQ(list.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(list[i].product, cases[i].second) << cases[i].first;
    }
}

TEST_F(WrapperTest, ScanStringsAreCleanedAndFailuresLeaveThemAbsent) {
    auto d = FakeUsbBus::labelPrinter(1, 1);
    // Indexes 1, 2 and 3 hold the manufacturer, product and serial number. Here the control
    // character inside and the spaces at both ends must go.
    d.strings[1] = "  Label\x01Maker  ";
    d.stringErrors[2] = LIBUSB_ERROR_PIPE;
    d.strings.erase(3);  // a read of 0 bytes
    // With a device id present its name would fill the product field and hide the failed string
    // read, so the id is emptied too.
    d.deviceIdReply.clear();
    d.deviceIdResult = 0;
    bus->add(d);
    ASSERT_EQ(wrapper().init(), 0);
    const auto info = scanOne();
    EXPECT_EQ(info.manufacturer, QStringLiteral("LabelMaker"));
    EXPECT_FALSE(info.product.has_value());
    EXPECT_FALSE(info.serialNumber.has_value());
    EXPECT_FALSE(info.ieee1284DeviceId.has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("  获取产品名称失败: Pipe error")));

    // Only ASCII is kept. The emoji takes two UTF-16 units in a QString, and both have to be
    // removed.
    EXPECT_EQ(LibusbWrapper::cleanString(QStringLiteral("  a\u00e9b\U0001F600c  ")), QStringLiteral("abc"));
    EXPECT_EQ(LibusbWrapper::cleanString(QString()), QString());
    EXPECT_EQ(LibusbWrapper::extractDeviceIdFieldForTest(QStringLiteral("XMFG:A;MFG:B;"), QStringLiteral("MFG")),
              QStringLiteral("A"));  // first occurrence, anywhere in the text
}

// Failures to read the device descriptor, open the device or read its configuration drop the
// device. A failed claim costs only the device id. The healthy printer at address 5 comes last to
// show that the scan reaches it.
TEST_F(WrapperTest, ScanSkipsBrokenDevicesAndGoesOn) {
    auto noDescriptor = FakeUsbBus::labelPrinter(1, 1);
    noDescriptor.descriptorError = LIBUSB_ERROR_IO;
    auto busy = FakeUsbBus::labelPrinter(1, 2);
    busy.openError = LIBUSB_ERROR_BUSY;
    auto noConfig = FakeUsbBus::labelPrinter(1, 3);
    noConfig.configError = LIBUSB_ERROR_IO;
    auto claimFails = FakeUsbBus::labelPrinter(1, 4);
    claimFails.claimErrors[0] = LIBUSB_ERROR_BUSY;
    for (auto* d : {&noDescriptor, &busy, &noConfig, &claimFails}) {
        bus->add(*d);
    }
    bus->add(FakeUsbBus::labelPrinter(1, 5));
    ASSERT_EQ(wrapper().init(), 0);
    const auto list = wrapper().getDeviceListInfo();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].deviceAddress, 4);
    EXPECT_FALSE(list[0].ieee1284DeviceId.has_value());  // the claim failed; the device is still reported
    EXPECT_EQ(list[1].deviceAddress, 5);
    EXPECT_TRUE(log.contains(QStringLiteral("设备 0: 无法获取描述符")));
    EXPECT_TRUE(log.contains(QStringLiteral("  无法获取配置描述符: Input/Output error")));
    EXPECT_EQ(bus->openHandles, 0);

    // The fake throws for this call on whichever device is asked, so no printer is left in the
    // list.
    bus->throwing.insert("getConfigDescriptor");  // an exception skips that device only
    EXPECT_TRUE(wrapper().getDeviceListInfo().empty());
    EXPECT_TRUE(log.contains(QStringLiteral(": 处理时发生错误: getConfigDescriptor failed")));
    EXPECT_EQ(bus->openHandles, 0);
    // Removes the exception so that the next scan fails through the list error alone.
    bus->throwing.clear();
    bus->deviceListError = LIBUSB_ERROR_NO_MEM;
    EXPECT_TRUE(wrapper().getDeviceListInfo().empty());
    EXPECT_TRUE(log.contains(QStringLiteral("获取设备列表失败: Insufficient memory")));
}

TEST_F(WrapperTest, ScanReadsTheDeviceIdFromSysfsWhileUsblpHoldsThePrinter) {
    QTemporaryDir sysfs;
    ASSERT_TRUE(sysfs.isValid());
    // Points the lookup at a temporary folder instead of the machine's /sys; the fixture's
    // TearDown sets the usual path again.
    LibusbWrapper::setSysfsRoot(sysfs.path());
    // Linux names a USB interface bus-port.port:configuration.interface. So "2-1.3:1.0" is bus 2,
    // port 1, then port 3, configuration 1, interface 0, matching the ports given to the fake
    // printer below.
    ASSERT_TRUE(QDir(sysfs.path()).mkpath(QStringLiteral("2-1.3:1.0")));
    QFile file(sysfs.path() + QStringLiteral("/2-1.3:1.0/ieee1284_id"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The line break at the end must not show up in the id that the scan reports.
    file.write("MFG:ACME;MDL:LP9;\n");
    file.close();

    auto held = FakeUsbBus::labelPrinter(2, 6);
    held.ports = {1, 3};
    held.kernelDriverBound = true;
    // A different id on the device itself reveals whether the scan asked the device instead of
    // reading the file.
    held.setDeviceId("MFG:WRONG;");
    bus->add(held);
    ASSERT_EQ(wrapper().init(), 0);
    // The second round shows that the first scan left the printer and its driver as they were, so
    // the file is used again.
    for (int round = 0; round < 2; ++round) {
        const auto info = scanOne();
        EXPECT_EQ(info.ieee1284DeviceId, QStringLiteral("MFG:ACME;MDL:LP9;"));
        EXPECT_EQ(info.product, QStringLiteral("ACME LP9"));
    }
    auto device = bus->find(2, 6);
    EXPECT_EQ(device->controlRequests, 0);  // never claimed from under the kernel driver
    EXPECT_TRUE(device->kernelDriverBound);
}

// The real libusb of this machine: init, list, exit.
TEST(LibusbSmokeTest, RealLibraryInitListExit) {
    // Without the fixture, an instance from an earlier test could still be around, so it is
    // dropped before the real library paths are set.
    LibusbWrapper::resetInstance();
    LibusbWrapper::setLibraryCandidates(LibusbWrapper::defaultLibraryCandidates());
    auto& wrapper = LibusbWrapper::instance();
    const int code = wrapper.init();
    // A machine without a usable libusb skips the test instead of failing it. GTEST_SKIP returns
    // from the test, so the reset has to come first.
    if (code != 0) {
        LibusbWrapper::resetInstance();
        GTEST_SKIP() << "libusb_init failed here: " << LibusbWrapper::errorToString(code).toStdString();
    }
    const auto printers = wrapper.getDeviceListInfo();
    // The list depends on the machine and may be empty. Printers that cannot be opened are left
    // out, so those listed must be accessible.
    for (const auto& p : printers) {
        EXPECT_EQ(p.accessState, UsbDeviceAccessState::accessible);
    }
    // Expects 0 whether or not this machine's libusb supports hotplug, since missing support also
    // counts as success.
    EXPECT_EQ(wrapper.registerHotplugCallback(), 0);
    wrapper.exit();
    EXPECT_FALSE(wrapper.isInitialised());
    LibusbWrapper::resetInstance();
}
