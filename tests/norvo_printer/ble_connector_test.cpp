// The BLE connector on a scripted central: scan results to printers, the scan-start watchdog,
// characteristic selection, the history drain, chunked writes and their failures, disconnect and
// the adapter state.
#include "norvo_printer/connector/ble_connector.h"

#include "bluetooth_fixture.h"
#include "norvo_printer/models/printer_disconnect_exception.h"
#include "support/scoped_subscription.h"

using namespace qp;
using namespace qp::test;

namespace {

// The name has to begin with LM02: the scan test below shows that printers are recognised by such
// a name prefix and that it selects the LM02 template.
const QString kAddress = QStringLiteral("AA:BB:CC:00:00:01");
const QString kName = QStringLiteral("LM02-0001");

class BleConnectorTest : public BluetoothTest {
  protected:
    // The central owns the peripheral and the reference points into it, so a test can still script
    // failures, history or MTU after this call, as long as it does so before connecting.
    ScriptedBlePeripheral& printer(bool writeWithResponse = false) {
        auto& p = central.addPeripheral(kAddress, kName);
        givePrinterGatt(p, writeWithResponse);
        return p;
    }

    // Connects to the scripted printer, moving the clock through the drain.
    bool connectPrinter(const PrinterDeviceModelPtr& device = btDevice(kAddress, kName)) {
        // The connect cannot finish by itself, because the history drain waits on the test clock.
        // Forty steps of 100 ms allow 4 s, well beyond the half second of quiet that the drain
        // needs.
        auto result = launch(connector.connect(device));
        for (int i = 0; i < 40 && !result->done; ++i) advance(100);
        EXPECT_TRUE(result->done);
        EXPECT_FALSE(result->error) << result->errorText();
        // A connect that ended in an error or never finished has no value and reads as false. The
        // expectations above have already failed the test in that case, so a plain false here
        // means the connector itself answered no.
        return result->value.value_or(false);
    }

    // The connector keeps using this central, so the central must be declared first: members are
    // destroyed in reverse order, and the connector goes before the object it works on.
    ScriptedBleCentral central;
    BLEConnector connector{central};
};

// Results accumulate over a scan: a later event brings back the printers found earlier together
// with the new one, so a listener has to expect the same device more than once.
TEST_F(BleConnectorTest, EveryScanEventReportsItsMatchingResultsAgain) {
    await(connector.init());
    std::vector<PrinterDeviceModelPtr> found;
    test::ScopedSubscription sub =
        connector.startScan().listen([&](const PrinterDeviceModelPtr& p) { found.push_back(p); });
    central.addPeripheral("01", "LM02-A").rssi = -41;
    central.addPeripheral("02", "Headphones");
    central.addPeripheral("03");  // no name
    central.addPeripheral("04", "LM49-B");
    central.addPeripheral("05", "lm02-lower");  // the pattern is case-sensitive
    central.advertise({"01", "02", "03", "04", "05"});
    // Five peripherals advertise but two get through. The headphones, the nameless device and the
    // lower-case name match no printer pattern.
    ASSERT_TRUE(spinUntil([&] { return found.size() == 2; }));
    // The expected model leaves its two middle fields empty although the reported one carries a
    // name and an RSSI, so this comparison does not cover them. They are checked one by one below.
    ASSERT_EQ(*found[0]->bluetoothDeviceModels,
              (std::vector<BluetoothDeviceModel>{{"01", {}, {}, BluetoothModel::ble}}));
    const BluetoothDeviceModel& first = found[0]->bluetoothDeviceModels->front();
    EXPECT_EQ(first.name, QStringLiteral("LM02-A"));
    EXPECT_EQ(first.rssi, -41);
    EXPECT_EQ(first.bluetoothDevice3rdType(), BluetoothDevice3rdType::common);
    EXPECT_EQ(found[0]->availableConnectTypes, std::vector<ConnectType>{ConnectType::ble});
    EXPECT_EQ(found[0]->printerInfoTemplate->customerName, QStringLiteral("LM02"));
    EXPECT_EQ(found[1]->bluetoothDeviceModels->front().address, QStringLiteral("04"));

    found.clear();
    central.addPeripheral("06", "LM02-C");
    central.advertise("06");
    // Three results, not one: only 06 is advertised anew, yet 01 and 04 are reported again ahead
    // of it.
    ASSERT_TRUE(spinUntil([&] { return found.size() == 3; }));
    std::vector<QString> addresses;
    for (const auto& p : found) addresses.push_back(p->bluetoothDeviceModels->front().address);
    EXPECT_EQ(addresses, (std::vector<QString>{"01", "04", "06"}));
}

// The listener has no data handler, just an error handler. The text must arrive unchanged, without
// a prefix from the connector.
TEST_F(BleConnectorTest, ScanErrorIsForwardedToTheScanner) {
    await(connector.init());
    std::string error;
    test::ScopedSubscription sub =
        connector.startScan().listen({}, [&](std::exception_ptr e) { error = exceptionText(e).toStdString(); });
    central.failScan(QStringLiteral("adapter went away"));
    ASSERT_TRUE(spinUntil([&] { return !error.empty(); }));
    EXPECT_EQ(error, "adapter went away");
}

// scanningAfterMs is the delay until the central reports that it is scanning, and nullopt means it
// never does. expectedRequests counts the start calls that reach the central, the first one
// included.
struct WatchdogCase {
    const char* name;
    ScriptedOutcome start;
    std::optional<int> scanningAfterMs;
    int expectedRequests;
};

// What ends the retries is the report that scanning is on, not the outcome of the start call: a
// start that succeeds without that report is retried just like one that fails or hangs. With the
// report at 300 ms, inside the first 1 s time-out, a single request is enough.
TEST_F(BleConnectorTest, ScanStartIsRetriedUntilScanningIsReported) {
    const WatchdogCase cases[] = {
        {"never scanning", ScriptedOutcome::succeed, std::nullopt, 4},
        {"start refused", ScriptedOutcome::fail, std::nullopt, 4},
        {"start never answers", ScriptedOutcome::hang, std::nullopt, 4},
        {"scanning after 300 ms", ScriptedOutcome::succeed, 300, 1},
        {"scanning at once", ScriptedOutcome::succeed, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own central and connector, so the request count starts from zero and
        // no timer of an earlier case can add to it.
        ScriptedBleCentral scripted;
        scripted.scanStart = c.start;
        scripted.scanningAfterMs = c.scanningAfterMs;
        BLEConnector ble(scripted);
        LogCapture log;
        // Nothing listens to the returned stream. The start request and its retries must run
        // without a subscriber.
        auto scan = ble.startScan();
        // Ten simulated seconds outlast the first attempt and its three retries at 1 s each, so a
        // surplus fifth request would still be counted.
        for (int second = 0; second < 10; ++second) {
            flushEvents();
            for (int i = 0; i < 10; ++i) advance(100);
        }
        EXPECT_EQ(scripted.startScanCalls, c.expectedRequests);
        // The watchdog's lines (a start that never answers also logs its own 5 s time-outs later).
        QStringList lines;
        for (const QString& l : log.lines())
            if (l.contains(QStringLiteral("ble scan")) && !l.contains(QStringLiteral("ble scan error"))) lines << l;
        ASSERT_FALSE(lines.isEmpty());
        // Four requests are the first attempt plus three retries, which marks the cases where the
        // watchdog gives up. Its last line must then be the final failure, with no further retry
        // after it.
        if (c.expectedRequests == 4) {
            EXPECT_TRUE(lines.last().endsWith(QStringLiteral("ble scan failed after 3 retries")))
                << lines.last().toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("ble scan timeout after 1s, retrying... (attempt 3/3)")));
        } else {
            EXPECT_TRUE(log.contains(QStringLiteral("ble scan started successfully")));
            EXPECT_FALSE(log.contains(QStringLiteral("retrying")));
        }
    }
}

// The short text of a UUID on the Bluetooth base is four digits when its upper half is zero and
// eight otherwise: 0000ff02-... answers to ff02 but not to 0000ff02, while 1234abcd-... answers to
// 1234abcd. A UUID off that base has no short text, and an empty text matches nothing.
TEST(BleCharacteristicUuid, MatchesTheLowerCaseShortOrFullTextOnly) {
    struct Case {
        const char* uuid;
        const char* text;
        bool matches;
    };
    const Case cases[] = {
        {"0000ff02-0000-1000-8000-00805f9b34fb", "0000ff02-0000-1000-8000-00805f9b34fb", true},
        {"0000ff02-0000-1000-8000-00805f9b34fb", "ff02", true},
        {"0000ff02-0000-1000-8000-00805f9b34fb", "0000FF02-0000-1000-8000-00805F9B34FB", false},
        {"0000ff02-0000-1000-8000-00805f9b34fb", "FF02", false},
        {"0000ff02-0000-1000-8000-00805f9b34fb", "0000ff02", false},
        {"1234abcd-0000-1000-8000-00805f9b34fb", "1234abcd", true},
        {"49535343-8841-43f4-a8d4-ecbe34729bb3", "49535343-8841-43f4-a8d4-ecbe34729bb3", true},
        {"49535343-8841-43f4-a8d4-ecbe34729bb3", "49535343", false},
        {"0000ff02-0000-1000-8000-00805f9b34fb", "", false},
    };
    for (const auto& c : cases) {
        const BleCharacteristic ch{"id", "s", QString::fromLatin1(c.uuid), {}};
        EXPECT_EQ(ch.uuidMatches(QString::fromLatin1(c.text)), c.matches) << c.uuid << " vs " << c.text;
    }
}

// The template's text is compared as it stands, so an upper-case UUID finds nothing even though
// the printer has the characteristic. The connect then answers false instead of failing with an
// error.
TEST_F(BleConnectorTest, UpperCaseTemplateTextsFindNoCharacteristicAndTheLinkIsDropped) {
    auto& p = printer();
    std::vector<ConnectionState> states;
    test::ScopedSubscription sub =
        connector.connectionStateStream().listen([&](const ConnectionState& s) { states.push_back(s); });
    LogCapture log;
    const bool ok = connectPrinter(btDevice(kAddress, kName, [](BasePrinterInfoTemplate& t) {
        t.bleWriteCharacteristic = t.bleWriteCharacteristic.toUpper();
    }));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.contains(QStringLiteral("ble连接失败: 特征值未找到")));
    EXPECT_FALSE(p.connected);
    // The link had already come up when the search failed, so the connector has to take it down
    // itself, and once is enough.
    EXPECT_EQ(p.disconnectCalls, 1);
    ASSERT_FALSE(states.empty());
    // A link without its characteristics must not be announced: listeners see no connected state
    // at any point, not even briefly before the drop.
    for (ConnectionState s : states) EXPECT_EQ(s, ConnectionState::disconnected);
}

TEST_F(BleConnectorTest, ShortTemplateTextsSelectTheSixteenBitCharacteristics) {
    auto& p = central.addPeripheral(kAddress, kName);
    // Here the peripheral lists its UUIDs in the short form, while the template below gives one
    // short and one full text. Both have to be found, and the write is recorded under the full
    // UUID.
    p.services = {{"ff00", {{"ff01", {.notify = true}}, {"ff02", {.writeWithoutResponse = true}}}}};
    p.mtu = 185;
    EXPECT_TRUE(connectPrinter(btDevice(kAddress, kName, [](BasePrinterInfoTemplate& t) {
        t.bleWriteCharacteristic = "ff02";
        t.bleNotifyCharacteristic = "0000ff01-0000-1000-8000-00805f9b34fb";
    })));
    ProgressRecord progress(connector.writeToDevice(QByteArray(10, 'x')));
    ASSERT_TRUE(spinUntil([&] { return progress.done; }));
    ASSERT_EQ(central.writes().size(), 1u);
    EXPECT_EQ(central.writes()[0].characteristicUuid, QStringLiteral("0000ff02-0000-1000-8000-00805f9b34fb"));
}

// Each notification restarts the half second of quiet. The gaps of 300 ms are shorter than that,
// so the wait runs on past all three: 900 + 500 = 1400 ms.
TEST_F(BleConnectorTest, ConnectAnswersAfterHalfASecondWithoutNotificationsAndDropsTheHistory) {
    auto& p = printer();
    p.historyOnNotify = {"old-1", "old-2", "old-3"};
    p.historyGapMs = 300;  // at 300, 600 and 900 ms
    std::vector<QByteArray> received;
    // Listening starts before the connect, so history that leaked out of the drain would show up
    // in received.
    test::ScopedSubscription sub =
        connector.readFromDeviceStream().listen([&](const QByteArray& b) { received.push_back(b); });
    std::vector<ConnectionState> states;
    test::ScopedSubscription stateSub =
        connector.connectionStateStream().listen([&](const ConnectionState& s) { states.push_back(s); });

    auto result = launch(connector.connect(btDevice(kAddress, kName)));
    // Lets the connect get as far as subscribing to notifications before the clock moves. The
    // history times count from there, and the drain's deadline would shift otherwise.
    flushEvents();
    EXPECT_TRUE(p.notifying);
    for (int t = 0; t < 1390; t += 10) advance(10);  // the last notification came at 900 ms: quiet until 1400 ms
    EXPECT_FALSE(result->done);
    advance(10);
    ASSERT_TRUE(result->done);
    EXPECT_EQ(result->value, true);
    EXPECT_EQ(states, std::vector<ConnectionState>{ConnectionState::connected});

    central.notify(kAddress, "fresh");
    ASSERT_TRUE(spinUntil([&] { return !received.empty(); }));
    // The old replies must be missing here, otherwise a reader could take one of them for the
    // answer to its first command.
    EXPECT_EQ(received, std::vector<QByteArray>{"fresh"});
}

// The drop comes from the printer's side, without a call to disconnect, and still has to reach the
// listeners as a state change.
TEST_F(BleConnectorTest, LinkStateFollowsTheDevice) {
    printer();
    std::vector<ConnectionState> states;
    test::ScopedSubscription sub =
        connector.connectionStateStream().listen([&](const ConnectionState& s) { states.push_back(s); });
    ASSERT_TRUE(connectPrinter());
    central.dropLink(kAddress);
    ASSERT_TRUE(spinUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states, (std::vector<ConnectionState>{ConnectionState::connected, ConnectionState::disconnected}));
}

// progress holds percentages of the whole length. It starts with 0 before the first chunk, so a
// completed write has one value more than it has chunks.
struct ChunkCase {
    const char* name;
    bool withResponse;
    int mtu;
    int length;
    std::vector<int> sizes;
    std::vector<double> progress;
};

// With response, chunks are 512 bytes whatever the MTU. Without response they are MTU - 3 bytes,
// at most 512 and at least 1. For 400 bytes at MTU 185 that gives 182, 182 and 36, with progress
// 0, 182 / 400 = 45.5 %, 364 / 400 = 91 % and 100 %.
TEST_F(BleConnectorTest, WritesGoOutInChunksAsLargeAsTheLinkAllows) {
    const ChunkCase cases[] = {
        {"write with response", true, 23, 1200, {512, 512, 176}, {0, 512.0 / 12, 1024.0 / 12, 100}},
        {"without response, MTU 185", false, 185, 400, {182, 182, 36}, {0, 45.5, 91, 100}},
        {"without response, MTU 23", false, 23, 50, {20, 20, 10}, {0, 40, 80, 100}},
        {"without response, MTU 600", false, 600, 600, {512, 88}, {0, 512.0 / 6, 100}},
        // A link that reports no room for data still moves: one byte per chunk.
        {"without response, MTU 3", false, 3, 3, {1, 1, 1}, {0, 100.0 / 3, 200.0 / 3, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBleCentral scripted;
        auto& p = scripted.addPeripheral(kAddress, kName);
        givePrinterGatt(p, c.withResponse);
        p.mtu = c.mtu;
        p.writeLatencyMs = 5;
        BLEConnector ble(scripted);
        auto connected = launch(ble.connect(btDevice(kAddress, kName)));
        // One second in steps of 100 ms covers the half second of quiet that ends the connect, as
        // no history is scripted here.
        for (int i = 0; i < 10 && !connected->done; ++i) advance(100);
        ASSERT_EQ(connected->value, true);

        QByteArray bytes;
        // The values step by 7 and wrap at 256, so a lost, repeated or swapped 182-byte chunk
        // would show when the written bytes are compared.
        for (int i = 0; i < c.length; ++i) bytes.append(static_cast<char>(i * 7));
        ProgressRecord progress(ble.writeToDevice(bytes));
        // Each write takes 5 ms of test time, so the clock has to move for the next chunk to go
        // out. A hundred steps are far more than the three chunks of the longest cases.
        for (int i = 0; i < 100 && !progress.done; ++i) advance(5);
        ASSERT_TRUE(progress.done);
        EXPECT_EQ(scripted.writeSizes(), c.sizes);
        EXPECT_EQ(scripted.writtenBytes(), bytes);
        ASSERT_EQ(progress.values.size(), c.progress.size());
        for (size_t i = 0; i < c.progress.size(); ++i) EXPECT_NEAR(progress.values[i], c.progress[i], 1e-9);
        EXPECT_TRUE(progress.errors.empty()) << progress.errorText();
        for (const auto& w : scripted.writes()) {
            EXPECT_EQ(w.withoutResponse, !c.withResponse);
            // A chunk of 512 bytes does not fit a single packet at MTU 23, so writes with response
            // must allow the long write. Writes without response have no such procedure and stay
            // within the MTU.
            EXPECT_EQ(w.allowLongWrite, c.withResponse);
        }
    }
}

// The script's write indexes count from zero: dropBeforeWrite = 2 lets writes 0 and 1 through, and
// failAtWrite = 1 lets just write 0 through. written is the number of chunks that reached the
// printer.
struct WriteFailureCase {
    const char* name;
    std::function<void(ScriptedBlePeripheral&)> script;
    int written;
    bool disconnect;
    const char* text;
};

// Callers tell a lost link from other failures by the exception type. Both a dropped link and a
// write refused for a missing connection must give PrinterDisconnectException, while another GATT
// error keeps its own text behind the general prefix.
TEST_F(BleConnectorTest, AFailedChunkEndsTheWriteAndNothingMoreIsWritten) {
    const WriteFailureCase cases[] = {
        {"link drops before the third chunk", [](ScriptedBlePeripheral& p) { p.dropBeforeWrite = 2; }, 2, true,
         "Printer disconnect"},
        {"write fails: device is not connected", [](ScriptedBlePeripheral& p) { p.failAtWrite = 1; }, 1, true,
         "Printer disconnect"},
        {"write fails otherwise",
         [](ScriptedBlePeripheral& p) {
             p.failAtWrite = 1;
             p.failText = "GATT busy";
         },
         1, false, "发送失败 : GATT busy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedBleCentral scripted;
        auto& p = scripted.addPeripheral(kAddress, kName);
        givePrinterGatt(p, false);
        p.mtu = 185;
        c.script(p);
        BLEConnector ble(scripted);
        auto connected = launch(ble.connect(btDevice(kAddress, kName)));
        for (int i = 0; i < 10 && !connected->done; ++i) advance(100);
        ASSERT_EQ(connected->value, true);
        // At MTU 185 these 1000 bytes make six chunks, five of 182 and one of 90, so after a
        // failure at the second or third there are still chunks left that must not go out.
        ProgressRecord progress(ble.writeToDevice(QByteArray(1000, 'x')));
        ASSERT_TRUE(spinUntil([&] { return progress.done; }));
        EXPECT_EQ(static_cast<int>(scripted.writes().size()), c.written);
        ASSERT_EQ(progress.errors.size(), 1u);
        EXPECT_EQ(progress.errorText(), c.text);
        bool isDisconnect = false;
        // An exception_ptr does not reveal its type, so it is rethrown and caught. Any other type
        // lands in the catch-all and leaves the flag false.
        try {
            std::rethrow_exception(progress.errors.front());
        } catch (const PrinterDisconnectException&) {
            isDisconnect = true;
        } catch (...) {
        }
        EXPECT_EQ(isDisconnect, c.disconnect);
        // A failed write reports as many progress values as chunks were written, one fewer than a
        // completed write of that many chunks, and it never reaches 100.
        EXPECT_EQ(static_cast<int>(progress.values.size()), c.written);
    }
}

// Without a connection there is no characteristic to write to: the stream gives the bare failure
// text, no progress, and still closes.
TEST_F(BleConnectorTest, WriteWithoutCharacteristicFailsAndAnEmptyWriteCompletes) {
    ProgressRecord unconnected(connector.writeToDevice("abc"));
    ASSERT_TRUE(spinUntil([&] { return unconnected.done; }));
    EXPECT_EQ(unconnected.errorText(), "发送失败");
    EXPECT_TRUE(unconnected.values.empty());

    printer();
    ASSERT_TRUE(connectPrinter());
    ProgressRecord empty(connector.writeToDevice(QByteArray()));
    ASSERT_TRUE(spinUntil([&] { return empty.done; }));
    // An empty write skips the starting 0 and reports 100 straight away, without sending an empty
    // packet to the printer.
    EXPECT_EQ(empty.values, std::vector<double>{100});
    EXPECT_TRUE(empty.errors.empty());
    EXPECT_TRUE(central.writes().empty());
}

TEST_F(BleConnectorTest, DisconnectDropsEveryLinkAndTheNextReaderGetsAnOpenStream) {
    auto& p = printer();
    auto& other = central.addPeripheral("OTHER", "LM02-0002");
    ASSERT_TRUE(connectPrinter());
    // This link is made on the central directly, behind the connector's back. The disconnect below
    // must drop it too, not just the link the connector opened.
    await(central.connect("OTHER"));
    // Taken before the disconnect, this stream is closed by it. A reader cannot carry it over to
    // the next connection and has to ask for a new one, as is done below.
    auto before = connector.readFromDeviceStream();
    std::vector<ConnectionState> states;
    test::ScopedSubscription sub =
        connector.connectionStateStream().listen([&](const ConnectionState& s) { states.push_back(s); });

    await(connector.disconnect());
    ASSERT_TRUE(spinUntil([&] { return !p.connected && !other.connected && !states.empty(); }));
    EXPECT_EQ(states.back(), ConnectionState::disconnected);
    EXPECT_TRUE(before.isClosed());
    auto after = connector.readFromDeviceStream();
    EXPECT_FALSE(after.isClosed());

    // The disconnect also forgets the write characteristic, so this fails with the same text as a
    // write before the first connect.
    ProgressRecord progress(connector.writeToDevice("x"));
    ASSERT_TRUE(spinUntil([&] { return progress.done; }));
    EXPECT_EQ(progress.errorText(), "发送失败");
}

// A refused connection is an ordinary answer of false, with the reason in the log and a
// disconnected state for the listeners. It differs from a discovery error, which reaches the
// caller as an exception.
TEST_F(BleConnectorTest, FailedConnectReportsDisconnectedAndAnswersFalse) {
    auto& p = printer();
    p.connectOutcome = ScriptedOutcome::fail;
    std::vector<ConnectionState> states;
    test::ScopedSubscription sub =
        connector.connectionStateStream().listen([&](const ConnectionState& s) { states.push_back(s); });
    LogCapture log;
    EXPECT_FALSE(connectPrinter());
    ASSERT_TRUE(spinUntil([&] { return !states.empty(); }));
    EXPECT_EQ(states.front(), ConnectionState::disconnected);
    EXPECT_TRUE(log.contains(QStringLiteral("ble连接失败: connection failed")));
    EXPECT_TRUE(log.contains(QStringLiteral("当前连接的设备: LM02-0001 ") + kAddress));

    // Devices without a BLE record are refused without touching the central.
    EXPECT_FALSE(await(connector.connect(btDevice(kAddress, kName, {}, ConnectType::classicBluetooth))));
    // The connect type alone is not enough: this device asks for BLE, but its Bluetooth record is
    // a classic one. The count below stays at 1, from the failed attempt above.
    EXPECT_FALSE(await(connector.connect(btDevice(kAddress, kName, {}, ConnectType::ble, BluetoothModel::classic))));
    EXPECT_EQ(p.connectCalls, 1);
}

TEST_F(BleConnectorTest, DiscoveryErrorDropsTheLinkBeforeTheFailureReachesTheCaller) {
    auto& p = printer();
    p.discoveryError = QStringLiteral("GATT discovery failed");
    // Starts as true so that the test fails unless the link is really seen down at the moment the
    // result is first found done.
    bool linkUpWhenFailed = true;
    // Launched directly because connectPrinter expects a connect without an error, and here the
    // error is the expected result.
    auto result = launch(connector.connect(btDevice(kAddress, kName)));
    ASSERT_TRUE(spinUntil([&] {
        if (result->done) linkUpWhenFailed = p.connected;
        return result->done;
    }));
    EXPECT_EQ(result->errorText(), "GATT discovery failed");
    EXPECT_FALSE(linkUpWhenFailed);
    EXPECT_EQ(p.disconnectCalls, 1);
}

// An unknown adapter state has no counterpart: the mapping gives nullopt, a direct query falls
// back to disable, and the stream leaves it out altogether.
TEST_F(BleConnectorTest, AdapterStatesMapToConnectorStates) {
    using S = BleAdapterState;
    using C = ConnectorState;
    const std::pair<S, std::optional<C>> table[] = {
        {S::unknown, std::nullopt},
        {S::unavailable, C::disable},
        {S::unauthorized, C::unauthorized},
        {S::turningOn, C::turningOn},
        {S::on, C::on},
        {S::turningOff, C::turningOff},
        {S::off, C::off},
    };
    for (const auto& [adapter, expected] : table) {
        EXPECT_EQ(BLEConnector::mapAdapterState(adapter), expected);
        central.adapterState = adapter;
        EXPECT_EQ(await(connector.connectorStateNow()), expected.value_or(C::disable));
    }

    central.adapterState = S::off;
    std::vector<C> states;
    test::ScopedSubscription sub = connector.connectorStateStream().listen([&](const C& s) { states.push_back(s); });
    // The stream opens with the present state, off, before any change. That is why three values
    // are awaited below although the two mapped changes make just two.
    ASSERT_TRUE(spinUntil([&] { return states.size() == 1; }));
    central.setAdapterState(S::unknown);  // adds nothing
    central.setAdapterState(S::turningOn);
    central.setAdapterState(S::on);
    ASSERT_TRUE(spinUntil([&] { return states.size() == 3; }));
    EXPECT_EQ(states, (std::vector<C>{C::off, C::turningOn, C::on}));

    // The adapter was last set to on, so the answer shows that missing BLE support overrides the
    // adapter state.
    central.supported = false;
    EXPECT_EQ(await(connector.connectorStateNow()), C::disable);
    ScriptedBleCentral unsupported;
    unsupported.supported = false;
    BLEConnector none(unsupported);
    std::vector<C> noneStates;
    test::ScopedSubscription noneSub = none.connectorStateStream().listen([&](const C& s) { noneStates.push_back(s); });
    ASSERT_TRUE(spinUntil([&] { return !noneStates.empty(); }));
    EXPECT_EQ(noneStates, std::vector<C>{C::disable});
}

// The scan is started on the central itself and stopped through the connector. The stream has to
// follow the central's real state, whoever changes it.
TEST_F(BleConnectorTest, IsScanningStartsWithThePresentValue) {
    std::vector<bool> values;
    test::ScopedSubscription sub = connector.isScanning().listen([&](const bool& v) { values.push_back(v); });
    ASSERT_TRUE(spinUntil([&] { return values.size() == 1; }));
    await(central.startScan());
    await(connector.stopScan());
    ASSERT_TRUE(spinUntil([&] { return values.size() == 3; }));
    EXPECT_EQ(values, (std::vector<bool>{false, true, false}));
}

}  // namespace
