// The SDK facade and the connector registry, over fake transports.
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "norvo_printer/norvo_printer.h"
#include "norvo_printer/utils/log_file_util.h"
#include "session_fixture.h"
#include "support/scoped_subscription.h"

using namespace qp;
using namespace qp::test;
using namespace std::chrono_literals;

namespace {

// Registers four fake connectors, one for each slot of the registry, and lets the facade work on
// them. The registry holds plain pointers to members of this fixture, so TearDown has to clear it
// before they are destroyed.
class FacadeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PrinterTemplatesUtil::init();
        auto& r = NpConnectors::instance();
        r.reset();
        r.bleConnector = &ble;
        r.ippConnector = &ipp;
        r.socketConnector = &socket;
        r.macLibusbConnector = &usb;
        // A session left in the global slot would make the first connect of a test end that one
        // first, and the call counters would be wrong.
        NorvoPrinter::printerCommands().reset();
    }
    void TearDown() override {
        // First, so that deliveries still queued by the last disconnect find no listener of this test.
        for (auto& s : subscriptions) s.cancel();
        // The session's background task is stopped before the global slot lets go of the session,
        // so that it does not go on polling a fake connector.
        if (auto s = NorvoPrinter::printerCommands()) s->cancelBackgroundTask();
        NorvoPrinter::printerCommands().reset();
        NpConnectors::instance().reset();
        // A short window in which the deliveries the last disconnect queued run with the session and the
        // connectors gone (nothing tells when the last one has run).
        spinFor(20ms);
    }
    // BLE is left out of the connector lists until the support query has answered yes. Tests that
    // need it call this first.
    void supportBle() {
        // The lambda captures nothing, so its coroutine does not depend on the lambda object still
        // being alive when it runs.
        NpConnectors::instance().bleSupportQuery = []() -> QCoro::Task<bool> { co_return true; };
        await(NpConnectors::instance().init());
    }
    // What a stream delivers, kept in shared state; the subscription belongs to the fixture and ends
    // in TearDown.
    template <typename T>
    std::shared_ptr<std::vector<T>> record(Stream<T> stream) {
        auto values = std::make_shared<std::vector<T>>();
        // The callback holds the vector by shared pointer, so a delivery that arrives late does
        // not write into a dead local of the test.
        subscriptions.push_back(stream.listen([values](const T& v) { values->push_back(v); }));
        return values;
    }
    // Turns a connector list into its types, so that a test can compare both content and order in
    // one expectation.
    static std::vector<ConnectType> typesOf(const std::vector<BaseConnector*>& list) {
        std::vector<ConnectType> out;
        for (auto* c : list) out.push_back(c->connectorType());
        return out;
    }

    // Members are destroyed in reverse order, so the subscriptions declared last go before the
    // fake connectors they may listen to.
    FakePrinter ble{ConnectType::ble};
    FakePrinter ipp{ConnectType::wifiAp};
    FakePrinter socket{ConnectType::socket};
    FakePrinter usb{ConnectType::macLibusb};
    std::vector<StreamSubscription> subscriptions;
};

// A printer of one fixed model that can be reached over exactly one transport, which decides the
// fake connector that a connect ends up at.
PrinterDeviceModelPtr tsplOn(ConnectType type) { return deviceOf(LocalSupportPrinter::LM02, std::nullopt, {type}); }

// The BLE fake is registered here as well, but supportBle() was not called. The second list also
// lacks wifiAp, while socket counts as Bluetooth-like and stays in.
TEST_F(FacadeTest, BeforeInitBleIsLeftOutAndItsStateIsDisable) {
    EXPECT_EQ(typesOf(NpConnectors::instance().allAvailableConnectors()),
              (std::vector{ConnectType::wifiAp, ConnectType::socket, ConnectType::macLibusb}));
    EXPECT_EQ(typesOf(NpConnectors::instance().availableBTConnectors()),
              (std::vector{ConnectType::socket, ConnectType::macLibusb}));
    EXPECT_EQ(await(NorvoPrinter::btConnectorState()), ConnectorState::disable);
    EXPECT_TRUE(socket.isBTLikeConnector());
    EXPECT_FALSE(ipp.isBTLikeConnector());
}

TEST_F(FacadeTest, InitSetsUpTemplatesLoggingAndEveryConnectorInOrder) {
    NpConnectors::instance().bleSupportQuery = []() -> QCoro::Task<bool> { co_return true; };
    // Set to another value beforehand, so that finding Level::all afterwards proves that init()
    // changed it.
    NPLogger::setLevel(NPLogger::Level::error);
    await(NorvoPrinter::init());
    EXPECT_EQ(NPLogger::level(), NPLogger::Level::all);
    EXPECT_TRUE(NpConnectors::instance().bleSupported);
    // Exactly one call for each connector: none is forgotten and none is started twice.
    for (auto* f : {&ble, &ipp, &socket, &usb}) EXPECT_EQ(f->initCalls, 1);
    EXPECT_EQ(typesOf(NpConnectors::instance().allAvailableConnectors()),
              (std::vector{ConnectType::ble, ConnectType::wifiAp, ConnectType::socket, ConnectType::macLibusb}));
    EXPECT_FALSE(PrinterTemplatesUtil::printerInfoTemplates().empty());
}

TEST_F(FacadeTest, ScanMergesEveryConnectorAndEndsWhenAllEnded) {
    // One result from USB and two from the socket make the three expected below. The two socket
    // printers are of the same model and both are kept, so the merge drops no duplicates.
    usb.scanResults = {tsplOn(ConnectType::macLibusb)};
    socket.scanResults = {tsplOn(ConnectType::socket), tsplOn(ConnectType::socket)};
    std::vector<PrinterDeviceModelPtr> found;
    bool done = false;
    // The callbacks refer to found and done on the stack. The subscription is declared after them
    // and is therefore destroyed before them.
    test::ScopedSubscription sub = NorvoPrinter::startScan().listen(
        [&](const PrinterDeviceModelPtr& d) { found.push_back(d); }, {}, [&] { done = true; });
    // The network connector has no results, yet its stream has to end too before the merged one
    // does.
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(found.size(), 3u);
    await(NorvoPrinter::stopScan());
    EXPECT_EQ(usb.stopScanCalls + socket.stopScanCalls + ipp.stopScanCalls, 3);
}

TEST_F(FacadeTest, ConnectMakesTheSessionAndDisconnectDropsIt) {
    EXPECT_TRUE(await(NorvoPrinter::connect(tsplOn(ConnectType::macLibusb))));
    ASSERT_TRUE(NorvoPrinter::printerCommands());
    EXPECT_EQ(NorvoPrinter::printerCommands()->printerConnector(), &usb);
    // An ordinary session asks for the printer type on its own; the network set-up session further
    // down does not.
    EXPECT_TRUE(NorvoPrinter::printerCommands()->autoGetPrinterType());
    await(NorvoPrinter::disconnect());
    EXPECT_FALSE(NorvoPrinter::printerCommands());
    EXPECT_EQ(usb.disconnectCalls, 1);
    await(NorvoPrinter::disconnect());  // nothing to end
    EXPECT_EQ(usb.disconnectCalls, 1);
}

// The first entry of the device's list decides. BLE is supported and stands second, but it is not
// tried as a fallback.
TEST_F(FacadeTest, ClassicBluetoothFirstGivesFalseWithoutTouchingATransport) {
    supportBle();
    EXPECT_FALSE(await(NorvoPrinter::connect(
        deviceOf(LocalSupportPrinter::LM02, std::nullopt, {ConnectType::classicBluetooth, ConnectType::ble}))));
    for (auto* f : {&ble, &ipp, &socket, &usb}) EXPECT_EQ(f->connectCalls, 0);
}

// The old link is given up before the new one is tried, so a failed second connect leaves no
// session at all and the old one is not restored.
TEST_F(FacadeTest, SecondConnectEndsTheOldSessionFirstEvenWhenTheNewOneFails) {
    supportBle();
    ASSERT_TRUE(await(NorvoPrinter::connect(tsplOn(ConnectType::macLibusb))));
    ble.connectResult = false;
    EXPECT_FALSE(await(NorvoPrinter::connect(tsplOn(ConnectType::ble))));
    EXPECT_EQ(usb.disconnectCalls, 1);
    EXPECT_EQ(ble.connectCalls, 1);
    EXPECT_FALSE(NorvoPrinter::printerCommands());
}

TEST_F(FacadeTest, FailingOldDisconnectDropsTheSessionAndFailsConnectWithoutTryingTheNewDevice) {
    supportBle();
    ASSERT_TRUE(await(NorvoPrinter::connect(tsplOn(ConnectType::macLibusb))));
    // Switched on only after the first connect, so that it is the change of printers that runs
    // into the failure.
    usb.failDisconnect = true;
    EXPECT_EQ(failureOf(NorvoPrinter::connect(tsplOn(ConnectType::ble))), "disconnect failed");
    // The old session is gone although its disconnect failed. Otherwise the facade would go on
    // offering a link in an unknown state.
    EXPECT_FALSE(NorvoPrinter::printerCommands());
    EXPECT_EQ(ble.connectCalls, 0);
}

// The link opens before the instruction set is found to be unusable, so the facade has to close it
// again. Without the one disconnect counted here the transport would stay occupied with no session
// to end it.
TEST_F(FacadeTest, UnsupportedPrinterFailsConnectAndClosesTheLink) {
    auto device = deviceOf(LocalSupportPrinter::LM02, std::vector{DeviceISA::unknown}, {ConnectType::macLibusb});
    EXPECT_EQ(failureOf(NorvoPrinter::connect(device)), "unsupported printer");
    EXPECT_FALSE(NorvoPrinter::printerCommands());
    EXPECT_EQ(usb.disconnectCalls, 1);
    EXPECT_FALSE(usb.connected());
}

TEST_F(FacadeTest, CombinedStreamsStartAtFalseAndDisconnected) {
    auto scanning = record(NorvoPrinter::isBTScanning());
    auto states = record(NorvoPrinter::btConnectionStateStream());
    // Waits for the starting values before anything changes, so that front() is the start value
    // and not a later state.
    ASSERT_TRUE(spinUntil([&] { return !scanning->empty() && !states->empty(); }));
    EXPECT_EQ(scanning->front(), false);
    EXPECT_EQ(states->front(), ConnectionState::disconnected);
    usb.setScanning(true);
    ASSERT_TRUE(await(NorvoPrinter::connect(tsplOn(ConnectType::macLibusb))));
    // Each stream has the start value and one change. A count of exactly 2 also rules out a
    // repeated false or disconnected in between.
    ASSERT_TRUE(spinUntil([&] { return scanning->size() == 2 && states->size() == 2; }));
    EXPECT_EQ(scanning->back(), true);
    EXPECT_EQ(states->back(), ConnectionState::connected);
}

// Checks which disconnect ends which session. The counts on the Bluetooth stream serve as a clock:
// 1 at the start, 2 after the first connect, 3 after the drop, then 4 and 5 for the second
// session.
TEST_F(FacadeTest, SessionDropRulesOnTheConnectionStreams) {
    auto bt = record(NorvoPrinter::btConnectionStateStream());
    auto wifi = record(NorvoPrinter::wifiConnectionStateStream());
    ASSERT_TRUE(spinUntil([&] { return !bt->empty(); }));

    // A plain USB session survives a network disconnect and goes with a Bluetooth-like one.
    ASSERT_TRUE(await(NorvoPrinter::connect(tsplOn(ConnectType::macLibusb))));
    ASSERT_TRUE(spinUntil([&] { return bt->size() == 2; }));
    // This connector was not the one in use, but it still reports a disconnect, which is the event
    // that must leave the USB session alone.
    ipp.dropLink();
    spinFor(30ms);  // a short window for a wrong drop of the session to show
    EXPECT_TRUE(NorvoPrinter::printerCommands());
    usb.dropLink();
    ASSERT_TRUE(spinUntil([&] { return !NorvoPrinter::printerCommands(); }));

    // A session whose model is an AP printer survives the Bluetooth-like disconnect only.
    auto ap = deviceWith(LocalSupportPrinter::LM02,
                         [](BasePrinterInfoTemplate& t) {
                             t.connectTypes = {ConnectType::wifiAp, ConnectType::ble};
                         },
                         {ConnectType::macLibusb});
    ASSERT_TRUE(await(NorvoPrinter::connect(ap)));
    ASSERT_TRUE(spinUntil([&] { return bt->size() == 4; }));
    usb.dropLink();
    // Waits until the disconnect has been delivered, since checking the session any earlier would
    // prove nothing.
    ASSERT_TRUE(spinUntil([&] { return bt->size() == 5; }));
    EXPECT_EQ(*bt,
              (std::vector{ConnectionState::disconnected, ConnectionState::connected, ConnectionState::disconnected,
                           ConnectionState::connected, ConnectionState::disconnected}));
    EXPECT_TRUE(NorvoPrinter::printerCommands());
    ipp.dropLink();
    // Only the turns that drop the session: the disconnect's delivery to this test is still queued
    // when the tear-down resets the session and drops the connectors.
    ASSERT_TRUE(spinTurnsUntil([] { return !NorvoPrinter::printerCommands(); }));
    // The one entry is from the first ipp.dropLink(), so this stream, unlike the Bluetooth one,
    // has no start value.
    EXPECT_EQ(*wifi, std::vector{ConnectionState::disconnected}) << "the last disconnect is still on its way";
}

// Covers the separate session that brings a network printer online over BLE. It is handed to the
// caller and does not take the place of the current session.
TEST_F(FacadeTest, NetworkSetUpSessionOverBluetooth) {
    supportBle();
    // The device offers no BLE, so the result is an empty session and the transport is not
    // touched.
    EXPECT_FALSE(await(NorvoPrinter::connectAPPrinterWithBT(tsplOn(ConnectType::wifiAp))));
    EXPECT_EQ(ble.connectCalls, 0);
    auto device = deviceOf(LocalSupportPrinter::LM02, std::vector{DeviceISA::IPP}, {ConnectType::ble});
    auto session = await(NorvoPrinter::connectAPPrinterWithBT(device));
    ASSERT_TRUE(session);
    EXPECT_FALSE(NorvoPrinter::printerCommands()) << "not the current session";
    EXPECT_FALSE(session->autoGetPrinterType());
    EXPECT_TRUE(session->canConfigNetwork());
    session->cancelBackgroundTask();
    // From here the fake's connect fails with an error. The facade turns it into an empty session,
    // so the caller has to check the result and not catch anything.
    ble.failConnect = true;
    EXPECT_FALSE(await(NorvoPrinter::connectAPPrinterWithBT(device)));
    await(NorvoPrinter::disconnectAPPrinterWithBT());
    // One disconnect in the whole test, the explicit one above; the failed connect adds none.
    EXPECT_EQ(ble.disconnectCalls, 1);
}

TEST(SdkLogFile, CreatedOwnerOnlyInTheCacheFolderAndNeverEmptied) {
    // Qt's test mode moves the standard paths to a separate place, so the test does not write into
    // the user's real cache folder.
    QStandardPaths::setTestModeEnabled(true);
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString path = dir + "/sdk_blue_log.txt";
    QDir().mkpath(dir);
    {
        // The inner block closes the file, so its content is on disk before the logger opens the
        // same path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("kept");
    }
    LogFileUtil& first = LogFileUtil::getInstance();
    LogFileUtil& second = LogFileUtil::getInstance();
    EXPECT_EQ(&first, &second);
    // The path is set some time after getInstance() returns, hence the wait. Two calls still lead
    // to a single start of the set-up.
    ASSERT_TRUE(spinUntil([&] { return first.path().has_value(); }));
    EXPECT_EQ(first.initStarts(), 1);
    EXPECT_EQ(*first.path(), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The old content is still there, so opening an existing log does not truncate it.
    EXPECT_EQ(f.readAll(), "kept");
    QFile::remove(path);
    // With the file gone, a further init() has to create it anew, and this time it is empty.
    await(first.init());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile(path).size(), 0);
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    QFile::remove(path);
}

// The message is built by a callback, and the counter shows whether that callback ran. A dump that
// is not written therefore costs nothing to format.
TEST(SdkLogger, FormatsLazilyAndOnlyAboveItsLevel) {
    int formatted = 0;
    NPLogger::setLevel(NPLogger::Level::error);
    NPLogger::trace([&] {
        ++formatted;
        return QStringLiteral("dump");
    });
    EXPECT_EQ(formatted, 0);
    // The same call again with the level opened up, so the build type alone decides whether the
    // callback runs.
    NPLogger::setLevel(NPLogger::Level::all);
    NPLogger::trace([&] {
        ++formatted;
        return QStringLiteral("dump");
    });
#ifdef NDEBUG
    EXPECT_EQ(formatted, 0) << "release builds write warnings and errors only";
#else
    EXPECT_EQ(formatted, 1);
#endif
    // Errors stay enabled in both kinds of build.
    EXPECT_TRUE(NPLogger::isEnabled(NPLogger::Level::error));
}

}  // namespace
