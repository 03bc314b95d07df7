// IPP connector and DNS-SD discovery with a fake browser, a fake pinger and fake reachability.
#include "norvo_printer/connector/ipp_connector.h"

#include <gtest/gtest.h>

#include <QNetworkInformation>
#include <QTimer>
#include <deque>
#include <map>

#include "norvo_printer/printer_info_template/printer_templates_util.h"
#include "support/event_loop.h"
#include "support/scoped_subscription.h"

namespace qp {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::spinFor;
using test::spinUntil;

// Runs IppDnsDiscover and IppConnector against scripted fakes, then tries IcmpPinger and
// QtNetworkReachability on the machine itself. Services go in through announce() on the browse
// that FakeBrowser last handed out; the discovery keeps the usable ones, the connector matches and
// pings them, and printers and states come back on streams. Tests spin the event loop until a
// count is reached, or for a fixed time where nothing more may arrive. A browse must have started
// before announce() is called, because current is null until then.
class FakeBrowse : public DnsSdBrowse {
  public:
    void setListener(Listener l) override { listener = std::move(l); }
    void removeListener() override { listener = nullptr; }
    QCoro::Task<void> stop() override {
        ++stops;
        if (hangOnStop) {
            // The future stays pending until a test completes the Completer kept in neverDone, so
            // the caller of stop() has to give up by its own time limit.
            Completer<void> never;
            neverDone.push_back(never);
            auto waiting = never.future();
            co_await std::move(waiting);
        }
    }
    // Calls the listener directly, so a test can check devices() on the next line without
    // spinning. After removeListener() it does nothing.
    void announce(const DnsSdService& s, DnsSdServiceStatus status = DnsSdServiceStatus::found) {
        if (listener) {
            listener(s, status);
        }
    }
    Listener listener;
    int stops = 0;
    bool hangOnStop = false;
    std::vector<Completer<void>> neverDone;
};

// Fails as many starts as failures says, then succeeds. attempts counts both kinds, and current
// changes only on success, so after a failed start it still points to the earlier browse, if there
// was one.
class FakeBrowser : public DnsSdBrowser {
  public:
    QCoro::Task<std::shared_ptr<DnsSdBrowse>> startBrowse(QString type) override {
        ++attempts;
        lastType = type;
        if (failures > 0) {
            --failures;
            // Thrown inside a coroutine, so the error reaches the caller when it awaits the task,
            // not at the call itself.
            throw std::runtime_error("daemon not running");
        }
        current = std::make_shared<FakeBrowse>();
        co_return std::shared_ptr<DnsSdBrowse>(current);
    }
    int attempts = 0;
    int failures = 0;
    QString lastType;
    std::shared_ptr<FakeBrowse> current;
};

// Each host answers as its script says: results are taken in order, the last one repeats.
class FakePinger : public Pinger {
  public:
    // Sends one scripted result per timer tick, the first after a full interval. It keeps a plain
    // pointer to its pinger, which therefore has to outlive it.
    class Session : public PingSession {
      public:
        Session(FakePinger* owner, QString host, std::chrono::milliseconds interval) : owner_(owner), host_(host) {
            QObject::connect(&timer_, &QTimer::timeout, [this] {
                // The script is looked up at every tick, so a test can replace it while a session
                // runs. A host without a script gets an empty one here and fails with "no route".
                auto& script = owner_->scripts[host_];
                PingResult r = script.empty() ? PingResult{false, "no route"} : script.front();
                // The last entry is never removed, which is what makes it repeat: {fail, ok} gives
                // fail, ok, ok and so on.
                if (script.size() > 1) {
                    script.pop_front();
                }
                results_.add(r);
            });
            timer_.start(interval);
        }
        // Counted on destruction and not in stop(), so started == stopped proves that the sessions
        // were released, not merely silenced.
        ~Session() override { ++owner_->stopped; }
        Stream<PingResult> results() override { return results_; }
        void stop() override { timer_.stop(); }

      private:
        FakePinger* owner_;
        QString host_;
        QTimer timer_;
        Stream<PingResult> results_;
    };
    std::unique_ptr<PingSession> start(const QHostAddress& host, std::chrono::milliseconds interval,
                                       std::chrono::milliseconds) override {
        ++started;
        return std::make_unique<Session>(this, host.toString(), interval);
    }
    void answers(const QString& host) { scripts[host] = {{true, ""}}; }
    void silent(const QString& host) { scripts[host] = {{false, "timed out"}}; }
    std::map<QString, std::deque<PingResult>> scripts;
    int started = 0;
    int stopped = 0;
};

// now answers the direct question, while changes plays later network switches. Adding to changes
// leaves now as it was.
class FakeReachability : public NetworkReachability {
  public:
    QCoro::Task<std::vector<NetworkConnectionKind>> checkConnectivity() override {
        co_return std::vector<NetworkConnectionKind>(now);
    }
    BroadcastStream<std::vector<NetworkConnectionKind>> onConnectivityChanged() override { return changes; }
    std::vector<NetworkConnectionKind> now{NetworkConnectionKind::wifi};
    BroadcastStream<std::vector<NetworkConnectionKind>> changes;
};

// Builds a service that passes the discovery's filter unless an argument spoils it. An empty
// uuidKey leaves the UUID entry out, but ty is left out only for a null QString; an empty string
// would still write an empty ty. The uuid follows the name: "a" gives "uuid-a".
DnsSdService service(const QString& name, const QString& address, const QString& ty = "Quillet LM34 A4",
                     const QString& uuidKey = "UUID") {
    DnsSdService s;
    s.name = name;
    s.hostName = name + ".local";
    s.port = 631;
    s.addresses = QStringList{address};
    std::vector<std::pair<QString, std::optional<QByteArray>>> txt{{"rp", QByteArray("ipp/print")}};
    if (!uuidKey.isEmpty()) {
        txt.push_back({uuidKey, QByteArray("uuid-") + name.toLatin1()});
    }
    if (!ty.isNull()) {
        txt.push_back({"ty", ty.toLatin1()});
    }
    s.txt = txt;
    return s;
}

class IppConnectorTest : public ::testing::Test {
  protected:
    void SetUp() override { PrinterTemplatesUtil::init(); }

    // Member order matters: discover is built from browser, and connector from discover's address,
    // the pinger and the reachability. Destruction runs backwards, so the connector goes before
    // the things it uses.
    std::shared_ptr<FakeBrowser> browser = std::make_shared<FakeBrowser>();
    IppDnsDiscover discover{browser, {10ms, 100ms}};
    std::shared_ptr<FakePinger> pinger = std::make_shared<FakePinger>();
    std::shared_ptr<FakeReachability> reachability = std::make_shared<FakeReachability>();
    IppConnector connector{{&discover, pinger, reachability}, {10ms, 20ms, 150ms, 10ms, 20ms, 300us}};

    std::vector<PrinterDeviceModelPtr> found;
    // Declared after what it fills, so it ends first.
    test::ScopedSubscription foundListener;
    // Starts a scan and waits until the browse runs, as tests announce through browser->current
    // right afterwards. With a browse still running from an earlier scan the wait ends at once. A
    // failed ASSERT here leaves only this helper, not the calling test.
    void scan() {
        foundListener = connector.startScan().listen([this](const PrinterDeviceModelPtr& m) { found.push_back(m); });
        ASSERT_TRUE(spinUntil([&] { return browser->current && discover.isBrowsing(); }));
    }
};

TEST_F(IppConnectorTest, DiscoveryKeepsOnlyServicesWithUuidTyAndAnIPv4Address) {
    auto browse = await(discover.discovery());
    ASSERT_TRUE(browse);
    EXPECT_EQ(browser->lastType, "_ipp._tcp");
    auto fake = browser->current;
    fake->announce(service("a", "192.168.4.1"));
    fake->announce(service("no-ty", "192.168.4.2", QString()));
    // The key is compared with its case: "uuid" does not stand in for "UUID".
    fake->announce(service("lower-uuid", "192.168.4.3", "Quillet LM34", "uuid"));
    fake->announce(service("v6", "fe80::1"));
    // A host name in the address list is not resolved; only a literal IPv4 address counts.
    fake->announce(service("hostname", "printer.local"));
    DnsSdService noTxt = service("no-txt", "192.168.4.4");
    noTxt.txt.reset();
    fake->announce(noTxt);
    DnsSdService noPort = service("no-port", "192.168.4.5");
    noPort.port.reset();
    fake->announce(noPort);
    ASSERT_EQ(discover.devices().size(), 1u);
    EXPECT_EQ(discover.devices()[0], (IppDnsDevice{"a", "192.168.4.1", 631, "Quillet LM34 A4", "uuid-a"}));
    // A key repeated in the TXT record: its first occurrence counts.
    DnsSdService repeated = service("b", "192.168.4.6");
    repeated.txt->push_back({"ty", QByteArray("Cresto LM35 A4")});
    fake->announce(repeated);
    ASSERT_EQ(discover.devices().size(), 2u);
    EXPECT_EQ(discover.devices()[1].ty, "Quillet LM34 A4");

    // Lost: removed by address; nothing when the lost service has no address.
    DnsSdService lost = service("a", "192.168.4.1");
    // The name "a" is still there but is not used for matching, so both devices stay.
    lost.addresses.reset();
    fake->announce(lost, DnsSdServiceStatus::lost);
    EXPECT_EQ(discover.devices().size(), 2u);
    // The reverse case: an unknown name with the address of "a" removes "a" and leaves "b".
    fake->announce(service("renamed", "192.168.4.1"), DnsSdServiceStatus::lost);
    ASSERT_EQ(discover.devices().size(), 1u);
    EXPECT_EQ(discover.devices()[0].name, "b");
}

TEST_F(IppConnectorTest, BrowseStartRetriesThreeTimesAndStopWaitsAtMostTheLimit) {
    // Two starts throw and the third succeeds, hence three attempts.
    browser->failures = 2;
    EXPECT_TRUE(await(discover.discovery()));
    EXPECT_EQ(browser->attempts, 3);
    // Two callers while a browse runs get the same one.
    EXPECT_EQ(await(discover.discovery()), std::static_pointer_cast<DnsSdBrowse>(browser->current));
    EXPECT_EQ(browser->attempts, 3);

    browser->current->hangOnStop = true;
    QElapsedTimer clock;
    clock.start();
    await(discover.stopDiscovery());
    // A loose bound, well above the short limits given to the fixture, so that a slow machine does
    // not fail the test while an endless wait still does.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(discover.isBrowsing());
    for (auto& pending : browser->current->neverDone) {
        pending.complete();  // lets the abandoned stop finish
    }
    spinFor(20ms);

    IppDnsDiscover failing{browser, {10ms, 100ms}};
    // Exactly three failures: a fourth start would succeed, so the null result together with three
    // attempts shows that discovery gives up after the third.
    browser->failures = 3;
    browser->attempts = 0;
    EXPECT_EQ(await(failing.discovery()), nullptr);
    EXPECT_EQ(browser->attempts, 3);
}

// Both services are announced before anyone listens, so seen can fill only from the list the
// discovery kept, in order of arrival.
TEST_F(IppConnectorTest, NewFirstListenerGetsTheKnownDevices) {
    await(discover.discovery());
    browser->current->announce(service("a", "192.168.4.1"));
    browser->current->announce(service("b", "192.168.4.2"));
    std::vector<IppDnsDevice> seen;
    test::ScopedSubscription sub = discover.eventStream().listen([&](const IppDnsDevice& d) { seen.push_back(d); });
    ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1].name, "b");
    sub.cancel();
}

TEST_F(IppConnectorTest, AnnouncesMatchingPrintersAfterTheirPingOncePerScan) {
    pinger->answers("192.168.4.1");
    pinger->silent("192.168.4.9");
    scan();
    auto fake = browser->current;
    fake->announce(service("a", "192.168.4.1"));
    fake->announce(service("a", "192.168.4.1"));  // again while its check is in flight
    fake->announce(service("other-model", "192.168.4.2", "Some Other Printer"));
    fake->announce(service("mute", "192.168.4.9"));
    ASSERT_TRUE(spinUntil([&] { return found.size() == 1; }));
    fake->announce(service("a", "192.168.4.1"));  // after it was announced
    // Gives a wrong second announcement time to show up; checking at once would pass too early.
    spinFor(300ms);
    ASSERT_EQ(found.size(), 1u);
    const auto& model = found[0];
    EXPECT_EQ(model->availableConnectTypes, std::vector<ConnectType>{ConnectType::wifiAp});
    EXPECT_EQ(model->printerInfoTemplate->customerName, "LM34");
    EXPECT_EQ(model->ippDeviceModel->host, "192.168.4.1");
    EXPECT_EQ(model->ippDeviceModel->port, 631);
    EXPECT_EQ(model->ippDeviceModel->uuid.value(), "uuid-a");
    EXPECT_EQ(model->ippDeviceModel->ty.value(), "Quillet LM34 A4");

    // The silent printer, reported again once it answers, is announced then.
    pinger->answers("192.168.4.9");
    fake->announce(service("mute", "192.168.4.9"));
    ASSERT_TRUE(spinUntil([&] { return found.size() == 2; }));

    // A new scan announces the known services again (after their ping), from the browse's list.
    await(connector.stopScan());
    found.clear();
    // Nothing is announced to the fake here. The browse outlived stopScan(), so "a" and "mute"
    // come from its list, and "other-model" is again left out.
    scan();
    ASSERT_TRUE(spinUntil([&] { return found.size() == 2; }));
    spinFor(100ms);
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(pinger->started, pinger->stopped);
}

TEST_F(IppConnectorTest, StopScanStopsAnnouncingButLeavesTheBrowseRunning) {
    std::vector<bool> scanning;
    test::ScopedSubscription sub = connector.isScanning().listen([&](const bool& v) { scanning.push_back(v); });
    // The printer would answer a ping, so an empty found can only come from the scan having
    // stopped.
    pinger->answers("192.168.4.1");
    scan();
    await(connector.stopScan());
    browser->current->announce(service("a", "192.168.4.1"));
    spinFor(200ms);
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(discover.isBrowsing());
    EXPECT_EQ(browser->current->stops, 0);
    ASSERT_TRUE(spinUntil([&] { return scanning.size() == 2; }));
    EXPECT_EQ(scanning, (std::vector<bool>{true, false}));
}

// A device made by hand, so connect() can be tested without a scan or a template. The host is
// passed on unchecked, which lets a test give one that is no address.
PrinterDeviceModelPtr apDevice(const QString& host) {
    auto m = std::make_shared<PrinterDeviceModel>();
    m->availableConnectTypes = {ConnectType::wifiAp};
    m->ippDeviceModel = std::make_shared<const IppDeviceModel>(IppDeviceModel{"a", host, 631, "u", "Quillet LM34"});
    return m;
}

TEST_F(IppConnectorTest, ConnectNeedsAPingReplyAndWatchingDisconnectsAtTheFourthFailure) {
    std::vector<ConnectionState> states;
    test::ScopedSubscription sub =
        connector.connectionStateStream().listen([&](const ConnectionState& s) { states.push_back(s); });
    pinger->silent("192.168.4.7");
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(await(connector.connect(apDevice("192.168.4.7"))));
    // One failed ping does not end the attempt: connect() goes on waiting for a good reply until
    // its time limit.
    EXPECT_GE(clock.elapsed(), 140);
    EXPECT_FALSE(await(connector.connect(apDevice("not-an-address"))));
    spinFor(50ms);
    EXPECT_TRUE(states.empty());

    // Connect (one reply), then the watch: fail, ok, fail, ok, fail, fail → the fourth failure ends it.
    const QString host = "192.168.4.8";
    pinger->scripts[host] = {{true, ""}};
    ASSERT_TRUE(await(connector.connect(apDevice(host))));
    // Replaces the always-good script before the event loop turns again, so the watch reads it
    // from the start. The failures add up to 1, 2, 3 and 4 although a good reply follows each of
    // the first three, so success does not reset the count. The final good reply repeats, so a
    // higher limit would never be reached and the wait below would time out.
    pinger->scripts[host] = {{false, "t1"}, {true, ""}, {false, "t2"}, {true, ""},
                             {false, "t3"}, {true, ""}, {false, "t4"}, {true, ""}};
    ASSERT_TRUE(spinUntil([&] { return states.size() == 2; }, 2s));
    EXPECT_EQ(states, (std::vector<ConnectionState>{ConnectionState::connected, ConnectionState::disconnected}));
    EXPECT_EQ(connector.pingFailureCount(), 4);

    // disconnect always reports disconnected, even with nothing connected.
    await(connector.disconnect());
    ASSERT_TRUE(spinUntil([&] { return states.size() == 3; }));
    EXPECT_EQ(states.back(), ConnectionState::disconnected);
    EXPECT_EQ(pinger->started, pinger->stopped);
}

TEST_F(IppConnectorTest, WifiStateFollowsReachability) {
    std::vector<ConnectorState> states;
    test::ScopedSubscription sub =
        connector.connectorStateStream().listen([&](const ConnectorState& s) { states.push_back(s); });
    // init() reports the present state by itself: now holds wifi, so "on" arrives without any
    // change event.
    await(connector.init());
    ASSERT_TRUE(spinUntil([&] { return states.size() == 1; }));
    EXPECT_EQ(states[0], ConnectorState::on);

    reachability->changes.add({NetworkConnectionKind::ethernet});
    ASSERT_TRUE(spinUntil([&] { return states.size() == 2; }));
    reachability->changes.add({NetworkConnectionKind::ethernet});  // identical: suppressed (else a third "off")
    // Wifi anywhere in the list is enough for "on"; the vpn beside it does not matter.
    reachability->changes.add({NetworkConnectionKind::wifi, NetworkConnectionKind::vpn});
    ASSERT_TRUE(spinUntil([&] { return states.size() == 3; }));
    EXPECT_EQ(states, (std::vector<ConnectorState>{ConnectorState::on, ConnectorState::off, ConnectorState::on}));
    EXPECT_EQ(connector.connectorType(), ConnectType::wifiAp);
    EXPECT_FALSE(connector.isBTLikeConnector());
}

}  // namespace
}  // namespace qp

namespace qp {
namespace {

// The system's ICMP echo on loopback (skipped where the process may open no ICMP socket).
TEST(IcmpPingerTest, LoopbackAnswers) {
    IcmpPinger pinger;
    auto session = pinger.start(QHostAddress(QStringLiteral("127.0.0.1")), std::chrono::milliseconds(50),
                                std::chrono::milliseconds(500));
    std::vector<PingResult> results;
    test::ScopedSubscription sub = session->results().listen([&](const PingResult& r) { results.push_back(r); });
    ASSERT_TRUE(test::spinUntil([&] { return results.size() >= 2; }, std::chrono::seconds(3)));
    // A missing socket is reported as a failed result and not thrown, so the test can tell it from
    // a lost echo only by the start of the error text.
    if (results[0].error.startsWith(QStringLiteral("ICMP socket not available"))) {
        GTEST_SKIP() << results[0].error.toStdString();
    }
    EXPECT_TRUE(results[0].ok()) << results[0].error.toStdString();
    EXPECT_TRUE(results[1].ok()) << results[1].error.toStdString();
    session->stop();
}

// Making the system reachability (as the printer registry does at start) loads no backend; the first
// question loads it, and asking again changes nothing.
TEST(QtNetworkReachabilityTest, LoadsTheBackendOnlyWhenFirstAsked) {
    // The instance belongs to the whole process, so a test that ran earlier may have loaded it,
    // and then the null check below would say nothing about this class.
    if (QNetworkInformation::instance()) {
        GTEST_SKIP() << "a reachability backend was loaded earlier in this process";
    }
    QtNetworkReachability reachability;
    EXPECT_EQ(QNetworkInformation::instance(), nullptr);
    const auto first = test::await(reachability.checkConnectivity());
    QNetworkInformation* const loaded = QNetworkInformation::instance();
    if (!loaded) {
        // No backend on this system (no system bus): no connection is reported.
        EXPECT_EQ(first, std::vector<NetworkConnectionKind>{NetworkConnectionKind::none});
        return;
    }
    EXPECT_FALSE(first.empty());
    // Called only for its effect: the same instance afterwards shows that subscribing does not
    // load a second backend.
    reachability.onConnectivityChanged();
    EXPECT_EQ(QNetworkInformation::instance(), loaded);
}

}  // namespace
}  // namespace qp
