// The classic Bluetooth connector on a scripted serial-port service, and the QtBluetooth classic
// service on a machine without a Bluetooth adapter.
#include "norvo_printer/connector/classic_bluetooth_connector.h"

#include <QBluetoothLocalDevice>

#include "bluetooth_fixture.h"
#include "norvo_printer/connector/qt_classic_bluetooth_service.h"
#include "norvo_printer/models/printer_disconnect_exception.h"
#include "support/scoped_subscription.h"
#include "support/scripted_dormant_bluetooth.h"

using namespace qp;
using namespace qp::test;

namespace {

const QString kClassicAddress = QStringLiteral("00:11:22:33:44:55");

// Joins the connector to a scripted service on the manual clock of the base class. The base is
// built first, so the clock is already installed when the connector is created.
class ClassicConnectorTest : public BluetoothTest {
  protected:
    PrinterDeviceModelPtr device() {
        return btDevice(kClassicAddress, "LM02-0001", {}, ConnectType::classicBluetooth, BluetoothModel::classic);
    }
    // Moves the clock in steps of 100 ms, up to 2000 ms, because connect answers only after a
    // timed drain of old input. It stops at the first step that finishes, so later steps of a test
    // start from there. A connect that throws leaves no value and therefore also answers false.
    bool connectPrinter() {
        auto result = launch(connector.connect(device()));
        for (int i = 0; i < 20 && !result->done; ++i) advance(100);
        EXPECT_TRUE(result->done);
        return result->value.value_or(false);
    }

    // Must stay above the connector, which is constructed from it and has to be destroyed before
    // it.
    ScriptedClassicBluetoothService service;
    ClassicBluetoothConnector connector{service};
};

// Six finds lead to three reports. "LM02-0001" is reported twice because repeats are not filtered,
// and "LM02-le" passes because only the upper-case "LE" marks a device to skip. The nameless
// device and the keyboard match no template.
TEST_F(ClassicConnectorTest, ScanReportsMatchingNamesEveryTimeButNeverLeDevices) {
    std::vector<PrinterDeviceModelPtr> found;
    LogCapture log;
    test::ScopedSubscription sub =
        connector.startScan().listen([&](const PrinterDeviceModelPtr& p) { found.push_back(p); });
    service.find("01", QStringLiteral("LM02-0001"), -55);
    service.find("02", QStringLiteral("LM02-0002LE"));  // matches a template, but is a BLE printer
    service.find("03", QStringLiteral("Keyboard"));
    service.find("04", std::nullopt);
    service.find("01", QStringLiteral("LM02-0001"), -56);  // the same device again
    service.find("05", QStringLiteral("LM02-le"));         // the "LE" test is case-sensitive
    ASSERT_TRUE(spinUntil([&] { return found.size() == 3; }));
    // The wait above ends at the third report; running the remaining events lets an unwanted
    // fourth one arrive before the count is checked.
    flushEvents();
    ASSERT_EQ(found.size(), 3u);
    std::vector<QString> addresses;
    for (const auto& p : found) {
        addresses.push_back(p->bluetoothDeviceModels->front().address);
        EXPECT_EQ(p->availableConnectTypes, std::vector<ConnectType>{ConnectType::classicBluetooth});
        EXPECT_EQ(p->bluetoothDeviceModels->front().bluetoothModel, BluetoothModel::classic);
    }
    EXPECT_EQ(addresses, (std::vector<QString>{"01", "01", "05"}));
    // The second report carries the new signal strength of the repeated find, not the one first
    // seen.
    EXPECT_EQ(found[1]->bluetoothDeviceModels->front().rssi, -56);
    EXPECT_TRUE(log.contains(QStringLiteral("发现LE设备，不处理")));
    EXPECT_EQ(service.startScanCalls, 1);
}

// The exception from the service comes out as a stream error, not as a throw from startScan. The
// wait covers both the error and the stop call, since the test does not depend on which comes
// first.
TEST_F(ClassicConnectorTest, AScanStartThatThrowsIsReportedAndStopsScanning) {
    service.scanStartThrows = QStringLiteral("no adapter");
    std::string error;
    LogCapture log;
    test::ScopedSubscription sub =
        connector.startScan().listen({}, [&](std::exception_ptr e) { error = exceptionText(e).toStdString(); });
    ASSERT_TRUE(spinUntil([&] { return !error.empty() && service.stopScanCalls == 1; }));
    EXPECT_EQ(error, "no adapter");
    EXPECT_TRUE(log.contains(QStringLiteral("开启扫描失败：no adapter")));
}

TEST_F(ClassicConnectorTest, ConnectAnswersAfterTheDrainAndOldBytesNeverReachTheReader) {
    // Listening starts before the connect, so an old byte that leaked through during the drain
    // would be recorded here.
    std::vector<QByteArray> received;
    test::ScopedSubscription sub =
        connector.readFromDeviceStream().listen([&](const QByteArray& b) { received.push_back(b); });
    std::vector<ConnectionState> states;
    test::ScopedSubscription stateSub =
        connector.connectionStateStream().listen([&](const ConnectionState& s) { states.push_back(s); });
    auto result = launch(connector.connect(device()));
    flushEvents();
    ASSERT_TRUE(service.connection);
    service.connection->receiveBurst({"old-1", "old-2"}, 400);  // at 400 and 800 ms
    // 129 steps of 10 ms reach 1290 ms, where connect must still be waiting; the single step after
    // the loop makes it 1300 ms, where it must be done.
    for (int t = 0; t < 1290; t += 10) advance(10);
    EXPECT_FALSE(result->done);
    advance(10);
    ASSERT_TRUE(result->done);
    EXPECT_EQ(result->value, true);
    EXPECT_EQ(states, std::vector<ConnectionState>{ConnectionState::connected});
    service.connection->receive("fresh");
    ASSERT_TRUE(spinUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<QByteArray>{"fresh"});

    // The end of the input alone, without a call to disconnect, is enough to report the printer as
    // disconnected.
    service.connection->endInput();
    ASSERT_TRUE(spinUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states.back(), ConnectionState::disconnected);
}

// Three ways to fail, each answered with false: the service gives no connection, its connect
// fails, or the device is of the wrong link kind.
TEST_F(ClassicConnectorTest, ConnectFailsWithoutALinkOrWithTheWrongDevice) {
    service.giveNoConnection = true;
    EXPECT_FALSE(connectPrinter());
    service.giveNoConnection = false;
    service.connectOutcome = ScriptedOutcome::fail;
    EXPECT_FALSE(connectPrinter());
    EXPECT_FALSE(await(connector.connect(btDevice(kClassicAddress, "LM02-0001"))));  // a BLE device
    // Two addresses for three attempts: the BLE device was refused before the service was asked.
    EXPECT_EQ(service.connectAddresses.size(), 2u);
}

TEST_F(ClassicConnectorTest, AWriteHandsEverythingToTheLinkWithProgressZeroAndHundred) {
    ASSERT_TRUE(connectPrinter());
    service.connection->sendLatencyMs = 30;
    const QByteArray bytes(5000, 'p');
    ProgressRecord progress(connector.writeToDevice(bytes));
    flushEvents();
    // Progress 0 arrives before the clock moves, while the send is still held back by its 30 ms
    // latency.
    EXPECT_EQ(progress.values, std::vector<double>{0});
    advance(30);
    ASSERT_TRUE(spinUntil([&] { return progress.done; }));
    EXPECT_EQ(progress.values, (std::vector<double>{0, 100}));
    // One entry holds the whole 5000 bytes, so the connector does not split a write into chunks.
    EXPECT_EQ(service.connection->sent, std::vector<QByteArray>{bytes});
}

TEST_F(ClassicConnectorTest, ALostLinkEndsTheWriteWithPrinterDisconnect) {
    ASSERT_TRUE(connectPrinter());
    std::vector<ConnectionState> states;
    test::ScopedSubscription sub =
        connector.connectionStateStream().listen([&](const ConnectionState& s) { states.push_back(s); });
    // The latency keeps the send in flight, so that the link can drop between the start of the
    // write and its end.
    service.connection->sendLatencyMs = 10;
    ProgressRecord progress(connector.writeToDevice("label"));
    flushEvents();
    service.connection->dropLink();
    advance(10);
    ASSERT_TRUE(spinUntil([&] { return progress.done && !states.empty(); }));
    // The progress stays at 0: a write cut short must not report 100 before its error.
    EXPECT_EQ(progress.values, std::vector<double>{0});
    ASSERT_EQ(progress.errors.size(), 1u);
    EXPECT_EQ(progress.errorText(), "Printer disconnect");
    EXPECT_THROW(std::rethrow_exception(progress.errors.front()), PrinterDisconnectException);
    EXPECT_EQ(states, std::vector<ConnectionState>{ConnectionState::disconnected});
}

TEST_F(ClassicConnectorTest, DisconnectFinishesTheLinkAndTheReaderGetsAFreshStream) {
    ASSERT_TRUE(connectPrinter());
    // Taken before the disconnect, because the connector hands out a different stream afterwards.
    // A reader that holds the old one sees it closed and has to ask again.
    auto before = connector.readFromDeviceStream();
    await(connector.disconnect());
    EXPECT_EQ(service.connection->finishCalls, 1);
    EXPECT_TRUE(before.isClosed());
    EXPECT_FALSE(connector.readFromDeviceStream().isClosed());
}

// Without a Bluetooth adapter (this machine and CI: no kernel Bluetooth sockets, no bluetoothd), a
// classic scan fails at once.
TEST(QtClassicBluetoothNoAdapter, AScanStartFailsAtOnce) {
    // The test needs a machine without an adapter, so a present one, or the mock switched on
    // through the environment, skips it instead of failing it.
    if (qEnvironmentVariableIsSet("QP_BLUEZ_MOCK") || !QBluetoothLocalDevice::allDevices().isEmpty())
        GTEST_SKIP() << "a Bluetooth adapter is present";
    QtClassicBluetoothService classic;
    // The failure is thrown by the call itself, not delivered later through a stream.
    EXPECT_THROW(classic.startScan(), ClassicBluetoothException);
}

}  // namespace
