// The IVT module bridge against an in-process native side: the codec's bridge types, the channel
// envelopes and the connect, send and disconnect procedures.
#include "ivt_ble/ivt_ble.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include "support/event_loop.h"
#include "support/fake_ble_module_native.h"
#include "support/scoped_subscription.h"

using namespace qp;
using namespace qp::test;

namespace {

// The codec writes a 32-bit integer as type byte 3 and four little-endian bytes, so -60 becomes 03
// c4 ff ff ff.
QByteArray int32Bytes(qint32 v) {
    QByteArray out(1, '\x03');
    const qint32 le = qToLittleEndian(v);
    out.append(reinterpret_cast<const char*>(&le), 4);
    return out;
}

// 129, then the list (text id-1, none, -60, state connected, none).
QByteArray peripheralBytes(bool identifierIsNone) {
    // 0x81 is the record's type byte, and 0x0c 0x05 opens a list of five fields. A text is type 7,
    // its length and its characters; a single zero byte stands for none. The enum field is 0x82
    // followed by its index as an integer, where 2 means connected.
    QByteArray b("\x81\x0c\x05", 3);
    if (identifierIsNone)
        b.append('\x00');
    else
        b.append("\x07\x04id-1", 6);
    b.append('\x00');
    b.append(int32Bytes(-60));
    b.append('\x82');
    b.append(int32Bytes(2));
    b.append('\x00');
    return b;
}

const IvtCBPeripheral kPeripheral{"id-1", QStringLiteral("IVT-Printer"), -60, IvtPeripheralState::disconnected,
                                  std::nullopt};

TEST(IvtBleCodec, DecodesRecordsAndEnumsByTheirTypeBytesAlsoInsideLists) {
    const IvtBleCodec* codec = &IvtBleCodec::instance();
    const QVariant decoded = StandardMessageCodec::decodeMessage(peripheralBytes(false), codec);
    ASSERT_EQ(decoded.metaType(), QMetaType::fromType<IvtCBPeripheral>());
    EXPECT_EQ(decoded.value<IvtCBPeripheral>(),
              (IvtCBPeripheral{"id-1", std::nullopt, -60, IvtPeripheralState::connected, std::nullopt}));
    // The identifier is required, so none in its place fails the whole decode, while none in the
    // name field is accepted.
    EXPECT_THROW(StandardMessageCodec::decodeMessage(peripheralBytes(true), codec), FormatException);

    // Inside a list, as callback arguments travel.
    const QByteArray inList =
        QByteArray("\x0c\x02", 2) + peripheralBytes(false) + QByteArray("\x83\x03\x05\x00\x00\x00", 6);
    const QVariantList args = StandardMessageCodec::decodeMessage(inList, codec).toList();
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(args[0].value<IvtCBPeripheral>().identifier, QStringLiteral("id-1"));
    EXPECT_EQ(args[1].value<IvtBleState>(), IvtBleState::poweredOn);

    // An enum index of none is none; one out of range fails; an unknown type byte fails.
    EXPECT_FALSE(StandardMessageCodec::decodeMessage(QByteArray("\x82\x00", 2), codec).isValid());
    EXPECT_THROW(StandardMessageCodec::decodeMessage(QByteArray("\x82\x03\x04\x00\x00\x00", 6), codec),
                 FormatException);
    EXPECT_THROW(StandardMessageCodec::decodeMessage(QByteArray("\x90\x00", 2), codec), FormatException);

    const IvtCBPeripheral full{"id-2", "n", 3, IvtPeripheralState::disconnecting,
                               QList<std::optional<QString>>{"FF00", std::nullopt}};
    EXPECT_EQ(StandardMessageCodec::decodeMessage(StandardMessageCodec::encodeMessage(QVariant::fromValue(full), codec),
                                                  codec)
                  .value<IvtCBPeripheral>(),
              full);
}

class IvtBleTest : public ::testing::Test {
  protected:
    // Runs the event loop while the messenger, bridge and native side still exist. Fixture members
    // are destroyed only after TearDown, so queued work can still run against live objects.
    void TearDown() override { spinFor(std::chrono::milliseconds(0)); }
    QVariant p(const IvtCBPeripheral& peripheral = kPeripheral) { return QVariant::fromValue(peripheral); }

    // Must stay declared before bridge and native: both are built on it, and members are destroyed
    // in reverse order, so it outlives them.
    BinaryMessenger messenger;
    IvtBle bridge{&messenger};
    FakeBleModuleNative native{
        messenger,
        "ivt_ble",
        "IvtBleHostApi",
        "IvtBleCallbackApi",
        &IvtBleCodec::instance(),
        {"startScan", "stopScan", "connect", "disconnect", "discoverServices", "startService", "send"}};
};

TEST_F(IvtBleTest, EnvelopesCarryChannelErrorsNativeErrorsAndCallbackFailures) {
    // An absent reply becomes a channel-error that names the channel, whereas an error reply, as
    // for stopScan below, keeps the native side's own code and message.
    native.reply("startScan", {.absent = true});
    try {
        await(bridge.startScan());
        FAIL() << "no failure";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code, QStringLiteral("channel-error"));
        EXPECT_EQ(e.message, QStringLiteral("Unable to establish connection on channel: "
                                            "\"com.quilletpro.ble_bridge.ivt_ble.IvtBleHostApi.startScan\"."));
    }
    native.reply("stopScan", {.errorCode = QStringLiteral("busy"), .errorMessage = QStringLiteral("SDK busy")});
    try {
        await(bridge.stopScan());
        FAIL() << "no failure";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code, QStringLiteral("busy"));
        EXPECT_EQ(e.message, QStringLiteral("SDK busy"));
    }

    // A callback that succeeds answers with an empty list. One that fails answers with code,
    // message and details; here none in the peripheral's place fails, and the message names that
    // argument.
    EXPECT_EQ(native.callback("sendResult", {true}), QVariantList{});
    const QVariantList failed = native.callback("connectResult", {QVariant(), true});
    ASSERT_EQ(failed.size(), 3);
    EXPECT_EQ(failed[0], QStringLiteral("error"));
    EXPECT_TRUE(failed[1].toString().contains(QStringLiteral("connectResult.peripheral")));
    EXPECT_FALSE(failed[2].isValid());
}

TEST_F(IvtBleTest, ConnectDiscoversAndStartsTheMainServiceBeforeAnsweringTrue) {
    // A host call's reply and its outcome are separate: the bridge goes on to the next step when
    // the matching result callback arrives, so each handler queues one.
    native.onCall = [&](const FakeBleModuleNative::Call& c) {
        if (c.method == "connect") native.later([&] { native.callback("connectResult", {p(), true}); });
        if (c.method == "discoverServices")
            native.later([&] {
                // The none and the empty text must not disturb the search for FF00, the service
                // that gets started when connect is given nullopt.
                native.callback("discoverServicesResult", {p(), QVariantList{"FF00", QVariant(), ""}});
            });
        if (c.method == "startService")
            native.later([&] { native.callback("startServiceResult", {p(), "FF00", true}); });
    };
    std::vector<bool> connectedFlags;
    test::ScopedSubscription sub = bridge.isConnected().listen([&](const bool& v) { connectedFlags.push_back(v); });
    EXPECT_TRUE(await(bridge.connect(kPeripheral, std::nullopt)));
    std::vector<QString> methods;
    for (const auto& c : native.calls) methods.push_back(c.method);
    EXPECT_EQ(methods, (std::vector<QString>{"connect", "discoverServices", "startService"}));
    EXPECT_EQ(native.calls[2].arguments[1], QStringLiteral("FF00"));
    EXPECT_EQ(native.calls[0].arguments[0].value<IvtCBPeripheral>(), kPeripheral);
    EXPECT_EQ(bridge.currentPeripheral(), kPeripheral);
    // The flag travels through a stream and may arrive after connect has answered, hence the wait.
    // Exactly one true is expected, with no initial false for the new listener.
    ASSERT_TRUE(spinUntil([&] { return !connectedFlags.empty(); }));
    EXPECT_EQ(connectedFlags, std::vector<bool>{true});
}

TEST_F(IvtBleTest, AMissingMainServiceFailsTheConnectAndDisconnectsThePeripheral) {
    native.onCall = [&](const FakeBleModuleNative::Call& c) {
        if (c.method == "connect") native.later([&] { native.callback("connectResult", {p(), true}); });
        if (c.method == "discoverServices")
            native.later([&] { native.callback("discoverServicesResult", {p(), QVariantList{"FFE0"}}); });
        if (c.method == "disconnect") native.later([&] { native.callback("disconnectResult", {p()}); });
    };
    EXPECT_FALSE(await(bridge.connect(kPeripheral, std::nullopt)));
    // The disconnect may reach the native side only after connect has answered false, so wait for
    // it before looking at its argument.
    ASSERT_TRUE(spinUntil([&] { return native.count("disconnect") == 1; }));
    EXPECT_EQ(native.callsOf("disconnect")[0].arguments[0].value<IvtCBPeripheral>(), kPeripheral);
    EXPECT_EQ(native.count("startService"), 0);
    EXPECT_FALSE(bridge.currentPeripheral());
}

TEST_F(IvtBleTest, AFailedHostCallEndsThePendingWaitAsAFailure) {
    // With no onCall set, no connectResult ever comes. The error reply alone has to end the wait,
    // as a false result and not as an exception.
    native.reply("connect", {.errorCode = QStringLiteral("error"), .errorMessage = QStringLiteral("no SDK")});
    EXPECT_FALSE(await(bridge.connect(kPeripheral, QStringLiteral("49535343-FE7D-4AE5-8FA9-9FAFD205E455"))));
}

TEST_F(IvtBleTest, OneSendAtATimeAndADisconnectReportFailsThePendingSend) {
    EXPECT_FALSE(await(bridge.send("early")));  // nothing connected
    native.onCall = [&](const FakeBleModuleNative::Call& c) {
        if (c.method == "connect") native.later([&] { native.callback("connectResult", {p(), true}); });
        if (c.method == "discoverServices")
            native.later([&] { native.callback("discoverServicesResult", {p(), QVariantList{"FF00"}}); });
        if (c.method == "startService")
            native.later([&] { native.callback("startServiceResult", {p(), "FF00", true}); });
    };
    ASSERT_TRUE(await(bridge.connect(kPeripheral, std::nullopt)));

    bool firstDone = false;
    bool firstResult = true;
    // The coroutine reaches its captures through this lambda object, so the lambda has to stay in
    // scope until firstDone is set.
    auto first = [&]() -> QCoro::Task<void> {
        firstResult = co_await bridge.send("one");
        firstDone = true;
    };
    // The task runs at once up to its wait inside send. No sendResult is delivered in this test,
    // so "one" is still pending when "two" is tried and refused.
    first();
    EXPECT_FALSE(await(bridge.send("two")));
    // A count of one covers both refusals: neither "early", sent while nothing was connected, nor
    // "two" got to the native side.
    EXPECT_EQ(native.count("send"), 1);
    EXPECT_EQ(native.callsOf("send")[0].arguments[1], QByteArray("one"));
    // The native side reports this disconnect unasked; it has to end the pending send as false and
    // clear the current peripheral.
    native.callback("disconnectResult", {p()});
    ASSERT_TRUE(spinUntil([&] { return firstDone; }));
    EXPECT_FALSE(firstResult);
    EXPECT_FALSE(bridge.currentPeripheral());
}

TEST_F(IvtBleTest, ScanAndReceivedDataReachTheirStreams) {
    auto scan = await(bridge.startScan());
    std::vector<IvtCBPeripheral> found;
    test::ScopedSubscription sub = scan.listen([&](const IvtCBPeripheral& x) { found.push_back(x); });
    std::vector<QByteArray> data;
    test::ScopedSubscription dataSub =
        bridge.getReceivedDataStream().listen([&](const QByteArray& b) { data.push_back(b); });
    native.callback("scanResult", {p()});
    native.callback("receiveData", {QByteArray("reply")});
    ASSERT_TRUE(spinUntil([&] { return found.size() == 1 && data.size() == 1; }));
    EXPECT_EQ(found[0], kPeripheral);
    await(bridge.stopScan());
    native.callback("scanResult", {p()});  // after the stop: dropped
    // Gives a wrongly forwarded result the chance to arrive; without it the count could still be 1
    // merely because delivery was late.
    spinFor(std::chrono::milliseconds(0));
    EXPECT_EQ(found.size(), 1u);
}

}  // namespace
