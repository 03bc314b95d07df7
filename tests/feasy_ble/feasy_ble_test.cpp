// The Feasy module bridge against an in-process native side.
#include "feasy_ble/feasy_ble.h"

#include <gtest/gtest.h>

#include "support/event_loop.h"
#include "support/fake_ble_module_native.h"

using namespace qp;
using namespace qp::feasy_ble;
using namespace qp::test;

namespace {

// A peripheral with every field set to a value other than its default.
Peripheral samplePeripheral() {
    // The string list pairs a value with a null entry, so a round trip also covers nulls inside a
    // list. The byte arrays here carry explicit lengths, which keeps them independent of any
    // terminating zero.
    Characteristic c{"49535343-1e4d-4bd9-ba61-23c647249616",
                     CharacteristicProperties::notify,
                     QByteArray("\x01\x02", 2),
                     QList<std::optional<QString>>{"2902", std::nullopt},
                     true,
                     false};
    // A null stands beside the real characteristic for the same reason: the codec has to keep the
    // entry, not drop it.
    Service s{"49535343-fe7d-4ae5-8fa9-9fafd205e455", true, {c, std::nullopt}};
    CBPeripheral cb{"AA:BB:CC:DD:EE:FF",
                    QStringLiteral("FSC-BT"),
                    -47,
                    PeripheralState::connecting,
                    QList<std::optional<Service>>{s},
                    true,
                    true};
    AdvertisementData ad{4, QStringLiteral("FSC-BT"), QByteArray("\x43\x59\x01", 3),
                         QList<std::optional<QString>>{"fff0"}, 1};
    return Peripheral{DeviceInfo{QStringLiteral("fw 2.1")},
                      cb,
                      -47,
                      ad,
                      true,
                      FacpType::type_2_1,
                      247,
                      15,
                      PeripheralSendState::sending,
                      PeripheralConnectType::modify};
}

// An enumeration travels as its type byte, the standard codec's int32 tag 0x03 and a four-byte
// index, low byte first. So 89 03 01 00 00 00 is index 1 of the type behind 0x89, which is
// type_2_1.
TEST(FeasyBleCodec, DecodesEnumsByTypeByteAndIndex) {
    const FeasyBleCodec* codec = &FeasyBleCodec::instance();
    EXPECT_EQ(
        StandardMessageCodec::decodeMessage(QByteArray("\x8c\x03\x00\x00\x00\x00", 6), codec).value<ConnectState>(),
        ConnectState::success);
    EXPECT_EQ(StandardMessageCodec::decodeMessage(QByteArray("\x89\x03\x01\x00\x00\x00", 6), codec).value<FacpType>(),
              FacpType::type_2_1);
    // Index 2 must be refused, not cast to an enumeration value that does not exist.
    EXPECT_THROW(StandardMessageCodec::decodeMessage(QByteArray("\x89\x03\x02\x00\x00\x00", 6), codec),
                 FormatException);
    // A record whose required field is missing from its list fails.
    EXPECT_THROW(StandardMessageCodec::decodeMessage(QByteArray("\x83\x0c\x01\x07\x01x", 6), codec), FormatException);
}

// The bridge under test and the fake native side talk over one messenger. A test scripts the
// native answers with reply() or onCall, and plays the module's own reports with callback().
class FeasyBleTest : public ::testing::Test {
  protected:
    // Runs the work still queued on the loop while the bridge and the fake native side are alive;
    // the members are destroyed only after TearDown.
    void TearDown() override { spinFor(std::chrono::milliseconds(0)); }
    QVariant p(const Peripheral& peripheral = samplePeripheral()) { return QVariant::fromValue(peripheral); }
    QVariant state(ConnectState s) { return QVariant::fromValue(s); }
    // Brings the bridge into the connected state that the send tests start from. The outcome
    // arrives as a separate connectResult callback, queued with later(), and not as the reply to
    // the connect call.
    void connectNow() {
        native.onCall = [&](const FakeBleModuleNative::Call& c) {
            if (c.method == "connect")
                native.later([&] { native.callback("connectResult", {p(), state(ConnectState::success)}); });
        };
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_EQ(await(bridge.connect(samplePeripheral())), ConnectState::success);
        // Removes the script, so a later connect in the same test is not answered with success by
        // accident.
        native.onCall = {};
    }

    // Declared first because the bridge and the fake native side both take it when they are built;
    // it is also destroyed after them.
    BinaryMessenger messenger;
    FeasyBle bridge{&messenger};
    FakeBleModuleNative native{messenger,
                               "feasy_ble",
                               "FeasyBleHostApi",
                               "FeasyBleCallbackApi",
                               &FeasyBleCodec::instance(),
                               {"startScan", "stopScan", "connect", "disconnect", "send"}};
};

TEST_F(FeasyBleTest, AScannedPeripheralGoesBackWithAllItsFields) {
    native.reply("startScan", {.result = true});
    auto scan = await(bridge.startScan());
    ASSERT_TRUE(scan);
    std::optional<Peripheral> found;
    auto sub = scan->listen([&](const Peripheral& x) { found = x; });
    // Encoded by hand and sent on the raw channel, so the bridge has to decode real message bytes.
    const QByteArray sent = StandardMessageCodec::encodeMessage(QVariantList{p(), true}, &FeasyBleCodec::instance());
    messenger.send(native.callbackChannel("scanResult"), sent, [](const QByteArray&) {});
    ASSERT_TRUE(spinUntil([&] { return found.has_value(); }));
    EXPECT_EQ(*found, samplePeripheral());

    QByteArray connectMessage;
    // Takes the place of the fake's connect handler to keep the undecoded message. A list holding
    // one null is the reply of a call that succeeded without a value.
    messenger.setMessageHandler(native.hostChannel("connect"), [&](const QByteArray& m, const BinaryReply& reply) {
        connectMessage = m;
        reply(StandardMessageCodec::encodeMessage(QVariantList{QVariant()}));
    });
    // Not awaited: the native side has accepted the call, but no result report has come, so the
    // connect stays pending.
    bridge.connect(*found);
    ASSERT_TRUE(spinUntil([&] { return !connectMessage.isEmpty(); }));
    // The argument list is the received record, byte for byte.
    const QByteArray expected = StandardMessageCodec::encodeMessage(QVariantList{p()}, &FeasyBleCodec::instance());
    // Compared as hex so that a mismatch prints readable bytes.
    EXPECT_EQ(connectMessage.toHex(), expected.toHex());
    bridge.disconnectResult(*found);  // ends the pending connect
}

TEST_F(FeasyBleTest, StartScanAnswersNoneWhenBluetoothIsOffAndFailsOnANullReply) {
    native.reply("startScan", {.result = false});
    EXPECT_FALSE(await(bridge.startScan()));
    // The refused scan also makes the bridge call stopScan, which may reach the native side only
    // after startScan has answered, hence the spin.
    ASSERT_TRUE(spinUntil([&] { return native.count("stopScan") == 1; }));

    // A null reply is a broken contract, unlike false, and must surface as an error and not as "no
    // scan".
    native.reply("startScan", {.result = QVariant()});
    try {
        await(bridge.startScan());
        FAIL() << "no failure";
    } catch (const PlatformException& e) {
        EXPECT_EQ(e.code, QStringLiteral("null-error"));
        EXPECT_EQ(e.message, QStringLiteral("Host platform returned null value for non-null return value."));
    }
}

// A disconnect report settles a pending connect as a value, not as an exception, and leaves no
// current peripheral.
TEST_F(FeasyBleTest, ADisconnectReportDuringConnectAnswersDisconnect) {
    native.onCall = [&](const FakeBleModuleNative::Call& c) {
        if (c.method == "connect") native.later([&] { native.callback("disconnectResult", {p()}); });
    };
    EXPECT_EQ(await(bridge.connect(samplePeripheral())), ConnectState::disconnect);
    EXPECT_FALSE(bridge.currentPeripheral());

    // An error reply from the native side is also turned into a value: the caller sees fail and no
    // exception.
    native.reply("connect", {.errorCode = QStringLiteral("error"), .errorMessage = QStringLiteral("no SDK")});
    EXPECT_EQ(await(bridge.connect(samplePeripheral())), ConnectState::fail);
}

TEST_F(FeasyBleTest, OnlyAPositiveFirstFlagEndsASend) {
    connectNow();
    bool done = false;
    // Starts as true so that the false expected after the disconnect proves the send really wrote
    // its result.
    bool result = true;
    // The coroutine reaches its captures through this lambda object, so the lambda is kept in a
    // named variable that outlives each send.
    auto sending = [&]() -> QCoro::Task<void> {
        result = co_await bridge.send("label");
        done = true;
    };
    sending();
    ASSERT_TRUE(spinUntil([&] { return native.count("send") == 1; }));
    // First flag false, second true: the report is acknowledged with an empty list, but the send
    // stays open.
    EXPECT_EQ(native.callback("sendResult", {p(), false, true}), QVariantList{});
    // Gives a wrongly ended send the chance to resume before done is checked.
    spinFor(std::chrono::milliseconds(0));
    EXPECT_FALSE(done);
    EXPECT_FALSE(await(bridge.send("second")));  // still in flight
    // Losing the connection ends the open send with false, so its caller does not wait for ever.
    native.callback("disconnectResult", {p()});
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_FALSE(result);

    // The disconnect report ended the connection, so a new one is needed before the next send.
    connectNow();
    done = false;
    sending();
    ASSERT_TRUE(spinUntil([&] { return native.count("send") == 2; }));
    // The flags are swapped compared with the first report: the first alone is enough to end the
    // send with true.
    native.callback("sendResult", {p(), true, false});
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_TRUE(result);
}

}  // namespace
