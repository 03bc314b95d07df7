// The BLE-module connector: found by the common scan, linked, written and read through the module
// bridges, whose native side is an in-process stand-in.
#include "norvo_printer/connector/feasy_or_ivt_connector.h"

#include "bluetooth_fixture.h"
#include "support/fake_ble_module_native.h"
#include "support/scoped_subscription.h"

using namespace qp;
using namespace qp::test;
using feasy_ble::ConnectState;
using feasy_ble::FeasyBle;
using feasy_ble::FeasyBleCodec;
using feasy_ble::Peripheral;

namespace {

const QString kFeasyAddress = QStringLiteral("AA:BB:CC:00:00:09");
const QString kFeasyName = QStringLiteral("LM02-0009");

// Only the identifier is filled in; the other fields keep their defaults. The Feasy connect test
// reads it back through identifier().
Peripheral feasyPeripheral(const QString& id) {
    Peripheral p;
    p.peripheral.identifier = id;
    return p;
}

class ModuleConnectorTest : public BluetoothTest {
  protected:
    void SetUp() override {
        BluetoothTest::SetUp();
        // The module SDKs: scans report the printer's module, links come up, sends are accepted.
        ivtNative.onCall = [this](const FakeBleModuleNative::Call& c) {
            const QVariant me = QVariant::fromValue(
                IvtCBPeripheral{kFeasyAddress, kFeasyName, -40, IvtPeripheralState::disconnected, {}});
            // reportModule is read when the scan starts, so clearing it silences later scans but
            // does not take back a report already queued.
            if (c.method == "startScan" && reportModule)
                ivtNative.later([this, me] { ivtNative.callback("scanResult", {me}); });
            if (c.method == "connect") ivtNative.later([this, me] { ivtNative.callback("connectResult", {me, true}); });
            if (c.method == "discoverServices")
                ivtNative.later([this, me] {
                    // Both main services are offered whatever kind is being connected, which
                    // leaves the choice to the connector; the UUID it picked shows up in the
                    // arguments of startService.
                    ivtNative.callback(
                        "discoverServicesResult",
                        {me, QVariantList{"FF00", QString::fromLatin1(FeasyOrIvtConnector::kCommonMainService)}});
                });
            // The result echoes the UUID that was asked for. The call is captured by value because
            // the queued lambda runs after the reference c is gone.
            if (c.method == "startService")
                ivtNative.later([this, me, c] {
                    ivtNative.callback("startServiceResult", {me, c.arguments[1], true});
                });
            if (c.method == "send") {
                // The call is already counted when this handler runs, hence the minus one: with
                // refuseSend = 1 the second send gives 2 - 1 = 1 and is refused. The default -1
                // matches no send. The decision is taken here and not in the queued lambda, where
                // a further send could have moved the count.
                const bool accept = refuseSend != ivtNative.count("send") - 1;
                ivtNative.later([this, accept] { ivtNative.callback("sendResult", {accept}); });
            }
            if (c.method == "disconnect") ivtNative.later([this, me] { ivtNative.callback("disconnectResult", {me}); });
        };
        feasyNative.reply("startScan", {.result = true});
        feasyNative.onCall = [this](const FakeBleModuleNative::Call& c) {
            const QVariant me = QVariant::fromValue(feasyPeripheral(kFeasyAddress));
            if (c.method == "startScan" && reportModule)
                feasyNative.later([this, me] { feasyNative.callback("scanResult", {me, false}); });
            if (c.method == "connect")
                feasyNative.later([this, me] {
                    feasyNative.callback("connectResult", {me, QVariant::fromValue(ConnectState::success)});
                });
            if (c.method == "send")
                feasyNative.later([this, me] { feasyNative.callback("sendResult", {me, true, true}); });
            if (c.method == "disconnect")
                feasyNative.later([this, me] { feasyNative.callback("disconnectResult", {me}); });
        };
        await(connector.init());
    }

    // Only the kind differs between the devices made here, so any difference in bridge or service
    // comes from it alone.
    PrinterDeviceModelPtr device(BluetoothDevice3rdType kind) {
        return btDevice(kFeasyAddress, kFeasyName, {}, ConnectType::ble, BluetoothModel::ble, kind);
    }
    // Starts the connect without waiting for its end, so that a test can step time or inject
    // module data while it is under way. The flush lets it run up to its first wait.
    std::shared_ptr<Launched<bool>> startConnect(BluetoothDevice3rdType kind) {
        auto result = launch(connector.connect(device(kind)));
        flushEvents();
        return result;
    }
    // Steps time by 100 ms until the connect ends, 7 s at most, which leaves room for the 5 s wait
    // for a module report and the 500 ms of quiet after the link is up. A connect that ended with
    // an error has no value and counts as false.
    bool connectModule(BluetoothDevice3rdType kind) {
        auto result = startConnect(kind);
        for (int i = 0; i < 70 && !result->done; ++i) advance(100);
        EXPECT_TRUE(result->done);
        return result->value.value_or(false);
    }

    bool reportModule = true;
    int refuseSend = -1;  // index of a refused IVT package
    BinaryMessenger messenger;
    IvtBle ivt{&messenger};
    FeasyBle feasy{&messenger};
    FakeBleModuleNative ivtNative{
        messenger,
        "ivt_ble",
        "IvtBleHostApi",
        "IvtBleCallbackApi",
        &IvtBleCodec::instance(),
        {"startScan", "stopScan", "connect", "disconnect", "discoverServices", "startService", "send"}};
    // There is no discoverServices or startService on this side: a Feasy link is up with
    // connectResult alone, so no main service is chosen for it.
    FakeBleModuleNative feasyNative{messenger,
                                    "feasy_ble",
                                    "FeasyBleHostApi",
                                    "FeasyBleCallbackApi",
                                    &FeasyBleCodec::instance(),
                                    {"startScan", "stopScan", "connect", "disconnect", "send"}};
    ScriptedBleCentral central;
    FeasyOrIvtConnector connector{central, [this]() -> IvtBle& { return ivt; },
                                  [this]() -> FeasyBle& { return feasy; }};
};

TEST_F(ModuleConnectorTest, TheCommonScanReportsPrintersWithTheModuleKindOfTheirAdvertisement) {
    std::vector<PrinterDeviceModelPtr> found;
    test::ScopedSubscription sub =
        connector.startScan().listen([&](const PrinterDeviceModelPtr& p) { found.push_back(p); });
    // Each peripheral stands for one way to tell the kind: company id 0x4359 gives common, the
    // advertised services fff0 and fff1 give ivt, company id 0x5242 gives ble_5804, and a known
    // name with neither falls to feasy. "Speaker" has no printer's name and must not be reported,
    // hence four results from five peripherals.
    central.addPeripheral("1", "LM02-1").manufacturerData = {{0x4359, "x"}};
    central.addPeripheral("2", "LM02-2").advertisedServices = {"fff0", "fff1"};
    central.addPeripheral("3", "LM02-3").manufacturerData = {{0x5242, "y"}};
    central.addPeripheral("4", "LM02-4");
    central.addPeripheral("5", "Speaker");
    central.advertise({"1", "2", "3", "4", "5"});
    ASSERT_TRUE(spinUntil([&] { return found.size() == 4; }));
    std::vector<BluetoothDevice3rdType> kinds;
    for (const auto& p : found) kinds.push_back(p->bluetoothDeviceModels->front().bluetoothDevice3rdType());
    EXPECT_EQ(kinds,
              (std::vector<BluetoothDevice3rdType>{BluetoothDevice3rdType::common, BluetoothDevice3rdType::ivt,
                                                   BluetoothDevice3rdType::ble_5804, BluetoothDevice3rdType::feasy}));
    // The module scans run too, but only feed the connector's peripheral lists.
    ASSERT_TRUE(
        spinUntil([&] { return connector.ivtPeripherals().size() == 1 && connector.feasyPeripherals().size() == 1; }));
    EXPECT_EQ(central.startScanCalls, 1);
    await(connector.stopScan());
    EXPECT_EQ(central.stopScanCalls, 1);
    // Stopping the common scan has to end both module scans too. Their stop calls travel through
    // the bridges and may arrive a little later, so they are waited for.
    ASSERT_TRUE(spinUntil([&] { return ivtNative.count("stopScan") == 1 && feasyNative.count("stopScan") == 1; }));
}

TEST_F(ModuleConnectorTest, TheModuleKindChoosesTheBridgeAndTheMainService) {
    struct Case {
        BluetoothDevice3rdType kind;
        const char* mainService;  // none: Feasy
    };
    const Case cases[] = {
        {BluetoothDevice3rdType::common, "49535343-FE7D-4AE5-8FA9-9FAFD205E455"},
        {BluetoothDevice3rdType::ivt, "FF00"},
        {BluetoothDevice3rdType::ble_5804, "FF00"},
        {BluetoothDevice3rdType::feasy, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(bluetoothDevice3rdTypeName(c.kind).toStdString());
        // Calls add up over the whole loop, so each round compares with the count before it: the
        // three IVT rounds go from 0 to 3 connects, and the Feasy round from 0 to 1.
        const int ivtConnects = ivtNative.count("connect");
        const int feasyConnects = feasyNative.count("connect");
        ASSERT_TRUE(connectModule(c.kind));
        ASSERT_TRUE(connector.currentDevice());
        EXPECT_EQ(connector.currentDevice()->bluetoothDevice3rdType(), c.kind);
        if (c.mainService) {
            EXPECT_EQ(ivtNative.count("connect"), ivtConnects + 1);
            EXPECT_EQ(ivtNative.callsOf("startService").back().arguments[1], QString::fromLatin1(c.mainService));
        } else {
            EXPECT_EQ(feasyNative.count("connect"), feasyConnects + 1);
            EXPECT_EQ(feasyNative.callsOf("connect").back().arguments[0].value<Peripheral>().identifier(),
                      kFeasyAddress);
        }
        await(connector.disconnect());
        // Lets the queued disconnectResult arrive in this round, so that it cannot fall into the
        // next kind's connect.
        flushEvents();
    }
}

TEST_F(ModuleConnectorTest, ConnectWaitsForAFreshReportOfTheModuleAtMostFiveSeconds) {
    // Reported before the connect: the lists are cleared, so that report does not count.
    auto scan = connector.startScan();
    ASSERT_TRUE(spinUntil([&] { return connector.ivtPeripherals().size() == 1; }));
    reportModule = false;
    auto result = startConnect(BluetoothDevice3rdType::ivt);
    EXPECT_TRUE(connector.ivtPeripherals().empty());
    // 49 steps make 4900 ms, with the connect still waiting; the next step reaches 5000 ms and
    // ends it.
    for (int i = 0; i < 49; ++i) advance(100);
    EXPECT_FALSE(result->done);
    advance(100);
    ASSERT_TRUE(result->done);
    // The value is an optional, so this also demands that the connect returned false and did not
    // end with an error.
    EXPECT_EQ(result->value, false);
    EXPECT_EQ(ivtNative.count("connect"), 0);
    ASSERT_TRUE(spinUntil([&] { return ivtNative.count("stopScan") >= 1; }));
}

TEST_F(ModuleConnectorTest, ModuleDataDuringTheDrainNeverReachesTheReaderAndConnectedFollowsTheDrain) {
    std::vector<QByteArray> received;
    test::ScopedSubscription sub =
        connector.readFromDeviceStream().listen([&](const QByteArray& b) { received.push_back(b); });
    std::vector<ConnectionState> states;
    test::ScopedSubscription stateSub =
        connector.connectionStateStream().listen([&](const ConnectionState& s) { states.push_back(s); });
    auto result = startConnect(BluetoothDevice3rdType::ivt);
    ASSERT_TRUE(spinUntil([&] { return ivtNative.count("startService") == 1; }));
    flushEvents();
    ivtNative.callback("receiveData", {QByteArray("old")});
    flushEvents();
    advance(300);
    ivtNative.callback("receiveData", {QByteArray("older")});
    flushEvents();  // the quiet time restarts when the connector takes the data
    // "older" came 300 ms after "old", so this is 799 ms after the first data. A quiet time of 500
    // ms that did not restart would have ended already; the restarted one ends with the next
    // millisecond.
    advance(499);
    EXPECT_FALSE(result->done);
    EXPECT_TRUE(states.empty());
    advance(1);
    ASSERT_TRUE(spinUntil([&] { return result->done && !states.empty(); }))
        << result->done << " " << states.size() << " " << result->errorText();
    EXPECT_EQ(result->value, true);
    EXPECT_EQ(states, std::vector<ConnectionState>{ConnectionState::connected});
    ivtNative.callback("receiveData", {QByteArray("fresh")});
    ASSERT_TRUE(spinUntil([&] { return !received.empty(); }));
    // Comparing the whole list also shows that the drained data was dropped and not merely held
    // back until the reader was let in.
    EXPECT_EQ(received, std::vector<QByteArray>{"fresh"});
}

TEST_F(ModuleConnectorTest, WritesGoOutIn512BytePackagesWithProgressZeroAndHundred) {
    ASSERT_TRUE(connectModule(BluetoothDevice3rdType::ivt));
    QByteArray bytes;
    // 1025 bytes are two full packages and one byte over, so the last package has to be cut short.
    // Progress still has just two values, as nothing is reported between packages.
    for (int i = 0; i < 1025; ++i) bytes.append(static_cast<char>(i));
    ProgressRecord progress(connector.writeToDevice(bytes));
    ASSERT_TRUE(spinUntil([&] { return progress.done; }));
    EXPECT_EQ(progress.values, (std::vector<double>{0, 100}));
    const auto sends = ivtNative.callsOf("send");
    ASSERT_EQ(sends.size(), 3u);
    QByteArray joined;
    std::vector<int> sizes;
    for (const auto& s : sends) {
        sizes.push_back(static_cast<int>(s.arguments[1].toByteArray().size()));
        joined += s.arguments[1].toByteArray();
    }
    EXPECT_EQ(sizes, (std::vector<int>{512, 512, 1}));
    EXPECT_EQ(joined, bytes);
}

TEST_F(ModuleConnectorTest, ARefusedPackageEndsTheWriteWithSendDataError) {
    // Without a connected device the write still reports 0 before its error, and it sends nothing:
    // the send count at the end of the test covers this write too.
    ProgressRecord none(connector.writeToDevice("x"));
    ASSERT_TRUE(spinUntil([&] { return none.done; }));
    EXPECT_EQ(none.values, std::vector<double>{0});
    EXPECT_EQ(none.errorText(), "bluetooth device is null");

    ASSERT_TRUE(connectModule(BluetoothDevice3rdType::common));
    refuseSend = 1;
    // 1500 bytes would take packages of 512, 512 and 476. The second is refused, so the third is
    // never sent, the count stays at 2 and progress never reaches 100.
    ProgressRecord progress(connector.writeToDevice(QByteArray(1500, 'z')));
    ASSERT_TRUE(spinUntil([&] { return progress.done; }));
    EXPECT_EQ(progress.values, std::vector<double>{0});
    EXPECT_EQ(progress.errorText(), "send data error");
    EXPECT_EQ(ivtNative.count("send"), 2);
}

}  // namespace
