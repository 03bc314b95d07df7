// The QtBluetooth layer on a real BlueZ boundary. On a machine without a Bluetooth adapter (this
// one and CI: no kernel Bluetooth sockets, no bluetoothd): BLE is unsupported, the adapter state is
// disable, a scan start fails at once and the registry lists no BLE connector (classic Bluetooth:
// classic_bluetooth_connector_test.cpp). Under
// tests/support/run_with_bluez_mock.sh (a private system bus with python3-dbusmock's bluez5
// template standing in for bluetoothd) the adapter and scan path run against a mocked adapter.
#include <QBluetoothLocalDevice>
#include <QProcess>

#include "bluetooth_fixture.h"
#include "norvo_printer/connector/ble_connector.h"
#include "norvo_printer/connector/bluetooth_connectors.h"
#include "norvo_printer/connector/qt_ble_central.h"
#include "support/scoped_subscription.h"

using namespace qp;
using namespace qp::test;
using namespace std::chrono_literals;

namespace {

bool underBluezMock() { return qEnvironmentVariableIsSet("QP_BLUEZ_MOCK"); }

TEST(QtBluetoothNoAdapter, NothingIsSupportedAndNothingHangs) {
    if (underBluezMock() || !QBluetoothLocalDevice::allDevices().isEmpty())
        GTEST_SKIP() << "a Bluetooth adapter is present";
    QtBleCentral central;
    EXPECT_FALSE(await(central.isSupported()));
    EXPECT_EQ(await(central.adapterStateNow()), BleAdapterState::unavailable);
    BLEConnector connector(central);
    EXPECT_EQ(await(connector.connectorStateNow()), ConnectorState::disable);

    auto starting = launch(central.startScan());
    ASSERT_TRUE(spinUntil([&] { return starting->done; }, 20s));
    EXPECT_TRUE(starting->error);
    EXPECT_FALSE(central.isScanningNow());
    EXPECT_FALSE(await(central.mtuNow("00:00:00:00:00:01")) != QtBleCentral::kDefaultMtu);
    EXPECT_THROW(await(central.write(BleCharacteristic{"00:00:00:00:00:01", "s", "c", {}}, "x", true, false)),
                 BleCentralException);

    auto& registry = NpConnectors::instance();
    registry.reset();
    installBluetoothConnectors();
    await(registry.init());
    EXPECT_FALSE(registry.bleSupported);
    for (BaseConnector* c : registry.allAvailableConnectors()) EXPECT_NE(c->connectorType(), ConnectType::ble);
    EXPECT_EQ(await(registry.btConnectorState()), ConnectorState::disable);
    registry.reset();
}

// Runs only under run_with_bluez_mock.sh, whose mocked adapter is "hci0" with one device.
TEST(QtBluetoothBluezMock, AdapterStateAndScanRunAgainstBluez) {
    if (!underBluezMock()) GTEST_SKIP() << "needs tests/support/run_with_bluez_mock.sh";
    QtBleCentral central;
    ASSERT_TRUE(await(central.isSupported()));
    EXPECT_EQ(await(central.adapterStateNow()), BleAdapterState::on);
    BLEConnector connector(central);
    EXPECT_EQ(await(connector.connectorStateNow()), ConnectorState::on);

    std::vector<std::vector<BleScanResult>> events;
    test::ScopedSubscription sub =
        central.scanResults().listen([&](const std::vector<BleScanResult>& r) { events.push_back(r); });
    await(central.startScan());
    EXPECT_TRUE(central.isScanningNow());
    // The mock announces a device once discovery runs.
    QProcess::execute(QStringLiteral("dbus-send"),
                      {"--system", "--print-reply", "--dest=org.bluez", "/org/bluez", "org.bluez.Mock.AddDevice",
                       "string:hci0", "string:11:22:33:44:55:66", "string:LM02-MOCK"});
    ASSERT_TRUE(spinUntil([&] { return !events.empty(); }, 20s));
    const BleScanResult& first = events.back().front();
    EXPECT_EQ(first.remoteId, QStringLiteral("11:22:33:44:55:66"));
    EXPECT_EQ(first.advertisedName, QStringLiteral("LM02-MOCK"));
    await(central.stopScan());
    EXPECT_FALSE(central.isScanningNow());
}

}  // namespace
