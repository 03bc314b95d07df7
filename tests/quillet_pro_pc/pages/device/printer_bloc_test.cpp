// The printer state holder over the real SDK facade and scriptable connectors: start-up, states
// and getters, discovery, connection and the Wi-Fi printer set-up link.
#include <functional>

#include "norvo_printer/isa/ipp_isa.h"
#include "norvo_printer/isa/tspl.h"
#include "printer_fixture.h"
#include "quillet_pro_pc/core/global_session.h"

namespace qp::test {
namespace {

using namespace std::chrono_literals;

// Drives the state holder by posting events and watching what comes out: recorded states, toasts,
// and call counters on scripted USB, BLE and IPP connectors. An event passes through the holder to
// the SDK facade and on to a connector, and the outcome returns as a new state. Pauses and limits
// run on a clock that the tests move by hand, so a test first lets the event settle, which arms
// the timer, and then advances. Scripted replies and gates must be set before the event that uses
// them. Lists inside the states are shared and live, whereas the other fields are snapshots.
class PrinterBlocTest : public PrinterBlocFixture {
  protected:
    // Connects `device` through the holder and waits for the session.
    void connectThrough(const PrinterDeviceModelPtr& device) {
        // The event has to be handled before the clock moves; otherwise the pause would not be
        // armed yet and the advance would pass without effect.
        bloc->add(PrinterEventConnectPrinter{device});
        settle();
        advance(PrinterBloc::kConnectPauseMs);
        // Both conditions matter: the session can exist while the holder is still finishing, and a
        // connect posted during that time is refused. A failed assertion here leaves only this
        // helper, not the calling test.
        ASSERT_TRUE(spinUntil([&] { return NorvoPrinter::printerCommands() && !bloc->isConnectLocked(); }));
        settle();
    }
    // Counts over the recorded history, because a toast state is soon replaced by the next one and
    // the current state would miss it.
    int toastStatesWith(const QString& text) const {
        return int(std::count_if(states.begin(), states.end(), [&](const PrinterBlocState& s) {
            return s.kind == PrinterBlocState::Kind::toast && s.message == text;
        }));
    }
};

TEST_F(PrinterBlocTest, InitInstallsTheModelsInOrderThenListensAndEveryStateCountsUp) {
    start();
    const auto& registry = PrinterTemplatesUtil::printerInfoTemplates();
    ASSERT_EQ(registry.size(), 25u);
    // Compared index by index, so a model installed out of order fails even when the set of models
    // is right.
    for (size_t i = 0; i < registry.size(); ++i) {
        EXPECT_EQ(registry[i]->customerName,
                  LocalSupportPrinterExt::templateOf(PrinterBloc::supportedPrinters()[i]).customerName);
    }
    EXPECT_EQ(PrinterBloc::supportedPrinters().front(), LocalSupportPrinter::LM02);
    EXPECT_EQ(PrinterBloc::supportedPrinters().back(), LocalSupportPrinter::LM34_Pelsa);
    EXPECT_EQ(usb.initCalls, 1);
    ASSERT_FALSE(states.empty());
    // Versions rise by exactly one, so a skipped or repeated number would reveal a state that was
    // lost or published twice.
    for (size_t i = 1; i < states.size(); ++i) {
        EXPECT_EQ(states[i].version, states[i - 1].version + 1);
        EXPECT_TRUE(states[i].isBTOn);
    }

    // Two plain state changes: two states that differ only in the version, sharing the live lists.
    const size_t before = states.size();
    bloc->add(PrinterEventStateChange{});
    bloc->add(PrinterEventStateChange{});
    settle();
    ASSERT_EQ(states.size(), before + 2);
    PrinterBlocState first = states[before];
    PrinterBlocState second = states[before + 1];
    // The version takes part in equality, which keeps two otherwise identical changes distinct for
    // listeners.
    EXPECT_NE(first, second);
    // These are copies, so levelling the version leaves the recorded history untouched.
    second.version = first.version;
    EXPECT_EQ(first, second);
    // Compares pointers, not contents: the older state and the current one hold the same list
    // object.
    EXPECT_EQ(first.scanResults.get(), state().scanResults.get());

    // Stopping the status listening is accepted and changes nothing.
    bloc->add(PrinterEventStopListenPrinterState{});
    settle();
    EXPECT_EQ(states.size(), before + 2);
}

TEST_F(PrinterBlocTest, FailedStartUpRegistersNoListenerAndAsksNoTemplates) {
    // Must be set before start, since initialization happens there.
    usb.failInit = true;
    start(false);
    spinFor(100ms);  // a window for a wrong listener or template request to show
    EXPECT_FALSE(bloc->listenersRegistered());
    EXPECT_EQ(templateRequests(), 0u);
    EXPECT_EQ(state().kind, PrinterBlocState::Kind::initial);
}

TEST_F(PrinterBlocTest, GettersReadTheSessionAndPreferTheSelectedQueue) {
    start();
    // Without a session the ranges read as zero and there is no name, so callers get values
    // instead of a failure.
    EXPECT_EQ(state().maxDensity(), 0);
    EXPECT_EQ(state().minSpeed(), 0.0);
    EXPECT_EQ(state().currentSelectOrConnectedPrinterName(), std::nullopt);
    auto unnamed = usbPrinter(1, 4);
    // With the device name empty, the getter has to fall back to the template: its displayed name
    // if set, otherwise its customer name.
    unnamed->macLibusbDeviceModel->deviceName.clear();
    connectThrough(unnamed);
    EXPECT_EQ(state().maxDensity(), 15);
    EXPECT_EQ(state().minDensity(), 0);
    EXPECT_EQ(state().minSpeed(), 0.5);
    EXPECT_EQ(state().maxSpeed(), 8.0);
    const BasePrinterInfoTemplate& t = *unnamed->printerInfoTemplate;
    EXPECT_EQ(state().currentSelectOrConnectedPrinterName(), t.appDisplayedName.value_or(t.customerName));
    PrinterBlocState withQueue = state();
    // The queue is set on a copy while the printer is still connected, so both names are available
    // and the queue's wins.
    withQueue.selectedMacSystemPrinter = SystemProfilerModel{QStringLiteral("Office"), QStringLiteral("ipp://x/o")};
    EXPECT_EQ(withQueue.currentSelectOrConnectedPrinterName(), QStringLiteral("Office"));
}

TEST_F(PrinterBlocTest, LiveListsShowLaterChangesInEarlierStates) {
    start();
    // Taken before the scan; it copies the pointer to the list, not the list itself.
    const PrinterBlocState early = state();
    usb.scanResults = {usbPrinter(1, 4)};
    bloc->add(PrinterEventStartScan{});
    ASSERT_TRUE(spinUntil([&] { return state().scanResults->size() == 1; }));
    EXPECT_EQ(early.scanResults->size(), 1u);
}

TEST_F(PrinterBlocTest, WifiOffBeforeTheFirstScanOnlyStopsDiscoveryLaterAlsoDisconnectsANetworkPrinter) {
    start();
    auto network = blePrinter(QStringLiteral("10.0.0.9"), QStringLiteral("AP"));
    // This connection type is what routes the printer to the IPP connector, as the connector check
    // below confirms, although the model comes from the BLE helper.
    network->availableConnectTypes = {ConnectType::wifiAp};
    auto connectNetwork = [&] {
        bloc->add(PrinterEventConnectPrinter{network});
        settle();
        advance(PrinterBloc::kConnectPauseMs);
        ASSERT_TRUE(spinUntil([&] { return NorvoPrinter::printerCommands() && !bloc->isConnectLocked(); }));
        settle();
    };
    connectNetwork();
    EXPECT_EQ(NorvoPrinter::printerCommands()->printerConnector(), &ipp);
    // A baseline is needed because connecting may already have stopped discovery.
    const int stops = ipp.stopScanCalls;
    wifiAdapter.set(ConnectorState::off);
    settle();
    EXPECT_FALSE(state().isWifiOn);
    EXPECT_GT(ipp.stopScanCalls, stops);
    // No scan has been started in this test yet, so the loss of Wi-Fi leaves the open session
    // alone.
    EXPECT_EQ(ipp.disconnectCalls, 0);
    EXPECT_TRUE(NorvoPrinter::printerCommands());

    // Once a scan has started, Wi-Fi going off also ends the network printer's connection.
    await(NorvoPrinter::disconnect());
    wifiAdapter.set(ConnectorState::on);
    bloc->add(PrinterEventStartScan{});
    // False here means that a scan really began, which is the condition for the stricter handling
    // below.
    ASSERT_TRUE(spinUntil([&] { return state().isWaitingForScanStart == false; }));
    bloc->add(PrinterEventStopScan{});
    settle();
    connectNetwork();
    // The disconnect made above is already counted, so the check looks for one more than this
    // value.
    const int disconnects = ipp.disconnectCalls;
    wifiAdapter.set(ConnectorState::off);
    ASSERT_TRUE(spinUntil([&] { return ipp.disconnectCalls == disconnects + 1; }));
    EXPECT_FALSE(NorvoPrinter::printerCommands());
}

// ---------------------------------------------------------------- discovery

TEST_F(PrinterBlocTest, WithoutBluetoothTheNoticeShowsAndUsbPrintersAreStillFound) {
    start();
    bleAdapter.now = ConnectorState::off;
    usb.scanResults = {usbPrinter(1, 4)};
    bloc->add(PrinterEventStartScan{});
    // Scanning is reported as on although Bluetooth is off, because the USB search alone is enough
    // to count as running.
    ASSERT_TRUE(spinUntil([&] { return state().scanResults->size() == 1 && state().isBTScanning == true; }));
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0], QStringLiteral("The Bluetooth of the current device is not available, please check the "
                                        "Bluetooth related settings"));
    EXPECT_EQ(state().isBTScanning, true);
    EXPECT_EQ(state().isWaitingForScanStart, false);
}

TEST_F(PrinterBlocTest, ThreeUnconfirmedStartsEachBeginEmptyWithAStopBetweenThenIdle) {
    start();
    // With all three connectors silent about scanning, no start can be confirmed and the holder
    // has to retry.
    for (ScriptedConnector* c : {&usb, &ble, &ipp}) {
        c->reportsScanning = false;
    }
    const auto a = usbPrinter(1, 4), b = usbPrinter(1, 5), c = usbPrinter(1, 6);
    // Each attempt is given a different printer, so one left over from an earlier attempt would
    // show in the final list.
    usb.scanResults = {a};
    bloc->add(PrinterEventStartScan{});
    settle();
    // The flag has three values: empty while a start is pending, true once it is confirmed, and
    // false when idle.
    EXPECT_EQ(state().isBTScanning, std::nullopt);
    EXPECT_TRUE(bloc->isScanLocked());
    usb.scanResults = {b};
    // One millisecond short of the wait, so the retry must not have happened; the next step
    // completes it.
    advance(PrinterBloc::kScanStartWaitMs - 1);
    EXPECT_EQ(usb.scanCalls, 1);
    advance(1);
    ASSERT_TRUE(spinUntil([&] { return usb.scanCalls == 2; }));
    // The unconfirmed attempt is stopped before the next begins, so three attempts have two stops
    // between them.
    EXPECT_EQ(usb.stopScanCalls, 1);
    usb.scanResults = {c};
    advance(PrinterBloc::kScanStartWaitMs);
    ASSERT_TRUE(spinUntil([&] { return usb.scanCalls == 3; }));
    EXPECT_EQ(usb.stopScanCalls, 2);
    // The third wait also runs out. There is no fourth attempt; the lock is released so that a
    // later scan can start.
    advance(PrinterBloc::kScanStartWaitMs);
    ASSERT_TRUE(spinUntil([&] { return !bloc->isScanLocked(); }));
    settle();
    EXPECT_EQ(usb.scanCalls, 3);
    EXPECT_EQ(state().isBTScanning, false);
    ASSERT_EQ(state().scanResults->size(), 1u);  // each attempt began with an empty list
    EXPECT_EQ(state().scanResults->front(), c);
    // Still waiting, because no start was ever confirmed; only the scanning flag went back to
    // idle.
    EXPECT_EQ(state().isWaitingForScanStart, true);
}

TEST_F(PrinterBlocTest, DiscoveryStopsFifteenSecondsAfterItStartedAndKeepsTheFirstOfDuplicates) {
    start();
    const auto first = usbPrinter(1, 4);
    bloc->add(PrinterEventStartScan{});
    bloc->add(PrinterEventStartScan{});  // refused: the first holds the lock
    ASSERT_TRUE(spinUntil([&] { return state().isBTScanning == true; }));
    EXPECT_EQ(usb.scanCalls, 1);
    usb.found(first);
    usb.found(usbPrinter(1, 4));                            // the same printer again
    // Duplicates are judged by unique id alone: this BLE device has the id 1:4, the same as the
    // USB printer on bus 1, address 4, so it is dropped despite its different name.
    usb.found(blePrinter(QStringLiteral("1:4"), "other"));  // another one with the same unique id
    const auto second = usbPrinter(2, 1);
    usb.found(second);
    ASSERT_TRUE(spinUntil([&] { return state().scanResults->size() == 2; }));
    settle();
    // The list keeps the order of discovery and the object that was found first.
    EXPECT_EQ(*state().scanResults, (PrinterDeviceList{first, second}));

    const int stops = usb.stopScanCalls;
    // Checked on both sides of the limit: one millisecond early nothing has stopped, and the last
    // millisecond causes exactly one stop.
    advance(PrinterBloc::kSingleScanMs - 1);
    EXPECT_EQ(usb.stopScanCalls, stops);
    advance(1);
    EXPECT_EQ(usb.stopScanCalls, stops + 1);
    EXPECT_EQ(state().isBTScanning, false);
    usb.found(usbPrinter(3, 1));  // after the stop: not taken
    settle();
    EXPECT_EQ(state().scanResults->size(), 2u);
}

TEST_F(PrinterBlocTest, NoDiscoveryWhileConnected) {
    start();
    connectThrough(usbPrinter(1, 4));
    // Baseline taken after connecting, so only a scan started by the event below would change the
    // count.
    const int scans = usb.scanCalls;
    bloc->add(PrinterEventStartScan{});
    settle();
    EXPECT_EQ(usb.scanCalls, scans);
}

TEST_F(PrinterBlocTest, SystemListingReplacesTheQueuesAndAFailureEmptiesThem) {
    start();
    systemPrinters = SystemPrinterList{{QStringLiteral("A"), QStringLiteral("ipp://h/a")}};
    bloc->add(PrinterEventStartSystemScan{});
    ASSERT_TRUE(spinUntil([&] { return state().macSystemPrinters->size() == 1; }));
    // An empty optional plays the part of a failed listing, which must clear queue A rather than
    // leave it as stale data.
    systemPrinters.reset();
    bloc->add(PrinterEventStartSystemScan{});
    ASSERT_TRUE(spinUntil([&] { return state().macSystemPrinters->empty(); }));
}

// ---------------------------------------------------------------- connection

TEST_F(PrinterBlocTest, ConnectPausesThenAsksSerialAndFirmwareAndSendsTheRecord) {
    start();
    const TSPL tspl;
    // The replies are scripted before connecting because the holder asks for the serial number and
    // firmware as part of the connection.
    usb.on(tspl.getSN_CMD(), {{FakeReplies::tsplLine("SN-77")}});
    usb.on(tspl.getFirmwareVersion_CMD(), {{FakeReplies::tsplLine("V2.1")}});
    const auto printer = usbPrinter(1, 4);
    bloc->add(PrinterEventConnectPrinter{printer});
    settle();
    // The printer is published as connecting during the pause, before the connector has been
    // called.
    EXPECT_EQ(state().connectingPrinter, printer);
    advance(PrinterBloc::kConnectPauseMs - 1);
    // One millisecond before the pause ends the connector is still untouched.
    EXPECT_EQ(usb.connectCalls, 0);
    // Disconnecting is ignored while a connection is being made.
    bloc->add(PrinterEventDisconnectPrinter{});
    settle();
    EXPECT_FALSE(state().disconnectingPrinter);
    advance(1);
    // The record holds both replies, so its arrival means that the serial and firmware questions
    // have been answered.
    ASSERT_TRUE(spinUntil([&] { return connectRecords().size() == 1; }));
    EXPECT_EQ(usb.connectCalls, 1);
    EXPECT_FALSE(state().connectingPrinter);
    EXPECT_EQ(state().connectedPrinter, printer);
    EXPECT_GE(usb.stopScanCalls, 1);
    // Positions in the connector's write log show that the serial number is asked for before the
    // firmware version.
    const int snAt = int(std::find(usb.writes.begin(), usb.writes.end(), tspl.getSN_CMD()) - usb.writes.begin());
    const int fwAt =
        int(std::find(usb.writes.begin(), usb.writes.end(), tspl.getFirmwareVersion_CMD()) - usb.writes.begin());
    EXPECT_LT(snAt, fwAt);
    // Compared as text, so the unknown position must be sent as explicit nulls. For this USB
    // printer the address field carries its id, 1:4, and the connection type reads BLE.
    EXPECT_EQ(connectRecords()[0].dump(),
              Json({{"uuid", GlobalSession::uuid().toStdString()},
                    {"customerName", printer->printerInfoTemplate->customerName.toStdString()},
                    {"printerName", "LP-4"},
                    {"bluetoothAddress", "1:4"},
                    {"firmwareVersion", "V2.1"},
                    {"sn", "SN-77"},
                    {"longitude", nullptr},
                    {"latitude", nullptr},
                    {"connectType", "BLE"}})
                  .dump());
}

TEST_F(PrinterBlocTest, ASecondConnectWaitsItsTurnAndAWifiApModelSkipsThePause) {
    start();
    const auto first = usbPrinter(1, 4);
    bloc->add(PrinterEventConnectPrinter{first});
    settle();
    // The first connection is still in its pause and holds the lock. The second is refused with a
    // notice and is not queued: after the lock is released there has been one connect call, and
    // the session belongs to the first printer.
    bloc->add(PrinterEventConnectPrinter{usbPrinter(1, 5)});
    settle();
    EXPECT_EQ(toastStatesWith(QStringLiteral("Connecting And Wait")), 1);
    EXPECT_EQ(state().connectingPrinter, first);
    advance(PrinterBloc::kConnectPauseMs);
    ASSERT_TRUE(spinUntil([&] { return !bloc->isConnectLocked(); }));
    EXPECT_EQ(usb.connectCalls, 1);
    EXPECT_EQ(NorvoPrinter::printerCommands()->printerDeviceModel(), first);

    auto ap = blePrinter(QStringLiteral("AA:01"), QStringLiteral("AP"), LocalSupportPrinter::LM02,
                         [](BasePrinterInfoTemplate& t) {
                             // Listing the access-point type in the template is what removes the
                             // pause, even though this connection itself goes over BLE.
                             t.connectTypes = {ConnectType::wifiAp, ConnectType::ble};
                         });
    bloc->add(PrinterEventConnectPrinter{ap});
    ASSERT_TRUE(spinUntil([&] { return ble.connectCalls == 1; }));  // no clock move needed
    EXPECT_EQ(usb.disconnectCalls, 1);                              // the first printer went first
}

TEST_F(PrinterBlocTest, ConnectGivesUpAfterFifteenSecondsButALateConnectionStillCounts) {
    start();
    // The gate leaves the connect call unanswered until the test completes it, which is how the
    // time limit can be reached.
    usb.connectGate = Completer<bool>();
    const auto printer = usbPrinter(1, 4);
    bloc->add(PrinterEventConnectPrinter{printer});
    settle();
    // The limit is counted from the end of the pause, so the two periods are advanced one after
    // the other.
    advance(PrinterBloc::kConnectPauseMs);
    advance(PrinterBloc::kConnectLimitMs - 1);
    EXPECT_TRUE(errorToasts.empty());
    advance(1);
    ASSERT_EQ(errorToasts, std::vector<QString>{QStringLiteral("Connect Failed")});
    EXPECT_FALSE(state().connectingPrinter);
    // The lock is released when time runs out, although the connector's call is still pending;
    // otherwise no further connection could be tried.
    EXPECT_FALSE(bloc->isConnectLocked());
    // The connector succeeds after the failure has been reported, and the holder still adopts the
    // session and publishes the printer as connected.
    usb.connectGate->complete(true);
    ASSERT_TRUE(spinUntil([&] { return state().isBTPrinterConnected && state().connectedPrinter == printer; }));
}

TEST_F(PrinterBlocTest, ConnectClearsTheQueueAndEndsTheCurrentPrinterFirst) {
    start();
    // A system queue and a directly connected printer exclude each other, so a selection is made
    // here for the connection to clear.
    bloc->add(
        PrinterEventSelectMacSystemPrinter{SystemProfilerModel{QStringLiteral("Q"), QStringLiteral("ipp://h/q")}});
    ASSERT_TRUE(spinUntil([&] { return state().selectedMacSystemPrinter.has_value(); }));
    const auto a = usbPrinter(1, 4);
    connectThrough(a);
    EXPECT_FALSE(state().selectedMacSystemPrinter);
    // Cleared so that the search below sees only states from the second connection.
    states.clear();
    connectThrough(usbPrinter(1, 5));
    EXPECT_EQ(usb.disconnectCalls, 1);
    // The disconnecting printer is set only in passing, so it has to be looked for in the history;
    // by the end it is empty again.
    EXPECT_TRUE(std::any_of(states.begin(), states.end(),
                            [&](const PrinterBlocState& s) { return s.disconnectingPrinter == a; }));
    EXPECT_FALSE(state().disconnectingPrinter);
}

// A network printer lost without being asked (it stops answering, or Wi-Fi goes off once a scan
// has started) ends its session and tells the user once; a disconnect the user asks for is quiet.
TEST_F(PrinterBlocTest, ALostNetworkPrinterSaysSoOnceAndAnAskedDisconnectIsQuiet) {
    start();
    // A scan must have started once, or the loss of Wi-Fi would only stop discovery and leave the
    // session open.
    bloc->add(PrinterEventStartScan{});
    ASSERT_TRUE(spinUntil([&] { return state().isWaitingForScanStart == false; }));
    bloc->add(PrinterEventStopScan{});
    settle();
    auto network = blePrinter(QStringLiteral("10.0.0.9"), QStringLiteral("Pelsa LM34 A4"), LocalSupportPrinter::LM02,
                              [](BasePrinterInfoTemplate& t) {
                                  // The template and the device both have to name the network
                                  // route: this one sets the command language and connection types
                                  // of the model, and the device's own list is set below.
                                  t.isas = {DeviceISA::IPP};
                                  t.connectTypes = {ConnectType::wifiAp};
                              });
    network->availableConnectTypes = {ConnectType::wifiAp};
    auto connectNetwork = [&] {
        // The round that turns Wi-Fi off leaves it off, so it is switched on again before
        // connecting.
        wifiAdapter.set(ConnectorState::on);
        settle();
        // Toasts from the previous round are dropped, so the exact comparison later covers this
        // loss alone.
        errorToasts.clear();
        connectThrough(network);
        ASSERT_TRUE(spinUntil([&] { return state().isWifiPrinterConnected && state().connectedPrinter == network; }));
    };
    const std::vector<std::pair<std::string, std::function<void()>>> losses{
        {"the printer stops answering", [&] { ipp.dropLink(); }},
        {"Wi-Fi goes off", [&] { wifiAdapter.set(ConnectorState::off); }},
    };
    for (const auto& [what, lose] : losses) {
        SCOPED_TRACE(what);
        connectNetwork();
        lose();
        // The published state and the facade's session are separate, and both have to show the end
        // of the connection.
        ASSERT_TRUE(spinUntil([&] { return !state().isWifiPrinterConnected && !NorvoPrinter::printerCommands(); }));
        settle();
        // Comparing the whole list catches a second toast as well as a missing one.
        EXPECT_EQ(errorToasts, std::vector<QString>{QStringLiteral("Disconnect")});
        EXPECT_FALSE(state().connectedPrinter);
    }

    connectNetwork();
    bloc->add(PrinterEventDisconnectPrinter{});
    ASSERT_TRUE(spinUntil([&] { return !state().isWifiPrinterConnected && !NorvoPrinter::printerCommands(); }));
    settle();
    EXPECT_TRUE(errorToasts.empty());
}

// ---------------------------------------------------------------- Wi-Fi printer set-up

class WifiSetUpTest : public PrinterBlocTest {
  protected:
    // A model that offers an access point but is reached over BLE, which makes it a printer whose
    // network still has to be configured.
    PrinterDeviceModelPtr apPrinter() {
        return blePrinter(QStringLiteral("AA:BB"), QStringLiteral("AP-1"), LocalSupportPrinter::LM02,
                          [](BasePrinterInfoTemplate& t) {
                              t.isas = {DeviceISA::IPP};
                              t.connectTypes = {ConnectType::wifiAp, ConnectType::ble};
                          });
    }
    // Folds runs of equal stages into one entry, so none, connecting, connecting, connected
    // becomes three entries. A stage that returns later is listed again, which keeps a step
    // backwards visible.
    std::vector<std::optional<ApPrinterConfigState>> stages() const {
        std::vector<std::optional<ApPrinterConfigState>> out;
        for (const PrinterBlocState& s : states) {
            if (out.empty() || out.back() != s.apPrinterConfigState) {
                out.push_back(s.apPrinterConfigState);
            }
        }
        return out;
    }
};

TEST_F(WifiSetUpTest, ALinkThatCannotOpenGoesBackToNoStageWithAToast) {
    start();
    ble.connectResult = false;
    // With the start-up states gone, index 0 is the first state of the set-up.
    states.clear();
    const auto printer = apPrinter();
    ASSERT_TRUE(printer->needConfigNetwork());
    bloc->add(PrinterEventConnectApPrinterWithBT{printer});
    ASSERT_TRUE(spinUntil([&] { return toastStatesWith(QStringLiteral("Connect Failed")) == 1; }));
    settle();
    // Guards the indexing below and requires intermediate states, not only the final one.
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[0].apPrinterConfigState, ApPrinterConfigState::btConnecting);
    EXPECT_EQ(states[0].connectingPrinter, printer);
    EXPECT_FALSE(state().apPrinterConfigState);
    EXPECT_FALSE(state().connectingPrinter);
}

TEST_F(WifiSetUpTest, AnOpenLinkListsTheNetworksOnceEachAndADropThenChangesNothing) {
    start();
    // The reply names "home" twice; the published list keeps the first occurrence and the order,
    // giving home, lab.
    ble.on(IppISA().getSSIDList_CMD(), {{QByteArray("home\nlab\nhome\n")}});
    bloc->add(PrinterEventConnectApPrinterWithBT{apPrinter()});
    // Waits for the list and for the end of the search, since either condition alone could hold
    // before the other.
    ASSERT_TRUE(spinUntil([&] { return !state().scanSsidResults->isEmpty() && !state().isScanningSsid; }));
    EXPECT_EQ(*state().scanSsidResults, (QStringList{"home", "lab"}));
    EXPECT_TRUE(std::any_of(states.begin(), states.end(), [](const PrinterBlocState& s) { return s.isScanningSsid; }));
    EXPECT_EQ(stages(), (std::vector<std::optional<ApPrinterConfigState>>{
                            std::nullopt, ApPrinterConfigState::btConnecting, ApPrinterConfigState::btConnected}));
    EXPECT_FALSE(NorvoPrinter::printerCommands()) << "the set-up link is not the printer session";
    EXPECT_FALSE(state().connectedPrinter);

    const size_t before = states.size();
    ble.dropLink();
    settle();
    // Once the link has opened, losing it does not undo the stage, and no failure is reported.
    EXPECT_EQ(state().apPrinterConfigState, ApPrinterConfigState::btConnected);
    EXPECT_EQ(toastStatesWith(QStringLiteral("Connect Failed")), 0);
    EXPECT_GT(states.size(), before);  // the connection state itself is published
}

TEST_F(WifiSetUpTest, ALinkLostWhileOpeningClosesTheSetUpWithTwoFailures) {
    start();
    // Holds the link in its opening stage, so that the drop arrives before the connect call has
    // returned.
    ble.connectGate = Completer<bool>();
    bloc->add(PrinterEventConnectApPrinterWithBT{apPrinter()});
    ASSERT_TRUE(spinUntil([&] { return state().apPrinterConfigState == ApPrinterConfigState::btConnecting; }));
    // The drop is handled at once: one failure is reported and the link is closed, while the
    // connect call is still waiting.
    ble.dropLink();
    ASSERT_TRUE(spinUntil([&] { return toastStatesWith(QStringLiteral("Connect Failed")) == 1; }));
    EXPECT_EQ(ble.disconnectCalls, 1);
    // Now the pending call returns false and reports its own failure, which is why two are
    // expected for one lost link.
    ble.connectGate->complete(false);
    ASSERT_TRUE(spinUntil([&] { return toastStatesWith(QStringLiteral("Connect Failed")) == 2; }));
    settle();
    // Both failures leave the set-up fully closed, with no stage and no network list for the next
    // attempt to inherit.
    EXPECT_FALSE(state().apPrinterConfigState);
    EXPECT_TRUE(state().scanSsidResults->isEmpty());
    // Later reports of a lost link are ignored until a link opens again.
    ble.dropLink();
    settle();
    EXPECT_EQ(toastStatesWith(QStringLiteral("Connect Failed")), 2);
}

}  // namespace
}  // namespace qp::test
