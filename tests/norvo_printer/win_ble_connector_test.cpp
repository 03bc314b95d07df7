// The Windows BLE connector on the scripted peripherals behind a scripted Windows central and a
// manual clock: one report per device and scan, characteristic matching without regard to case and
// dashes, the history drain, chunks sized by the granted MTU, failures and disconnect, the adapter
// state, and the unsupported central of this build.
#include "norvo_printer/connector/win_ble_connector.h"

#include "bluetooth_fixture.h"
#include "norvo_printer/models/printer_disconnect_exception.h"
#include "support/scoped_subscription.h"
#include "support/scripted_dormant_bluetooth.h"

using namespace qp;
using namespace qp::test;

namespace {

const QString kId = QStringLiteral("aa:bb:cc:00:00:01");
// Scans report a device only when its name matches a printer template: names starting with LM02
// pass here, while one such as Headphones is passed over.
const QString kWinBleName = QStringLiteral("LM02-0001");

// Time moves only when a test calls advance, so a connect or a write that waits is launched first
// and then carried on by moving the clock. A test that awaited such a call directly would never
// see it answer.
class WinBleConnectorTest : public BluetoothTest {
  protected:
    // Registers the peripheral and returns it by reference, so a test can change its MTU, its
    // replies or its failures before connecting, or while the link is up.
    ScriptedBlePeripheral& printer(bool writeWithResponse = false) {
        auto& p = central.ble.addPeripheral(kId, kWinBleName);
        givePrinterGatt(p, writeWithResponse);
        return p;
    }
    // Connects, moving the clock in 100 ms steps; `doneAtMs` gets the time of the answer.
    bool connectPrinter(const PrinterDeviceModelPtr& device = btDevice(kId, kWinBleName),
                        std::int64_t* doneAtMs = nullptr) {
        const std::int64_t start = clock.now();
        auto result = launch(connector.connect(device));
        flushEvents();
        // At most 40 steps of 100 ms, that is 4 s of manual time. A connect that never answers
        // then fails the check below instead of hanging the test run.
        for (int i = 0; i < 40 && !result->done; ++i) advance(100);
        EXPECT_TRUE(result->done);
        EXPECT_FALSE(result->error) << result->errorText();
        // The time is known only to the 100 ms step: a wait of 500 ms shows up as exactly 500, one
        // of 450 ms would show up as 500 too.
        if (doneAtMs) *doneAtMs = clock.now() - start;
        // A connect that ended in an error holds no value and counts as false here, after the
        // check above has already failed.
        return result->value.value_or(false);
    }
    // Writes and moves the clock until the progress stream has ended.
    std::unique_ptr<ProgressRecord> write(const QByteArray& bytes) {
        auto progress = std::make_unique<ProgressRecord>(connector.writeToDevice(bytes));
        // At most 50 steps of 10 ms. The record is returned even if the stream is still open, so
        // callers check `done` themselves.
        for (int i = 0; i < 50 && !progress->done; ++i) advance(10);
        return progress;
    }

    // The connector receives the central in its constructor, so the central is declared first:
    // members are built in order of declaration and destroyed in reverse.
    ScriptedWinBleCentral central;
    WinBleConnector connector{central};
};

TEST_F(WinBleConnectorTest, EachDeviceIsReportedOncePerScanAndAgainInTheNext) {
    await(connector.init());
    // Collected from before the first start, so the check at the end sees every change over both
    // scans. The stream does not begin with the present state: the first value is the true of the
    // first scan.
    Collected<bool> scanning(connector.isScanning());
    std::vector<PrinterDeviceModelPtr> found;
    test::ScopedSubscription sub =
        connector.startScan().listen([&](const PrinterDeviceModelPtr& p) { found.push_back(p); });
    flushEvents();
    ASSERT_TRUE(central.scanning);
    central.ble.addPeripheral("aa:01", "LM02-A");
    central.advertise("aa:01", 20);
    central.ble.addPeripheral("AA:01", "LM02-A");  // the same identifier in other case
    central.advertise("AA:01");
    // This device has no name, the next an empty one, and the last a name no template fits. None
    // is reported, but only the last is remembered as seen, which matters when the names change
    // below.
    central.ble.addPeripheral("aa:02");  // no name yet
    central.advertise("aa:02", 3);
    central.ble.addPeripheral("aa:03", "");
    central.advertise("aa:03");
    central.ble.addPeripheral("aa:04", "Headphones");
    central.advertise("aa:04");
    flushEvents();
    // Five advertisements, one report: the second is a duplicate by identifier, the other three
    // have no usable name.
    ASSERT_EQ(found.size(), 1u);
    const BluetoothDeviceModel& first = found[0]->bluetoothDeviceModels->front();
    EXPECT_EQ(first.address, QStringLiteral("aa:01"));
    EXPECT_EQ(first.name, QStringLiteral("LM02-A"));
    EXPECT_EQ(first.rssi, std::nullopt);
    EXPECT_EQ(first.bluetoothModel, BluetoothModel::ble);
    EXPECT_EQ(first.bluetoothDevice3rdType(), BluetoothDevice3rdType::common);
    EXPECT_EQ(found[0]->availableConnectTypes, std::vector<ConnectType>{ConnectType::ble});
    EXPECT_EQ(found[0]->printerInfoTemplate->customerName, QStringLiteral("LM02"));

    // A name that arrives later is reported; a device already seen without a template is not.
    central.ble.peripheral("aa:02").name = QStringLiteral("LM02-B");
    central.advertise("aa:02", 5);
    central.ble.peripheral("aa:04").name = QStringLiteral("LM02-C");
    central.advertise("aa:04");
    flushEvents();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1]->bluetoothDeviceModels->front().address, QStringLiteral("aa:02"));

    await(connector.stopScan());
    central.advertise("aa:01");  // not scanning: not heard
    found.clear();
    sub = connector.startScan().listen([&](const PrinterDeviceModelPtr& p) { found.push_back(p); });
    flushEvents();
    central.advertise("aa:01", 4);
    central.advertise("aa:04");
    flushEvents();
    // What was seen is forgotten when a new scan starts. So aa:01 is reported a second time, and
    // aa:04, passed over for the whole first scan, is now judged by its new name.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[1]->bluetoothDeviceModels->front().name, QStringLiteral("LM02-C"));
    EXPECT_EQ(scanning.values, (std::vector<bool>{true, false, true}));
}

TEST_F(WinBleConnectorTest, AScanNeedsAPoweredAdapterAndReportsItsErrors) {
    await(connector.init());
    LogCapture log;
    // The state of the adapter is asked for at each start of a scan. When it is off, the central
    // is not told to scan at all, which the count of 0 shows, and the reason goes to the log.
    central.availabilityNow = WinBleAvailability::poweredOff;
    Collected<PrinterDeviceModelPtr> found(connector.startScan());
    flushEvents();
    EXPECT_EQ(central.startScanCalls, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("WinBle 蓝牙未开启: AvailabilityState.poweredOff")));

    central.availabilityNow = WinBleAvailability::poweredOn;
    central.scanStartError = QStringLiteral("radio busy");
    // Listening starts before the scan that fails to start. The list stays empty because true is
    // published only for a scan that got going, so there is no false to follow either.
    Collected<bool> scanning(connector.isScanning());
    Collected<PrinterDeviceModelPtr> again(connector.startScan());
    flushEvents();
    EXPECT_TRUE(log.contains(QStringLiteral("WinBle 启动扫描失败: radio busy")));
    EXPECT_TRUE(scanning.values.empty());

    // The scan stream stays open after the failed start, so an error the central raises later
    // still reaches its listener as well as the log.
    central.failScan(QStringLiteral("radio gone"));
    flushEvents();
    EXPECT_EQ(again.errors, std::vector<std::string>{"radio gone"});
    EXPECT_TRUE(log.contains(QStringLiteral("WinBle 扫描错误: radio gone")));
}

TEST_F(WinBleConnectorTest, AdapterAvailabilityMapsToConnectorStates) {
    // The first three rows all map to disable, and the stream is expected to deliver disable three
    // times: equal states in a row are not merged. Nothing is delivered ahead of the first change,
    // unlike the connection state stream, which opens with the present state.
    const std::pair<WinBleAvailability, ConnectorState> table[] = {
        {WinBleAvailability::unknown, ConnectorState::disable},
        {WinBleAvailability::resetting, ConnectorState::disable},
        {WinBleAvailability::unsupported, ConnectorState::disable},
        {WinBleAvailability::unauthorized, ConnectorState::unauthorized},
        {WinBleAvailability::poweredOff, ConnectorState::off},
        {WinBleAvailability::poweredOn, ConnectorState::on},
    };
    await(connector.init());
    ConnectorAdapterState& adapter = connector;
    Collected<ConnectorState> states(adapter.connectorStateStream());
    std::vector<ConnectorState> expected;
    for (const auto& [availability, state] : table) {
        central.setAvailability(availability);
        expected.push_back(state);
        // The state asked for directly must agree with the one sent on the stream, as both use the
        // same mapping.
        EXPECT_EQ(await(adapter.connectorStateNow()), state);
    }
    flushEvents();
    EXPECT_EQ(states.values, expected);
}

TEST_F(WinBleConnectorTest, CharacteristicsMatchWithoutRegardToCaseAndDashes) {
    EXPECT_TRUE(
        WinBleConnector::uuidEquals("0000ff02-0000-1000-8000-00805f9b34fb", "0000FF02-0000-1000-8000-00805F9B34FB"));
    EXPECT_TRUE(
        WinBleConnector::uuidEquals("0000ff02-0000-1000-8000-00805f9b34fb", "0000ff0200001000800000805f9b34fb"));
    // Only case and dashes are set aside. A short form is not widened to the full 128-bit form, so
    // a template has to spell out the whole identifier.
    EXPECT_FALSE(WinBleConnector::uuidEquals("0000ff02-0000-1000-8000-00805f9b34fb", "ff02"));

    auto& p = central.ble.addPeripheral(kId, kWinBleName);
    // The peripheral is described by short forms, yet the full forms in the templates match
    // further down, so the connector gets to see them in full.
    p.services = {{"ff00", {{"ff01", {.notify = true}}, {"ff02", {.writeWithoutResponse = true}}}}};
    // Builds the same device each time with other characteristic texts in its template, so that
    // these texts alone decide whether the connect succeeds.
    auto withTexts = [](const char* write, const char* notify) {
        return btDevice(kId, kWinBleName, [=](BasePrinterInfoTemplate& t) {
            t.bleWriteCharacteristic = QString::fromLatin1(write);
            t.bleNotifyCharacteristic = QString::fromLatin1(notify);
        });
    };
    LogCapture log;
    Collected<ConnectionState> states(connector.connectionStateStream());
    flushEvents();  // the present state comes first
    // The notify text fits but the short write text does not. One missing characteristic is enough
    // to fail the connect, and the log names it as null next to the one that was found.
    EXPECT_FALSE(connectPrinter(withTexts("ff02", "0000ff01-0000-1000-8000-00805f9b34fb")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("WinBle 连接失败: 未找到特征值 write=null, notify=0000ff01-0000-1000-8000-00805f9b34fb")));
    EXPECT_FALSE(p.connected);
    flushEvents();
    // The connected state is published as soon as the link is up, before the characteristics are
    // looked up. A listener can therefore see connected followed by disconnected from a connect
    // that answers false.
    EXPECT_EQ(states.values, (std::vector<ConnectionState>{ConnectionState::disconnected, ConnectionState::connected,
                                                           ConnectionState::disconnected}));
    // The failed attempt leaves nothing behind that blocks the next one: the same connector now
    // connects to the same peripheral with texts that match.
    EXPECT_TRUE(
        connectPrinter(withTexts("0000FF02-0000-1000-8000-00805F9B34FB", "0000ff01-0000-1000-8000-00805f9b34fb")));
    EXPECT_TRUE(p.connected);
}

TEST_F(WinBleConnectorTest, ConnectAnswersOnlyAfterTheHistoryHasDrained) {
    struct Case {
        const char* what;
        std::vector<QByteArray> history;
        int gapMs;
        std::int64_t answerMs;
    };
    // The answer comes after 500 ms without a notification, and each one that arrives starts that
    // wait again. Three replies 200 ms apart fit 3 × 200 + 500 = 1100. Empty values do not restart
    // the wait, otherwise the last case would take 3 × 300 + 500 = 1400 rather than 500.
    const Case cases[] = {
        {"no history", {}, 0, 500},
        {"three old replies 200 ms apart", {"old1", "old2", "old3"}, 200, 1100},
        {"empty values are ignored", {"", "", ""}, 300, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own central and connector, so no history, subscription or link carries
        // over from the case before.
        ScriptedWinBleCentral scripted;
        auto& p = scripted.ble.addPeripheral(kId, kWinBleName);
        givePrinterGatt(p, false);
        p.historyOnNotify = c.history;
        p.historyGapMs = c.gapMs;
        p.responder = [](const QByteArray&) { return std::vector<QByteArray>{"OK"}; };
        WinBleConnector ble(scripted);
        // Listening begins before the connect, so an old reply passed on during the drain would be
        // caught by the check on the received values.
        Collected<QByteArray> received(ble.readFromDeviceStream());
        auto result = launch(ble.connect(btDevice(kId, kWinBleName)));
        // Taking the start after the launch loses nothing, since the manual clock has not moved in
        // between.
        const std::int64_t start = clock.now();
        flushEvents();
        while (!result->done && clock.now() - start < 3000) advance(100);
        ASSERT_TRUE(result->done);
        EXPECT_EQ(result->value, true);
        // Exact equality holds because the expected times are multiples of the 100 ms step.
        EXPECT_EQ(clock.now() - start, c.answerMs);
        ProgressRecord progress(ble.writeToDevice("PING"));
        advance(10);
        flushEvents();
        EXPECT_TRUE(progress.done);
        // Only the reply to PING arrives. The old replies were swallowed while connecting, so they
        // cannot be taken for an answer to the first command.
        EXPECT_EQ(received.values, std::vector<QByteArray>{"OK"});
        await(ble.disconnect());
    }
}

TEST_F(WinBleConnectorTest, APrinterWithoutNotificationsConnectsButItsRepliesNeverArrive) {
    auto& p = printer();
    for (auto& service : p.services)
        for (auto& c : service.characteristics)
            if (c.properties.notify) c.properties = {.read = true};
    p.responder = [](const QByteArray&) { return std::vector<QByteArray>{"OK"}; };
    LogCapture log;
    Collected<QByteArray> received(connector.readFromDeviceStream());
    std::int64_t answeredMs = 0;
    ASSERT_TRUE(connectPrinter(btDevice(kId, kWinBleName), &answeredMs));
    // The 500 ms wait is kept even though nothing can arrive without a subscription.
    EXPECT_EQ(answeredMs, 500);
    EXPECT_TRUE(log.contains(QStringLiteral("WinBle 设备不支持 notifications")));
    EXPECT_EQ(central.subscribeCalls, 0);
    auto progress = write("PING");
    EXPECT_TRUE(progress->done);
    // Leaves time for a wrong reply to show. The write itself has succeeded, so a caller learns of
    // the missing replies only by waiting in vain.
    advance(500);
    EXPECT_TRUE(received.values.empty());
    await(connector.disconnect());
    // Disconnect undoes only what connect did: without a subscription there is no unsubscribe.
    EXPECT_EQ(central.unsubscribeCalls, 0);
}

TEST_F(WinBleConnectorTest, ChunksFollowTheGrantedMtu) {
    auto& p = printer();
    ASSERT_TRUE(connectPrinter());
    struct Case {
        const char* what;
        int mtu;
        bool mtuFails;
        qsizetype length;
        std::vector<int> chunks;
        std::vector<double> progress;
    };
    // A chunk is the granted MTU less 3 bytes: 247 - 3 = 244, and 1000 = 4 × 244 + 24. When the
    // request fails, chunks of 512 are used. An MTU of 3 would leave 0 bytes, so the size is held
    // at 1 or more. Progress gives one percentage per chunk, 244 / 1000 = 24.4 for the first, and
    // a closing 100; empty input gives just the closing one.
    const Case cases[] = {
        {"granted 247", 247, false, 1000, {244, 244, 244, 244, 24}, {24.4, 48.8, 73.2, 97.6, 100, 100}},
        {"request fails", 247, true, 1000, {512, 488}, {51.2, 100, 100}},
        {"no room beyond the header", 3, false, 3, {1, 1, 1}, {100.0 / 3, 200.0 / 3, 100, 100}},
        {"empty input", 247, false, 0, {}, {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The link stays up across the cases and only the peripheral changes. Each write picks up
        // the new values because it asks for the MTU anew, as the single request of 512 per case
        // confirms, even for empty input.
        p.mtu = c.mtu;
        p.mtuRequestError = c.mtuFails ? std::optional<QString>("not supported") : std::nullopt;
        p.mtuRequests.clear();
        // The central's list of writes grows over all cases, so each case looks only at the
        // entries added after this point.
        const size_t before = central.ble.writes().size();
        QByteArray bytes;
        // Steps of 7 wrap round within a byte, but any 256 bytes in a row all differ. A chunk of
        // 244 that was lost, doubled or swapped would make the joined bytes unequal.
        for (qsizetype i = 0; i < c.length; ++i) bytes.append(static_cast<char>(i * 7));
        auto progress = write(bytes);
        ASSERT_TRUE(progress->done);
        EXPECT_TRUE(progress->errors.empty()) << progress->errorText();
        ASSERT_EQ(progress->values.size(), c.progress.size());
        for (size_t i = 0; i < c.progress.size(); ++i) EXPECT_NEAR(progress->values[i], c.progress[i], 1e-9);
        std::vector<int> sizes;
        QByteArray joined;
        for (size_t i = before; i < central.ble.writes().size(); ++i) {
            sizes.push_back(static_cast<int>(central.ble.writes()[i].value.size()));
            joined += central.ble.writes()[i].value;
            EXPECT_TRUE(central.ble.writes()[i].withoutResponse);
        }
        EXPECT_EQ(sizes, c.chunks);
        EXPECT_EQ(joined, bytes);
        EXPECT_EQ(p.mtuRequests, std::vector<int>{512});
    }
}

TEST_F(WinBleConnectorTest, AWriteCharacteristicWithResponseIsWrittenWithResponse) {
    // The same printer as elsewhere except for the property of its write characteristic, which
    // alone decides the kind of write.
    printer(true);
    ASSERT_TRUE(connectPrinter());
    auto progress = write("x");
    ASSERT_TRUE(progress->done);
    ASSERT_EQ(central.ble.writes().size(), 1u);
    EXPECT_FALSE(central.ble.writes()[0].withoutResponse);
}

TEST_F(WinBleConnectorTest, WriteFailuresEndTheProgressStream) {
    {
        // Nothing has connected yet, so the error comes without any write. The stream also ends
        // after its error; a listener waiting for the end is not left hanging.
        auto progress = write("x");
        EXPECT_EQ(progress->errorText(), "设备未连接");
        EXPECT_TRUE(progress->done);
    }
    auto& p = printer();
    // An MTU of 23 gives chunks of 20 bytes, so each job of 50 bytes needs three writes: 20, 20
    // and 10.
    p.mtu = 23;
    ASSERT_TRUE(connectPrinter());
    // Writes are counted from 0, so the first chunk passes and the second fails. That is why
    // exactly one percentage comes before the error.
    p.failAtWrite = 1;
    p.failText = QStringLiteral("GATT error 3");
    {
        auto progress = write(QByteArray(50, 'a'));
        EXPECT_EQ(progress->errorText(), "发送失败: GATT error 3");
        EXPECT_EQ(progress->values.size(), 1u);
        EXPECT_TRUE(progress->done);
    }
    p.failAtWrite.reset();
    p.dropBeforeWrite = 4;  // the link goes during the fourth write from now on
    {
        auto progress = write(QByteArray(50, 'b'));
        // A lost link gives the text of the disconnect exception, without the prefix that other
        // write errors carry, so callers can tell the two apart.
        EXPECT_EQ(progress->errorText(), PrinterDisconnectException::defaultMessage().toStdString());
        EXPECT_TRUE(progress->done);
    }
    {
        // The link is gone before the first chunk.
        auto progress = write("c");
        // The text is still that of a lost link, because disconnect has not been called. The
        // message for an unconnected printer is the one given before the first connect.
        EXPECT_EQ(progress->errorText(), PrinterDisconnectException::defaultMessage().toStdString());
        EXPECT_TRUE(progress->values.empty());
    }
}

TEST_F(WinBleConnectorTest, AFailureAfterTheLinkIsUpDisconnects) {
    auto& p = printer();
    p.discoveryError = QStringLiteral("GATT discovery failed");
    LogCapture log;
    Collected<ConnectionState> states(connector.connectionStateStream());
    flushEvents();  // the present state comes first
    EXPECT_FALSE(connectPrinter());
    flushEvents();
    EXPECT_TRUE(log.contains(QStringLiteral("WinBle 连接失败: GATT discovery failed")));
    EXPECT_EQ(states.values, (std::vector<ConnectionState>{ConnectionState::disconnected, ConnectionState::connected,
                                                           ConnectionState::disconnected}));
    EXPECT_FALSE(p.connected);
    // The failed connect closes the link itself, and does so once. The caller gets false and has
    // nothing to clean up.
    EXPECT_EQ(p.disconnectCalls, 1);
    EXPECT_EQ(await(connector.connectionStateNow()), ConnectionState::disconnected);

    // A device that cannot be reached.
    p.discoveryError.reset();
    // Here the link never comes up, in contrast to the discovery error above, which struck after
    // it was up.
    p.connectOutcome = ScriptedOutcome::fail;
    EXPECT_FALSE(connectPrinter());
    EXPECT_TRUE(log.contains(QStringLiteral("WinBle 连接失败: connection failed")));
    // Not a BLE device.
    EXPECT_FALSE(await(connector.connect(btDevice(kId, kWinBleName, {}, ConnectType::classicBluetooth))));
    // Both the connect type and the model must say BLE; either one alone is not enough. These
    // calls can be awaited without moving the clock because they are refused before any timed
    // wait.
    EXPECT_FALSE(await(connector.connect(btDevice(kId, kWinBleName, {}, ConnectType::ble, BluetoothModel::classic))));
}

TEST_F(WinBleConnectorTest, ALinkThatWentAwayIsReportedAndDisconnectStillEndsClean) {
    printer();
    ASSERT_TRUE(connectPrinter());
    LogCapture log;
    Collected<ConnectionState> states(connector.connectionStateStream());
    flushEvents();
    EXPECT_EQ(states.values, std::vector<ConnectionState>{ConnectionState::connected});  // the present state
    central.ble.dropLink(kId);
    flushEvents();
    EXPECT_EQ(states.values.back(), ConnectionState::disconnected);
    // The unsubscribe is refused on the dropped link; the rest of the disconnect still runs.
    await(connector.disconnect());
    flushEvents();
    EXPECT_TRUE(log.contains(QStringLiteral("WinBle 断开连接错误: ")));
    // Disconnected arrives twice, once for the lost link and once for the disconnect call.
    // Listeners must put up with the repeat.
    EXPECT_EQ(states.values, (std::vector<ConnectionState>{ConnectionState::connected, ConnectionState::disconnected,
                                                           ConnectionState::disconnected}));
    EXPECT_EQ(await(connector.connectionStateNow()), ConnectionState::disconnected);
    // After disconnect the write is refused as not connected, no longer as a lost link.
    auto progress = write("x");
    EXPECT_EQ(progress->errorText(), "设备未连接");
}

// Uses the shared instances and the real event loop instead of the fixture with its manual clock,
// hence the waiting with spinUntil.
TEST(WinBleInThisBuild, TheCentralIsUnsupportedAndNothingScans) {
    UnsupportedWinBleCentral& central = UnsupportedWinBleCentral::instance();
    EXPECT_EQ(await(central.availability()), WinBleAvailability::unsupported);
    EXPECT_THROW(await(central.startScan()), WinBleCentralException);
    WinBleConnector& connector = WinBleConnector::instance();
    EXPECT_EQ(await(connector.connectorStateNow()), ConnectorState::disable);
    LogCapture log;
    // Nobody listens to this stream: the scan checks the adapter and logs its refusal all the
    // same.
    auto scan = connector.startScan();
    EXPECT_TRUE(
        spinUntil([&] { return log.contains(QStringLiteral("WinBle 蓝牙未开启: AvailabilityState.unsupported")); }));
    auto progress = connector.writeToDevice("x");
    std::string error;
    test::ScopedSubscription sub =
        progress.listen({}, [&](std::exception_ptr e) { error = exceptionText(e).toStdString(); });
    EXPECT_TRUE(spinUntil([&] { return !error.empty(); }));
    EXPECT_EQ(error, "设备未连接");
}

}  // namespace
