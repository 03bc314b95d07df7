// The Avahi browser, the discovery and the connector against a real avahi-daemon: services are
// published with libavahi-client's entry groups on a private network of the test's own (the CTest
// entry norvo_printer.dnssd runs these tests under tests/support/run_with_private_dnssd.sh), and
// withdrawn again to see them reported lost.
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <gtest/gtest.h>
#include <net/if.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "norvo_picture/utils/np_logger.h"
#include "norvo_printer/connector/ipp_connector.h"
#include "norvo_printer/printer_info_template/printer_templates_util.h"
#include "support/byte_test_util.h"
#include "support/event_loop.h"
#include "support/mdns_responder.h"
#include "support/published_dns_sd_service.h"
#include "support/scoped_subscription.h"

namespace qp {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::PublishedService;
using test::spinUntil;
using test::TxtEntries;

class PrivateDnsSdTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const QByteArray why = qgetenv("QP_PRIVATE_DNSSD_UNAVAILABLE"); !why.isEmpty()) {
            GTEST_SKIP() << "no private DNS-SD daemon: " << why.constData();
        }
        if (qgetenv("QP_PRIVATE_DNSSD") != "1") {
            GTEST_SKIP() << "needs a DNS-SD daemon of its own: run under tests/support/run_with_private_dnssd.sh "
                            "(ctest -R norvo_printer.dnssd)";
        }
        PrinterTemplatesUtil::init();
    }

    // A printer of the LM34 family as it announces itself, with a binary byte, a key without value
    // and a second "ty" that must not count (only the first occurrence of a key does).
    static TxtEntries printerTxt(const QByteArray& uuidKey = "UUID") {
        return {{"txtvers", QByteArray("1")},          {"rp", QByteArray("ipp/print")},
                {"ty", QByteArray("Quillet LM34 A4")}, {uuidKey, QByteArray("6f1c2a40-7d55-4e2b-9a0e-1b2c3d4e5f60")},
                {"note", QByteArray("Shelf \xb2", 7)}, {"TLS", std::nullopt},
                {"ty", QByteArray("Cresto LM35 A4")}};
    }
};

TEST_F(PrivateDnsSdTest, AvahiBrowserResolvesAPublishedServiceAndReportsItsRemoval) {
    AvahiDnsSdBrowser browser;
    auto browse = await(browser.startBrowse(QStringLiteral("_ipp._tcp")));
    ASSERT_TRUE(browse);
    std::vector<std::pair<DnsSdService, DnsSdServiceStatus>> events;
    // Services other tests left in the daemon's cache for a moment are not this test's.
    browse->setListener([&](const DnsSdService& s, DnsSdServiceStatus status) {
        if (s.name == "Quillet LM34-5F60") {
            events.emplace_back(s, status);
        }
    });

    PublishedService printer("Quillet LM34-5F60", 8631, printerTxt());
    ASSERT_EQ(printer.waitUntilEstablished(), "");
    ASSERT_TRUE(spinUntil([&] { return !events.empty(); }, 10s)) << "the browse saw nothing";
    const auto [found, status] = events.front();
    EXPECT_EQ(status, DnsSdServiceStatus::found);
    EXPECT_EQ(found.name, "Quillet LM34-5F60");
    EXPECT_TRUE(found.hostName.endsWith(".local")) << found.hostName.toStdString();
    EXPECT_EQ(found.port, 8631);
    ASSERT_TRUE(found.addresses && !found.addresses->isEmpty());
    EXPECT_EQ(found.addresses->first(), "127.0.0.1");  // published on loopback only
    // The TXT entries as sent, in order, a binary byte and a key without value included.
    EXPECT_EQ(found.txt, printerTxt());

    printer.withdraw();
    ASSERT_TRUE(spinUntil([&] { return events.back().second == DnsSdServiceStatus::lost; }, 10s));
    EXPECT_EQ(events.back().first.name, "Quillet LM34-5F60");
    // A removal carries no address of its own: the browse hands on the one it resolved.
    EXPECT_EQ(events.back().first.addresses, found.addresses);
    await(browse->stop());
}

TEST_F(PrivateDnsSdTest, ConnectorAnnouncesAPublishedPrinterAndDiscoveryForgetsItWhenWithdrawn) {
    // The online check pings the resolved address for real (the namespace's root may open ICMP sockets).
    IppDnsDiscover discover(std::make_shared<AvahiDnsSdBrowser>());
    IppConnector connector({&discover, std::make_shared<IcmpPinger>(), nullptr});
    std::vector<PrinterDeviceModelPtr> announced;
    test::ScopedSubscription scan =
        connector.startScan().listen([&](const PrinterDeviceModelPtr& m) { announced.push_back(m); });
    ASSERT_TRUE(spinUntil([&] { return discover.isBrowsing(); }, 10s));

    // The lower-case UUID key keeps the second one out.
    PublishedService printer("Quillet LM34-5F60", 8631, printerTxt());
    PublishedService unnamed("Quillet LM34-0000", 8632, printerTxt("uuid"));
    ASSERT_EQ(printer.waitUntilEstablished(), "");
    ASSERT_EQ(unnamed.waitUntilEstablished(), "");

    ASSERT_TRUE(spinUntil([&] { return !announced.empty(); }, 10s)) << "nothing announced";
    ASSERT_EQ(discover.devices().size(), 1u);
    const IppDnsDevice device = discover.devices().front();
    EXPECT_EQ(device.name, "Quillet LM34-5F60");
    EXPECT_EQ(device.port, 8631);
    EXPECT_EQ(device.ty, "Quillet LM34 A4");
    EXPECT_EQ(device.uuid, "6f1c2a40-7d55-4e2b-9a0e-1b2c3d4e5f60");

    ASSERT_EQ(announced.size(), 1u);
    const auto& model = *announced.front();
    ASSERT_TRUE(model.printerInfoTemplate && model.ippDeviceModel);
    EXPECT_EQ(model.printerInfoTemplate->ippPrinterNameRegExp, "^Quillet LM34.*");
    const IppDeviceModel& ipp = *model.ippDeviceModel;
    EXPECT_EQ(ipp.name, device.name);
    EXPECT_EQ(ipp.host, device.address);
    EXPECT_EQ(ipp.port, 8631);
    EXPECT_EQ(ipp.uuid, device.uuid);
    EXPECT_EQ(ipp.ty, device.ty);

    EXPECT_TRUE(await(connector.connect(announced.front())));
    await(connector.disconnect());

    printer.withdraw();
    EXPECT_TRUE(spinUntil([&] { return discover.devices().empty(); }, 10s)) << "the withdrawn printer is still listed";
    await(connector.stopScan());
    await(discover.stopDiscovery());
}

// CUPS's ippeveprinter announcing itself through the daemon as a real network printer does. Its
// "ty" is its make and model joined by a space ("-M", "-m"; "Example" and "Printer" when not given).
class IppEvePrinter {
  public:
    IppEvePrinter(const QString& name, const QStringList& makeAndModel) {
        const QString program = QStandardPaths::findExecutable(
            QStringLiteral("ippeveprinter"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        if (program.isEmpty()) {
            error_ = "ippeveprinter is not installed";
            return;
        }
        QTcpServer probe;
        probe.listen(QHostAddress::AnyIPv4, 0);
        port_ = probe.serverPort();
        probe.close();
        process_.setProgram(program);
        process_.setArguments(makeAndModel + QStringList{"-p", QString::number(port_), "-d", spool_.path(), name});
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start();
        if (!process_.waitForStarted()) {
            error_ = "ippeveprinter did not start";
        }
    }
    ~IppEvePrinter() { stop(); }
    // Ends the printer; it withdraws its services on the way out.
    void stop() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(3000);
            }
        }
    }
    const std::string& error() const { return error_; }
    quint16 port() const { return port_; }

  private:
    QTemporaryDir spool_;
    QProcess process_;
    quint16 port_ = 0;
    std::string error_;
};

TEST_F(PrivateDnsSdTest, AnIppEvePrinterIsListedByTheModelItsTyNamesAndOneOfAnotherMakeIsLeftOutWithAReason) {
    IppDnsDiscover discover(std::make_shared<AvahiDnsSdBrowser>());
    IppConnector connector({&discover, std::make_shared<IcmpPinger>(), nullptr});
    std::vector<PrinterDeviceModelPtr> announced;
    LogCapture log;
    const NPLogger::Level level = NPLogger::level();
    NPLogger::setLevel(NPLogger::Level::all);
    const std::shared_ptr<void> restoreLevel(nullptr, [level](void*) { NPLogger::setLevel(level); });
    connector.startScan().listen([&](const PrinterDeviceModelPtr& m) { announced.push_back(m); });
    ASSERT_TRUE(spinUntil([&] { return discover.isBrowsing(); }, 10s));

    // Both carry the family's name as their service name; only the first says "Quillet LM34" in "ty".
    IppEvePrinter quillet(QStringLiteral("Quillet LM34 A4"), {"-M", "Quillet", "-m", "LM34 A4"});
    IppEvePrinter example(QStringLiteral("Quillet LM34 Example"), {"-m", "Quillet LM34 B"});
    ASSERT_EQ(quillet.error(), "");
    ASSERT_EQ(example.error(), "");

    auto ports = [&] {
        std::set<int> set;
        for (const auto& d : discover.devices()) {
            set.insert(d.port);
        }
        return set;
    };
    ASSERT_TRUE(spinUntil([&] { return ports().count(quillet.port()) && ports().count(example.port()); }, 20s))
        << "discovery saw " << ports().size() << " port(s)";
    ASSERT_TRUE(spinUntil([&] { return !announced.empty(); }, 10s)) << "nothing announced";
    ASSERT_TRUE(spinUntil([&] { return log.contains(QStringLiteral("Example Quillet LM34 B")); }, 10s))
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\"Quillet LM34 Example\"")));
    for (const auto& model : announced) {
        ASSERT_TRUE(model->ippDeviceModel && model->printerInfoTemplate);
        EXPECT_EQ(model->ippDeviceModel->name, "Quillet LM34 A4");
        EXPECT_EQ(model->ippDeviceModel->port, quillet.port());
        EXPECT_EQ(model->ippDeviceModel->ty.value_or(QString()), "Quillet LM34 A4");
        EXPECT_EQ(model->printerInfoTemplate->customerName, "LM34");
        EXPECT_FALSE(model->ippDeviceModel->uuid.value_or(QString()).isEmpty());
    }
    EXPECT_TRUE(await(connector.connect(announced.front())));
    await(connector.disconnect());

    // Gone from the network, it is forgotten.
    quillet.stop();
    EXPECT_TRUE(spinUntil([&] { return !ports().count(quillet.port()); }, 10s)) << "the ended printer is still listed";
    await(connector.stopScan());
    await(discover.stopDiscovery());
}

// The system's ping with each result counted as it passes on.
class CountingPinger : public Pinger {
  public:
    struct Counts {
        int replies = 0;
        int failures = 0;
    };
    std::unique_ptr<PingSession> start(const QHostAddress& host, std::chrono::milliseconds interval,
                                       std::chrono::milliseconds timeout) override {
        return std::make_unique<Session>(real_.start(host, interval, timeout), counts);
    }
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();

  private:
    class Session : public PingSession {
      public:
        Session(std::unique_ptr<PingSession> inner, std::shared_ptr<Counts> counts) : inner_(std::move(inner)) {
            forward_ = inner_->results().listen([out = out_, counts](const PingResult& r) mutable {
                ++(r.ok() ? counts->replies : counts->failures);
                out.add(r);
            });
        }
        ~Session() override { forward_.cancel(); }
        Stream<PingResult> results() override { return out_; }
        void stop() override { inner_->stop(); }

      private:
        std::unique_ptr<PingSession> inner_;
        Stream<PingResult> out_;
        StreamSubscription forward_;
    };
    IcmpPinger real_;
};

// Who may open ICMP datagram sockets in this network namespace (nobody: the echo falls back to a
// raw socket); put back when the test ends.
class PingGroupRange {
  public:
    bool set(const QByteArray& range) {
        QFile file(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
        if (saved_.isEmpty() && file.open(QIODevice::ReadOnly)) {
            saved_ = file.readAll();
            file.close();
        }
        return file.open(QIODevice::WriteOnly) && file.write(range) == range.size();
    }
    ~PingGroupRange() {
        if (!saved_.isEmpty()) {
            set(saved_);
        }
    }

  private:
    QByteArray saved_;
};

// A connected printer that answers every ping stays connected however long it is watched, over
// either kind of ICMP socket (a raw one where datagram sockets are not allowed, as for root here,
// else a datagram one, as for a desktop user).
TEST_F(PrivateDnsSdTest, AConnectedIppEvePrinterThatAnswersStaysConnectedOverEitherIcmpSocket) {
    IppEvePrinter pelsa(QStringLiteral("Pelsa LM34 A4"), {"-M", "Pelsa", "-m", "LM34 A4"});
    ASSERT_EQ(pelsa.error(), "");
    PingGroupRange groups;
    for (const QByteArray& range : {QByteArray("1 0\n"), QByteArray("0 2147483647\n")}) {
        SCOPED_TRACE(range.trimmed().toStdString());
        if (!groups.set(range)) {
            GTEST_SKIP() << "cannot set who may open ICMP datagram sockets here";
        }
        IppDnsDiscover discover(std::make_shared<AvahiDnsSdBrowser>());
        auto pinger = std::make_shared<CountingPinger>();
        // The watch pings far more often than the default 2 s, so that many pings pass quickly.
        IppConnector connector({&discover, pinger, nullptr}, {100ms, 1000ms, 6000ms, 20ms, 1000ms, 300us});
        std::vector<PrinterDeviceModelPtr> announced;
        std::vector<ConnectionState> states;
        test::ScopedSubscription stateListener =
            connector.connectionStateStream().listen([&](const ConnectionState& st) { states.push_back(st); });
        test::ScopedSubscription scan =
            connector.startScan().listen([&](const PrinterDeviceModelPtr& m) { announced.push_back(m); });
        ASSERT_TRUE(spinUntil([&] { return !announced.empty(); }, 20s)) << "nothing announced";
        EXPECT_EQ(announced.front()->printerInfoTemplate->customerName, "LM34_Pelsa");
        ASSERT_TRUE(await(connector.connect(announced.front())));
        const int before = pinger->counts->replies;
        ASSERT_TRUE(spinUntil([&] { return pinger->counts->replies >= before + 25; }, 20s))
            << pinger->counts->failures << " failed ping(s)";
        EXPECT_EQ(pinger->counts->failures, 0);
        EXPECT_EQ(connector.pingFailureCount(), 0);
        EXPECT_EQ(states, std::vector<ConnectionState>{ConnectionState::connected});
        await(connector.disconnect());
        await(connector.stopScan());
        await(discover.stopDiscovery());
    }
}

// Passes a real browser's reports on and keeps a line for each (milliseconds since the start, found or
// lost, addresses), so a failing wait can say what discovery was told.
class RecordingBrowser : public DnsSdBrowser {
  public:
    QCoro::Task<std::shared_ptr<DnsSdBrowse>> startBrowse(QString serviceType) override {
        auto inner = co_await real_.startBrowse(serviceType);
        co_return std::make_shared<Browse>(std::move(inner), lines_, clock_);
    }
    void note(const std::string& what) { lines_->push_back(std::to_string(clock_->elapsed()) + " ms " + what); }
    std::string report() const {
        std::string text;
        for (const std::string& line : *lines_) {
            text += line + "\n";
        }
        return text;
    }

  private:
    class Browse : public DnsSdBrowse {
      public:
        Browse(std::shared_ptr<DnsSdBrowse> inner, std::shared_ptr<std::vector<std::string>> lines,
               std::shared_ptr<QElapsedTimer> clock)
            : inner_(std::move(inner)), lines_(std::move(lines)), clock_(std::move(clock)) {}
        void setListener(Listener listener) override {
            inner_->setListener(
                [lines = lines_, clock = clock_, listener](const DnsSdService& s, DnsSdServiceStatus st) {
                    lines->push_back(std::to_string(clock->elapsed()) + " ms " +
                                     (st == DnsSdServiceStatus::found ? "found " : "lost ") +
                                     (s.addresses ? s.addresses->join(QLatin1Char(',')).toStdString() : "-"));
                    listener(s, st);
                });
        }
        void removeListener() override { inner_->removeListener(); }
        QCoro::Task<void> stop() override { co_await inner_->stop(); }

      private:
        std::shared_ptr<DnsSdBrowse> inner_;
        std::shared_ptr<std::vector<std::string>> lines_;
        std::shared_ptr<QElapsedTimer> clock_;
    };

    AvahiDnsSdBrowser real_;
    std::shared_ptr<std::vector<std::string>> lines_ = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<QElapsedTimer> clock_ = [] {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        return clock;
    }();
};

// A printer on two networks is one service per interface, each with the address it has there: it
// stays listed while the record on one network still resolves and goes with the last one. The printer
// answers for itself on both networks, so the daemon holds its records as another host's and drops
// each network's records on the goodbyes sent there. Its addresses are its own: a service another
// test published at this host's addresses, still in the daemon's cache for a second after it was
// withdrawn, would take every device at that address with it when it goes.
TEST_F(PrivateDnsSdTest, DiscoveryLosesAServiceOnlyOnTheInterfaceItLeft) {
    const QByteArray second = qgetenv("QP_PRIVATE_DNSSD_SECOND_INTERFACE");
    if (second.isEmpty()) {
        GTEST_SKIP() << "the private network has no second interface";
    }
    auto browser = std::make_shared<RecordingBrowser>();
    IppDnsDiscover discover(browser);
    ASSERT_TRUE(await(discover.discovery()));
    test::MdnsResponder printer("Quillet LM34-0B7E", "quillet-lm34-0b7e", 8631, printerTxt());
    ASSERT_EQ(printer.announce("lo", QHostAddress(QStringLiteral("127.0.0.2"))), "");
    ASSERT_EQ(printer.announce(second, QHostAddress(QStringLiteral("192.0.2.7"))), "");
    auto addresses = [&] {
        std::set<std::string> set;
        for (const auto& d : discover.devices()) {
            set.insert(d.address.toStdString());
        }
        return set;
    };
    auto listed = [&] {
        std::string text;
        for (const std::string& address : addresses()) {
            text += address + " ";
        }
        return text.empty() ? std::string("nothing") : text;
    };
    const std::set<std::string> both{"127.0.0.2", "192.0.2.7"};
    ASSERT_TRUE(spinUntil([&] { return addresses() == both; }, 10s)) << "listed: " << listed() << "\nreports:\n"
                                                                     << browser->report();

    browser->note("withdrawn from the second network");
    printer.withdraw(second);
    const std::set<std::string> loopbackOnly{"127.0.0.2"};
    ASSERT_TRUE(spinUntil([&] { return addresses() == loopbackOnly; }, 10s)) << "listed: " << listed() << "\nreports:\n"
                                                                             << browser->report();
    browser->note("withdrawn from loopback");
    printer.withdraw("lo");
    EXPECT_TRUE(spinUntil([&] { return discover.devices().empty(); }, 10s)) << "listed: " << listed() << "\nreports:\n"
                                                                            << browser->report();
    await(discover.stopDiscovery());
}

}  // namespace
}  // namespace qp
