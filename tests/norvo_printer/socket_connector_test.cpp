// Socket connector: the product's empty endpoint fails, and the data path against a loopback peer.
#include "norvo_printer/connector/socket_connector.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "support/event_loop.h"
#include "support/scoped_subscription.h"

namespace qp {
namespace {

using test::await;
using test::spinUntil;

// Runs a write stream to its end and returns the first error, or null if there was none. Progress
// values are appended to the caller's list, which is not cleared first. The subscription is
// declared last and so destroyed first, before the locals its callbacks refer to.
std::exception_ptr firstError(Stream<double> s, std::vector<double>* values) {
    std::exception_ptr error;
    bool done = false;
    test::ScopedSubscription sub = s.listen([values](const double& v) { values->push_back(v); },
                                            [&](std::exception_ptr e) {
                                                if (!error) error = e;
                                            },
                                            [&] { done = true; });
    spinUntil([&] { return done; });
    return error;
}

std::string text(std::exception_ptr e) {
    try {
        // Rethrowing is the way to reach the message of an exception_ptr. The pointer must not be
        // null, which rethrow_exception does not allow.
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    }
    return {};
}

// With no endpoint set, connect has to answer false within its limit and not throw. A write
// afterwards fails through its stream's error callback, with no progress value before it.
TEST(SocketConnectorTest, ScanFindsNothingAndTheProductEndpointNeverConnects) {
    SocketConnector connector;
    EXPECT_EQ(connector.connectorType(), ConnectType::socket);
    EXPECT_TRUE(connector.isBTLikeConnector());
    bool ended = false;
    int found = 0;
    test::ScopedSubscription scan =
        connector.startScan().listen([&](const PrinterDeviceModelPtr&) { ++found; }, {}, [&] { ended = true; });
    std::vector<bool> scanning;
    test::ScopedSubscription scanningSub = connector.isScanning().listen([&](const bool& v) { scanning.push_back(v); });
    ASSERT_TRUE(spinUntil([&] { return ended && !scanning.empty(); }));
    EXPECT_EQ(found, 0);
    // Exactly one value is expected: the connector reports false and never switches to true, even
    // though a scan was started.
    EXPECT_EQ(scanning, std::vector<bool>{false});

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(await(connector.connect(std::make_shared<PrinterDeviceModel>())));
    EXPECT_LE(clock.elapsed(), 5500);

    std::vector<double> progress;
    EXPECT_EQ(text(firstError(connector.writeToDevice("abc"), &progress)), "Socket未连接");
    EXPECT_TRUE(progress.empty());
    await(connector.disconnect());  // nothing to close
}

TEST(SocketConnectorTest, ConnectWriteReceiveAndClose) {
    QTcpServer peer;
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The real number is
    // known only after listen, which is why it is read below.
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    SocketConnector connector;
    connector.setEndpointForTesting(QStringLiteral("127.0.0.1"), peer.serverPort());
    std::vector<ConnectionState> states;
    // Subscribed before connecting, so that the first connected state is seen too.
    test::ScopedSubscription stateSub =
        connector.connectionStateStream().listen([&](const ConnectionState& s) { states.push_back(s); });
    QByteArray received;
    test::ScopedSubscription readSub =
        connector.readFromDeviceStream().listen([&](const QByteArray& b) { received += b; });

    ASSERT_TRUE(await(connector.connect(std::make_shared<PrinterDeviceModel>())));
    ASSERT_TRUE(spinUntil([&] { return peer.hasPendingConnections(); }));
    // The server owns this socket and deletes it along with itself, so the test does not.
    QTcpSocket* remote = peer.nextPendingConnection();

    std::vector<double> progress;
    EXPECT_EQ(firstError(connector.writeToDevice("SIZE 40 mm,30 mm\r\n"), &progress), nullptr);
    EXPECT_EQ(progress, std::vector<double>{1.0});
    QByteArray atPeer;
    ASSERT_TRUE(spinUntil([&] {
        // TCP keeps no message borders and may deliver the 18 bytes in several parts, so they are
        // collected until the whole text is there. The reading side above appends for the same
        // reason.
        atPeer += remote->readAll();
        return atPeer == "SIZE 40 mm,30 mm\r\n";
    }));

    remote->write("\x01\x02OK");
    ASSERT_TRUE(spinUntil([&] { return received == "\x01\x02OK"; }));

    // The peer closes: the connector forgets the socket and reports disconnected.
    remote->disconnectFromHost();
    ASSERT_TRUE(spinUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states, (std::vector<ConnectionState>{ConnectionState::connected, ConnectionState::disconnected}));
    EXPECT_FALSE(connector.isConnected());
    EXPECT_EQ(text(firstError(connector.writeToDevice("x"), &progress)), "Socket未连接");

    // Our side closes.
    ASSERT_TRUE(await(connector.connect(std::make_shared<PrinterDeviceModel>())));
    await(connector.disconnect());
    EXPECT_FALSE(connector.isConnected());
    // The same connector was connected a second time and closed from this side, which adds two
    // more states to the first two. Closing locally is thus reported just like a close by the
    // peer.
    ASSERT_TRUE(spinUntil([&] { return states.size() == 4; }));
    EXPECT_EQ(states.back(), ConnectionState::disconnected);
}

}  // namespace
}  // namespace qp
