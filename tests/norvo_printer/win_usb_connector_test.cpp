// The Windows USB connector on a scripted Windows machine and a manual clock: the 2 s scan loop and
// its stop, template matching, connect, 64-byte packs with percentages, the 100 ms read poll and its
// errors, the 2 s presence check, and what the connector does in this build (nothing).
#include "norvo_printer/connector/win_usb_connector.h"

#include "bluetooth_fixture.h"
#include "norvo_printer/connector/bluetooth_connectors.h"
#include "norvo_printer/connector/dormant_connectors.h"
#include "norvo_printer/connector/np_connectors.h"
#include "norvo_printer/connector/win_ble_connector.h"
#include "support/fake_windows_machine.h"
#include "support/scoped_subscription.h"
#include "system_printer_win/win_usb_printer.h"

using namespace qp;
using namespace qp::test;

namespace {

const QString kLm02HardwareId = QStringLiteral("USBPRINT\\Hubra_LM02D9E7");

// Everything a printer stream delivered.
struct FoundRecord {
    // Filled by the callbacks below, which hold the address of this record. It must therefore stay
    // where it was built and not be copied or moved while subscribed.
    std::vector<PrinterDeviceModelPtr> printers;
    std::vector<std::string> errors;
    bool done = false;
    // Declared last and so destroyed first, before the lists its callbacks write to.
    qp::test::ScopedSubscription sub;
    explicit FoundRecord(Stream<PrinterDeviceModelPtr> stream) {
        sub = stream.listen([this](const PrinterDeviceModelPtr& p) { printers.push_back(p); },
                            [this](std::exception_ptr e) { errors.push_back(exceptionText(e).toStdString()); },
                            [this] { done = true; });
    }
};

class WinUsbConnectorTest : public BluetoothTest {
  protected:
    void SetUp() override {
        BluetoothTest::SetUp();
        // Every test starts with this one matching printer attached; tests that need others add
        // them.
        printer = machine.addUsbPrinter("5958", "0318", "5&2c8a1b0&0&3", "c0ffee01", kLm02HardwareId, "LM02 Desk");
    }
    // Runs one pass of the scan loop and lets the loop end. The first pass needs no clock, but a
    // stop does not cut the wait after it short, so the full interval has to go by before the loop
    // is over. Expects exactly one match, so a test that adds a second matching printer cannot use
    // it.
    PrinterDeviceModelPtr scanOnce() {
        FoundRecord found(connector.startScan());
        flushEvents();
        await(connector.stopScan());
        advance(WinUSBConnector::kScanIntervalMs);
        EXPECT_EQ(found.printers.size(), 1u);
        return found.printers.empty() ? nullptr : found.printers.front();
    }
    // Goes through a scan because connect needs the USB record that the scan puts into the model;
    // a model built by hand for Bluetooth is refused.
    bool connectPrinter() {
        const PrinterDeviceModelPtr model = scanOnce();
        return model && await(connector.connect(model));
    }

    FakeWindowsMachine machine;
    FakeUsbPrinter printer;
    WinUSBConnector connector;
};

TEST_F(WinUsbConnectorTest, EveryPassDeliversTheMatchingPrintersAgainUntilTheStopEndsTheWait) {
    // The first two arguments equal those of the fixture's printer, so they cannot be what tells
    // the two apart: this one is still skipped for want of a template.
    machine.addUsbPrinter("5958", "0318", "6&1", "c0ffee02", "USBPRINT\\Someone_Else", "Foreign");
    Collected<bool> scanning(connector.isScanning());
    LogCapture log;
    FoundRecord found(connector.startScan());
    flushEvents();
    ASSERT_EQ(found.printers.size(), 1u);
    const PrinterDeviceModel& p = *found.printers[0];
    EXPECT_EQ(p.printerInfoTemplate->customerName, QStringLiteral("LM02"));
    EXPECT_EQ(p.availableConnectTypes, std::vector<ConnectType>{ConnectType::winUsb});
    ASSERT_TRUE(p.winUsbDeviceModel);
    EXPECT_EQ(p.winUsbDeviceModel->deviceName, QStringLiteral("LM02 Desk"));
    EXPECT_EQ(p.winUsbDeviceModel->usbSymbolicName, printer.path);
    EXPECT_EQ(p.winUsbDeviceModel->usbAddressNumber, QStringLiteral("5&2c8a1b0&0&3"));
    EXPECT_EQ(p.deviceAddress(), QStringLiteral("c0ffee01"));
    EXPECT_TRUE(log.contains(QStringLiteral("模板匹配失败，跳过: Foreign")));
    // The count is taken before templates are matched, so it includes the foreign printer that is
    // never delivered.
    EXPECT_TRUE(log.contains(QStringLiteral("WinUSB 循环扫描，原始设备数量: 2")));
    EXPECT_TRUE(log.contains(QStringLiteral("Emit[0] name=LM02 Desk addr=c0ffee01 id=c0ffee01")));

    // The waits are measured from pass to pass: 1999 ms brings nothing, the next millisecond the
    // second pass, and a further 2 s the third. The same printer comes each time, as this scan
    // does not filter repeats the way the BLE one does.
    advance(1999);
    EXPECT_EQ(found.printers.size(), 1u);
    advance(1);
    advance(WinUSBConnector::kScanIntervalMs);
    EXPECT_EQ(found.printers.size(), 3u);

    // A stop during the wait ends the loop when the wait is over.
    await(connector.stopScan());
    // The third pass was at 4000 ms, so its wait runs to 6000. The stop takes effect only there,
    // and the stream ends without another pass.
    advance(1999);
    EXPECT_FALSE(found.done);
    advance(1);
    EXPECT_TRUE(found.done);
    advance(10 * WinUSBConnector::kScanIntervalMs);
    EXPECT_EQ(found.printers.size(), 3u);
    EXPECT_EQ(scanning.values, (std::vector<bool>{true, false}));
}

TEST_F(WinUsbConnectorTest, AStopFollowedByAStartBeforeTheWaitEndsTheEarlierLoop) {
    FoundRecord first(connector.startScan());
    flushEvents();
    advance(500);
    await(connector.stopScan());
    // The new scan starts at 500 ms while the first loop is still waiting until 2000.
    FoundRecord second(connector.startScan());
    flushEvents();
    // At 2000 ms the first loop has to find that it was stopped, although a scan is running again.
    // If it looked only at whether any scan is on, both loops would go on side by side.
    advance(1500);  // the first loop's wait ends
    EXPECT_TRUE(first.done);
    EXPECT_EQ(first.printers.size(), 1u);
    // 500 + 2000 = 2500 ms: the second loop keeps its own rhythm and makes its second pass.
    advance(500);  // the second loop's first wait ends
    EXPECT_FALSE(second.done);
    EXPECT_EQ(second.printers.size(), 2u);
    await(connector.stopScan());
    advance(WinUSBConnector::kScanIntervalMs);
    EXPECT_TRUE(second.done);
}

TEST_F(WinUsbConnectorTest, AnEnumerationErrorGoesToTheStreamAndScanningGoesOn) {
    machine.registryThrows = true;
    FoundRecord found(connector.startScan());
    flushEvents();
    // The error is delivered without ending the stream. The loop keeps its usual interval, and the
    // next pass delivers the printer once the registry answers again.
    EXPECT_EQ(found.errors, std::vector<std::string>{"registry unavailable"});
    machine.registryThrows = false;
    advance(WinUSBConnector::kScanIntervalMs);
    EXPECT_EQ(found.printers.size(), 1u);
    await(connector.stopScan());
    advance(WinUSBConnector::kScanIntervalMs);
    EXPECT_TRUE(found.done);
}

TEST_F(WinUsbConnectorTest, ConnectWriteReadAndDisconnect) {
    Collected<ConnectionState> states(connector.connectionStateStream());
    Collected<QByteArray> received(connector.readFromDeviceStream());
    ASSERT_TRUE(connectPrinter());
    flushEvents();
    // Only the change is delivered: this stream does not start with the present state.
    EXPECT_EQ(states.values, std::vector<ConnectionState>{ConnectionState::connected});
    EXPECT_EQ(await(connector.connectionStateNow()), ConnectionState::connected);

    {
        // 130 bytes make packs of 64, 64 and 2, with a percentage after each: 64 / 130 = 49.23,
        // 128 / 130 = 98.46, then 100.
        ProgressRecord progress(connector.writeToDevice(QByteArray(130, 'p')));
        flushEvents();
        ASSERT_EQ(progress.values.size(), 3u);
        EXPECT_NEAR(progress.values[0], 49.2307, 1e-3);
        EXPECT_NEAR(progress.values[1], 98.4615, 1e-3);
        EXPECT_DOUBLE_EQ(progress.values[2], 100.0);
        EXPECT_TRUE(progress.done);
    }
    {
        ProgressRecord progress(connector.writeToDevice("SIZE 40 mm"));
        flushEvents();
        // Ten bytes fit into one pack and bring no percentage at all. The end of the stream, not a
        // value of 100, is the sign that a write is complete.
        EXPECT_TRUE(progress.values.empty());
        EXPECT_TRUE(progress.done);
        EXPECT_TRUE(progress.errors.empty());
    }
    std::vector<int> packs;
    for (const QByteArray& pack : machine.link(printer.path).packsWritten)
        packs.push_back(static_cast<int>(pack.size()));
    EXPECT_EQ(packs, (std::vector<int>{64, 64, 2, 10}));

    // A finished read is picked up at the next poll, at most 100 ms later.
    machine.deliverRead(printer.path, FakeReadOutcome::data("OK"));
    advance(WinUSBConnector::kReadPollMs);
    EXPECT_EQ(received.values, std::vector<QByteArray>{"OK"});
    // A read that completes with no bytes is dropped, so listeners never receive an empty array
    // from it.
    machine.deliverRead(printer.path, FakeReadOutcome::data({}));
    advance(WinUSBConnector::kReadPollMs);
    EXPECT_EQ(received.values.size(), 1u);

    // A pack that times out comes as the error of the write.
    machine.link(printer.path).packs = {{FakePack::noCompletion}};
    {
        ProgressRecord progress(connector.writeToDevice("x"));
        flushEvents();
        EXPECT_EQ(progress.errorText(), "WinUsbPrinterException(WriteFile, code=258, msg=Operation timed out)");
        // Here an error does not end the stream, unlike on the BLE connector. Code that waits for
        // the end alone would wait for ever.
        EXPECT_FALSE(progress.done);
    }

    await(connector.disconnect());
    flushEvents();
    EXPECT_EQ(states.values, (std::vector<ConnectionState>{ConnectionState::connected, ConnectionState::disconnected}));
    // Disconnect closes every handle, even after the pack that never completed.
    EXPECT_EQ(machine.openHandles(), 0);
    EXPECT_EQ(await(connector.connectionStateNow()), ConnectionState::disconnected);
    ProgressRecord notConnected(connector.writeToDevice("x"));
    flushEvents();
    EXPECT_EQ(notConnected.errorText(), "Printer is not connected");
    EXPECT_FALSE(notConnected.done);
}

TEST_F(WinUsbConnectorTest, ConnectAnswersFalseWithoutARecordOrWhenThePipesDoNotOpen) {
    Collected<ConnectionState> states(connector.connectionStateStream());
    EXPECT_FALSE(await(connector.connect(btDevice("AA:01", "LM02-1"))));
    const PrinterDeviceModelPtr model = scanOnce();
    ASSERT_TRUE(model);
    // The device is found but its write pipe does not open. What was opened up to then must be
    // closed again, and no state is published, as the connection never came about.
    machine.link(printer.path).writePipeOpens = false;
    EXPECT_FALSE(await(connector.connect(model)));
    flushEvents();
    EXPECT_TRUE(states.values.empty());
    EXPECT_EQ(machine.openHandles(), 0);
}

TEST_F(WinUsbConnectorTest, ReadErrorsAreHandledByTheirCode) {
    Collected<ConnectionState> states(connector.connectionStateStream());
    Collected<QByteArray> received(connector.readFromDeviceStream());
    ASSERT_TRUE(connectPrinter());
    FakeWinLink& link = machine.link(printer.path);
    LogCapture log;

    // Another error: a warning, and polling goes on (the link stops reading).
    machine.deliverRead(printer.path, FakeReadOutcome::failed(31));
    // The delivered failure is only noticed when the poll looks at the read, so each step moves
    // the clock by one poll.
    advance(WinUSBConnector::kReadPollMs);
    EXPECT_TRUE(log.contains(QStringLiteral("win usb 读取数据警告: WinUsbPrinterException(ReadFile, code=31")));
    // 258: polling goes on.
    ASSERT_TRUE(await(connector.connect(scanOnce())));
    machine.deliverRead(printer.path, FakeReadOutcome::failed(258));
    advance(WinUSBConnector::kReadPollMs);
    EXPECT_TRUE(log.contains(QStringLiteral("win usb 读取超时，继续轮询")));
    // 995 raised by a read that cannot be queued: the read loop stops.
    ASSERT_TRUE(await(connector.connect(scanOnce())));
    link.reads = {FakeReadOutcome::refused(995)};
    machine.deliverRead(printer.path, FakeReadOutcome::data({}));  // the next read is refused
    advance(WinUSBConnector::kReadPollMs);
    EXPECT_TRUE(log.contains(QStringLiteral("win usb 读取操作被取消: WinUsbPrinterException(ReadFile, code=995")));
    // The count is taken after the refusal and compared ten polls later: an equal number shows
    // that the loop has ended rather than gone quiet.
    const int reads = link.readFileCalls;
    advance(10 * WinUSBConnector::kReadPollMs);
    EXPECT_EQ(link.readFileCalls, reads);
    flushEvents();
    // None of the three codes so far counts as a lost printer. The zero also covers the repeated
    // connects, each made over a link that was still open, which publish no disconnected state.
    EXPECT_EQ(std::count(states.values.begin(), states.values.end(), ConnectionState::disconnected), 0);

    // 5: the connector disconnects at once.
    ASSERT_TRUE(await(connector.connect(scanOnce())));
    machine.deliverRead(printer.path, FakeReadOutcome::failed(5));
    advance(WinUSBConnector::kReadPollMs);
    flushEvents();
    EXPECT_TRUE(log.contains(QStringLiteral("win usb 读取失败，断开连接: WinUsbPrinterException(ReadFile, code=5")));
    EXPECT_EQ(states.values.back(), ConnectionState::disconnected);
    EXPECT_EQ(machine.openHandles(), 0);
    // In all these steps no failed or empty read turned up as received data.
    EXPECT_TRUE(received.values.empty());
}

TEST_F(WinUsbConnectorTest, UnpluggingReportsDisconnectedOnceAndReadingStops) {
    // Two ways to notice the loss: a read that fails at once, or only the presence check when the
    // read hangs. Both must lead to the same single report.
    for (bool readFails : {true, false}) {
        SCOPED_TRACE(readFails ? "the pending read fails" : "the pending read hangs");
        FakeWindowsMachine machineOfCase;
        const auto p = machineOfCase.addUsbPrinter("5958", "0318", "7&1", "c7", kLm02HardwareId, "LM02");
        WinUSBConnector usb;
        Collected<ConnectionState> states(usb.connectionStateStream());
        FoundRecord found(usb.startScan());
        flushEvents();
        await(usb.stopScan());
        advance(WinUSBConnector::kScanIntervalMs);
        // The fixture's machine also holds a matching printer, so exactly one result shows that
        // the scan sees just the machine of this case.
        ASSERT_EQ(found.printers.size(), 1u);
        ASSERT_TRUE(await(usb.connect(found.printers[0])));
        // Puts the unplugging in the middle of a check interval; the full interval that follows is
        // then sure to contain a check.
        advance(500);
        machineOfCase.unplug(p.usbId, readFails);
        advance(WinUSBConnector::kStateCheckMs);
        flushEvents();
        EXPECT_EQ(states.values,
                  (std::vector<ConnectionState>{ConnectionState::connected, ConnectionState::disconnected}));
        // Both counts are taken after the loss and must not move over the next five check
        // intervals: neither the read poll nor the presence check may go on for a printer that is
        // gone.
        const int reads = machineOfCase.link(p.path).readFileCalls;
        const int checks = machineOfCase.link(p.path).presenceChecks;
        advance(5 * WinUSBConnector::kStateCheckMs);
        flushEvents();
        EXPECT_EQ(states.values.size(), 2u);
        EXPECT_EQ(machineOfCase.link(p.path).readFileCalls, reads);
        EXPECT_EQ(machineOfCase.link(p.path).presenceChecks, checks);
        // The hanging read must have been ended as well, not merely left behind.
        EXPECT_EQ(machineOfCase.pendingIo(), 0);
        await(usb.disconnect());
    }
}

TEST(WinTransportsInThisBuild, NothingListsScansOrFindsThem) {
    EXPECT_TRUE(WinUSBPrinter::getPrinterList().empty());
    WinUSBConnector& usb = WinUSBConnector::instance();
    Collected<bool> scanning(usb.isScanning());
    auto& registry = NpConnectors::instance();
    // The registry is shared by the whole process, so it is emptied before the test and again at
    // the end to leave nothing for later tests.
    registry.reset();
    installBluetoothConnectors();
    installDormantConnectors(nullptr);
    for (BaseConnector* c : registry.allAvailableConnectors()) {
        EXPECT_NE(c, &usb);
        EXPECT_NE(c, static_cast<BaseConnector*>(&WinBleConnector::instance()));
        EXPECT_NE(c->connectorType(), ConnectType::winUsb);
    }
    // Allowing BLE in the registry does not bring in the Windows connector either.
    registry.bleSupported = true;
    for (BaseConnector* c : registry.allAvailableConnectors())
        EXPECT_NE(c, static_cast<BaseConnector*>(&WinBleConnector::instance()));
    flushEvents();
    EXPECT_TRUE(scanning.values.empty());
    EXPECT_FALSE(usb.scanning());
    registry.reset();
}

}  // namespace
