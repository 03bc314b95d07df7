// USB bulk access on the UI thread over the real worker thread and wrapper, with a fake bus.
#include "norvo_printer_support/libusb_bulk_util/libusb_bulk_util.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "support/event_loop.h"
#include "usb_test_support.h"

using namespace qp;
using namespace qp::test;
using namespace std::chrono_literals;

namespace {

// Requests run on a real worker thread and answers come back as events on the test's thread, so
// tests wait with spinUntil rather than read results at once. Changes to a fake device are wrapped
// in bus->with, as the worker uses the same device.
class BulkUtilTest : public UsbBusFixture {
  protected:
    void SetUp() override {
        UsbBusFixture::SetUp();
        // Both shared instances are replaced before the subscriptions are made; subscribing first
        // would leave the test listening to the old one.
        LibusbBulkUtil::resetInstance();
        LibusbIsolateWorker::resetInstance();
        subs.push_back(usb().scanStream().listen([this](const UsbScanEvent& e) { scans.push_back(e); }));
        subs.push_back(
            usb().connectionStateStream().listen([this](const UsbConnectionStateEvent& e) { states.push_back(e); }));
        subs.push_back(usb().dataReceiveStream().listen([this](const UsbDataReceivedEvent& e) { data.push_back(e); }));
        subs.push_back(
            usb().sendProgressStream().listen([this](const UsbSendProgressEvent& e) { progress.push_back(e); }));
    }
    void TearDown() override {
        // The callbacks write into this fixture, so they are cut off before the shutdown below can
        // send further events.
        for (auto& s : subs) {
            s.cancel();
        }
        // The order matters: first the timer that makes new requests, then the worker that carries
        // them out, then the instances, and the bus fixture last because the worker uses it.
        await(usb().stopScanning());
        await(LibusbIsolateWorker::instance().stop());
        LibusbBulkUtil::resetInstance();
        LibusbIsolateWorker::resetInstance();
        UsbBusFixture::TearDown();
    }
    // Looked up on every call, since a reference kept from before a reset would point to the
    // dropped instance.
    LibusbBulkUtil& usb() { return LibusbBulkUtil::instance(); }
    // The wait is met by any scan already recorded and the latest list is used, so call this
    // before the test has made other scans.
    LibusbDeviceInfo scanFor(int address) {
        await(usb().scanOnce());
        EXPECT_TRUE(spinUntil([&] { return !scans.empty(); }));
        for (const auto& d : scans.back().devices) {
            if (d.deviceAddress == address) {
                return d;
            }
        }
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and an empty record returned.
        ADD_FAILURE() << "device not scanned";
        return {};
    }

    std::vector<StreamSubscription> subs;
    std::vector<UsbScanEvent> scans;
    std::vector<UsbConnectionStateEvent> states;
    std::vector<UsbDataReceivedEvent> data;
    std::vector<UsbSendProgressEvent> progress;
};

}  // namespace

TEST_F(BulkUtilTest, ScanningEverySecondWithOneTimer) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    ASSERT_TRUE(await(usb().initialize()));
    EXPECT_TRUE(bus->hotplugRegistered);
    QElapsedTimer sinceStart;
    sinceStart.start();
    EXPECT_TRUE(await(usb().startScanning()));
    // The repeated start also answers true, because scanning is indeed on; only the log tells it
    // from the first.
    EXPECT_TRUE(await(usb().startScanning()));
    EXPECT_TRUE(log.contains(QStringLiteral("LibusbBulkUtil: 已在扫描中，忽略重复调用")));
    ASSERT_TRUE(spinUntil([&] { return scans.size() >= 1; }));
    // The first at once, then one per second (a second repeat start adds no timer); unchanged lists are
    // sent again.
    ASSERT_TRUE(spinUntil([&] { return scans.size() >= 2; }, 5s));
    EXPECT_GE(sinceStart.elapsed(), 900);  // a coarse timer may fire up to 5 % early
    // A second timer would have added at least one more event by now.
    EXPECT_EQ(scans.size(), 2u);
    ASSERT_EQ(scans.back().devices.size(), 1u);
    EXPECT_EQ(scans.back().devices[0].product, QStringLiteral("ACME LP1"));
    await(usb().stopScanning());
    const auto seen = scans.size();
    spinFor(1200ms);  // a window longer than the scan period for a wrong scan to show
    EXPECT_EQ(scans.size(), seen);
    // Compares only the 24 characters up to the device count and leaves the rest of the text open.
    EXPECT_EQ(scans[0].toString().left(24), QStringLiteral("UsbScanEvent(devices: 1,"));
}

TEST_F(BulkUtilTest, ConnectTriesTheInterfaceWithTheUsualEndpointsFirst) {
    auto p = FakeUsbBus::labelPrinter(1, 4);
    // Interface 0 comes first but has endpoints 0x83 and 0x04; interface 1 has 0x81 and 0x02, the
    // pair that is preferred. Taking interfaces in their listed order would claim the wrong one.
    p.interfaces = {FakeInterface{{FakeAltSetting{0, LIBUSB_CLASS_PRINTER, {FakeEndpoint{0x83}, FakeEndpoint{0x04}}}}},
                    FakeInterface{{FakeAltSetting{1, LIBUSB_CLASS_PRINTER, {FakeEndpoint{0x81}, FakeEndpoint{0x02}}}}}};
    bus->add(p);
    ASSERT_TRUE(await(usb().initialize()));
    LibusbDeviceInfo device = scanFor(4);
    // The scan lists the first printer interface's endpoints; the record here names both interfaces.
    device.endpoints = {
        UsbEndpointInfo{0x83, 64, UsbTransferType::bulk, 0}, UsbEndpointInfo{0x04, 64, UsbTransferType::bulk, 0},
        UsbEndpointInfo{0x81, 64, UsbTransferType::bulk, 1}, UsbEndpointInfo{0x02, 64, UsbTransferType::bulk, 1}};
    ASSERT_TRUE(await(usb().connect(device)));
    EXPECT_EQ(usb().claimedInterface(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("LibusbBulkUtil: 将尝试以下接口: [1, 0]")));
    ASSERT_TRUE(spinUntil([&] { return states.size() == 1; }));
    EXPECT_EQ(states[0].state, UsbConnectionState::connected);

    // Connecting again disconnects first: disconnected, then connected.
    {
        auto d = bus->find(1, 4);
        // Interface 1 is now busy, so the preferred claim fails and the connect has to move on to
        // interface 0.
        bus->with([&] { d->claimErrors[1] = LIBUSB_ERROR_BUSY; });
    }
    ASSERT_TRUE(await(usb().connect(device)));
    EXPECT_EQ(usb().claimedInterface(), 0);  // the next interface in the list
    ASSERT_TRUE(spinUntil([&] { return states.size() == 3; }));
    EXPECT_EQ(states[1].state, UsbConnectionState::disconnected);
    EXPECT_EQ(states[2].state, UsbConnectionState::connected);

    // When every claim fails the device is closed again and nothing is reported.
    await(usb().disconnect());
    {
        auto d = bus->find(1, 4);
        // Interface 1 is still set to busy from before, so now both entries of the list [1, 0]
        // fail.
        bus->with([&] { d->claimErrors[0] = LIBUSB_ERROR_BUSY; });
    }
    // Waits for the event of the disconnect above, so that the final count of 4 proves the failed
    // connect added none.
    spinUntil([&] { return states.size() == 4; });
    EXPECT_FALSE(await(usb().connect(device)));
    EXPECT_FALSE(usb().isConnected());
    // The device was opened before the claims were tried, so the failed connect has to close it
    // itself.
    EXPECT_EQ(bus->with([&] { return bus->openHandles; }), 0);
    spinFor(50ms);  // a short window for a wrong state event to show
    EXPECT_EQ(states.size(), 4u);

    // A device without endpoints: interface 0 is tried.
    LibusbDeviceInfo bare = device;
    // With no endpoints there is no interface to rank, and the list falls back to [0].
    bare.endpoints.clear();
    {
        auto d = bus->find(1, 4);
        bus->with([&] { d->claimErrors.clear(); });
    }
    ASSERT_TRUE(await(usb().connect(bare)));
    EXPECT_EQ(usb().claimedInterface(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("LibusbBulkUtil: 将尝试以下接口: [0]")));
}

TEST_F(BulkUtilTest, SendPausesReceivingAndReportsProgress) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    ASSERT_TRUE(await(usb().initialize()));
    ASSERT_TRUE(await(usb().connect(scanFor(4))));
    ASSERT_TRUE(await(usb().startDataReceiving()));
    EXPECT_TRUE(await(usb().startDataReceiving()));  // already receiving: nothing sent
    EXPECT_TRUE(log.contains(QStringLiteral("LibusbBulkUtil: 已在接收数据，忽略重复调用")));

    const std::vector<uint8_t> job{0x1B, 0x40, 0x01, 0x02, 0x03};
    // Drops the line of the first start of receiving, which would otherwise be found below in
    // place of the restart.
    log.clear();
    EXPECT_TRUE(await(usb().sendData(job, 0x02)));
    EXPECT_TRUE(usb().isReceivingData());
    ASSERT_TRUE(spinUntil([&] { return progress.size() == 3; }));
    EXPECT_EQ(progress[0].status, UsbSendStatus::preparing);
    EXPECT_EQ(progress[1].status, UsbSendStatus::sending);
    EXPECT_EQ(progress[2].status, UsbSendStatus::completed);
    EXPECT_EQ(progress[2].transferred, 5);
    EXPECT_EQ(progress[2].total, 5);
    auto printer = bus->find(1, 4);
    // The five bytes go out as one transfer, unaltered.
    EXPECT_EQ(bus->with([&] { return printer->outTransfers; }), std::vector<std::vector<uint8_t>>{job});
    // Receiving is stopped before the bulk OUT and started again after it, on the same endpoint.
    const QStringList lines = log.lines();
    // Gives the first line that contains the text, or -1. With stop at 0 or more and each index
    // above the one before, the check below also proves that all three lines exist.
    auto indexOf = [&](const QString& text) {
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].contains(text)) {
                return i;
            }
        }
        return -1;
    };
    const int stop = indexOf(QStringLiteral("发送请求: type=stopContinuousReceiving"));
    const int out = indexOf(QStringLiteral("发送请求: type=bulkTransfer"));
    const int restart = indexOf(QStringLiteral("发送请求: type=startContinuousReceiving"));
    EXPECT_TRUE(stop >= 0 && stop < out && out < restart) << stop << " " << out << " " << restart;
    EXPECT_TRUE(log.contains(QStringLiteral("开始接收数据（连续模式） - 端点 0x81, 缓冲区: 64, 超时: 10ms")));

    // Queued after the send, so its arrival shows that receiving really runs again and is not just
    // flagged as on.
    bus->queueIn(1, 4, {0x4F, 0x4B});
    ASSERT_TRUE(spinUntil([&] { return data.size() == 1; }));
    EXPECT_EQ(data[0].data, (std::vector<uint8_t>{0x4F, 0x4B}));
    EXPECT_EQ(data[0].endpoint, 0x81);
    EXPECT_EQ(data[0].toHex(), QStringLiteral("4f 4b"));
    EXPECT_EQ(data[0].toText(), QStringLiteral("OK"));
    EXPECT_TRUE(data[0].toReadableString().endsWith(QStringLiteral("] EP81: Hex: 4f 4b | Text: OK")));
    EXPECT_EQ(progress[2].toString().left(58),
              QStringLiteral("UsbSendProgressEvent(status: UsbSendStatus.completed, prog"));
    // The progress text writes the endpoint as decimal 2, while the text of received data writes
    // it in hex as EP81.
    EXPECT_TRUE(progress[2].toString().contains(QStringLiteral("progress: 100.0%, endpoint: 2, error: null")));
}

TEST_F(BulkUtilTest, ASendWhoseInstanceIsDroppedWhileItWaitsStopsThere) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    ASSERT_TRUE(await(usb().initialize()));
    ASSERT_TRUE(await(usb().connect(scanFor(4))));
    ASSERT_TRUE(await(usb().startDataReceiving()));
    // Empty until the send has returned, which keeps "still waiting" apart from an answer of
    // false.
    std::optional<bool> sent;
    const std::vector<uint8_t> job{0x01, 0x02};
    // The coroutine reaches its captures through the lambda object, so the lambda has a name and
    // outlives the task. Called as a temporary, it would be gone when the coroutine resumes.
    auto run = [&]() -> QCoro::Task<void> { sent = co_await usb().sendData(job, 0x02); };
    auto task = run();
    // The send pauses receiving, then waits before writing; the instance goes meanwhile.
    ASSERT_TRUE(spinUntil([&] { return !usb().isReceivingData(); }));
    for (auto& sub : subs) {
        sub.cancel();
    }
    // The send is suspended at this moment. When it resumes it must notice that its instance is
    // gone and return false, without touching the instance or writing to the device.
    LibusbBulkUtil::resetInstance();
    ASSERT_TRUE(spinUntil([&] { return sent.has_value(); }));
    EXPECT_FALSE(*sent);
    auto printer = bus->find(1, 4);
    EXPECT_TRUE(bus->with([&] { return printer->outTransfers.empty(); }));
}

TEST_F(BulkUtilTest, AShortWriteIsAFailure) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    {
        auto d = bus->find(1, 4);
        // The device takes only 3 of the 6 bytes and raises no error, so the failure has to come
        // from comparing the two counts.
        bus->with([&] { d->outLimit = 3; });
    }
    ASSERT_TRUE(await(usb().initialize()));
    ASSERT_TRUE(await(usb().connect(scanFor(4))));
    EXPECT_FALSE(await(usb().sendData({1, 2, 3, 4, 5, 6}, 0x02)));
    ASSERT_TRUE(spinUntil([&] { return progress.size() == 3; }));
    EXPECT_EQ(progress[2].status, UsbSendStatus::failed);
    EXPECT_EQ(progress[2].transferred, 3);
    EXPECT_EQ(progress[2].errorMessage, QStringLiteral("数据发送不完整: 已发送 3 / 6 字节"));
    // A short write is the failure of one job, not of the link, which stays usable.
    EXPECT_TRUE(usb().isConnected());
}

TEST_F(BulkUtilTest, SendFailures) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    ASSERT_TRUE(await(usb().initialize()));
    EXPECT_FALSE(await(usb().sendData({1}, 0x02)));  // not connected: one failed event, no request
    ASSERT_TRUE(spinUntil([&] { return progress.size() == 1; }));
    // There is no preparing event before this one, as the connection is checked first.
    EXPECT_EQ(progress[0].status, UsbSendStatus::failed);
    EXPECT_EQ(progress[0].errorMessage, QStringLiteral("未连接"));

    ASSERT_TRUE(await(usb().connect(scanFor(4))));
    ASSERT_TRUE(await(usb().startDataReceiving()));
    {
        auto d = bus->find(1, 4);
        bus->with([&] { d->outError = LIBUSB_ERROR_PIPE; });
    }
    EXPECT_FALSE(await(usb().sendData({1, 2}, 0x02)));
    // One event from the refused send plus preparing, sending and failed from this one.
    ASSERT_TRUE(spinUntil([&] { return progress.size() == 4; }));
    EXPECT_EQ(progress[3].status, UsbSendStatus::failed);
    EXPECT_EQ(progress[3].errorMessage, QStringLiteral("Pipe error"));
    // Receiving had been paused for the send and must come back after a failure too, otherwise
    // replies would stop for good.
    EXPECT_TRUE(usb().isReceivingData());  // resumed at once

    // A bulk OUT that finds the device gone ends as a disconnection, without a failed event.
    {
        auto d = bus->find(1, 4);
        bus->with([&] { d->outError = LIBUSB_ERROR_NO_DEVICE; });
    }
    EXPECT_FALSE(await(usb().sendData({1, 2}, 0x02)));
    ASSERT_TRUE(spinUntil([&] { return states.size() == 2; }));
    EXPECT_EQ(states[1].state, UsbConnectionState::disconnected);
    ASSERT_TRUE(spinUntil([&] { return progress.size() >= 6; }));
    spinFor(50ms);  // time for a wrong "failed" to show
    // Only preparing and sending were added to the four from before. The loss is told through the
    // connection state, so a listener to progress alone sees this job stop at sending.
    ASSERT_EQ(progress.size(), 6u);
    EXPECT_EQ(progress[5].status, UsbSendStatus::sending);
    EXPECT_FALSE(usb().isConnected());
    EXPECT_FALSE(usb().isReceivingData());
}

TEST_F(BulkUtilTest, ReceiveBufferFitsHighSpeedPackets) {
    auto p = FakeUsbBus::labelPrinter(1, 4);
    // Gives the printer's endpoints packets of 512 bytes instead of the usual 64; a buffer of 64
    // could not take in such a packet.
    p.setPrinterInterface(512);
    bus->add(p);
    ASSERT_TRUE(await(usb().initialize()));
    ASSERT_TRUE(await(usb().connect(scanFor(4))));
    ASSERT_TRUE(await(usb().startDataReceiving()));
    EXPECT_EQ(usb().receiveBufferSize(), 512);
    std::vector<uint8_t> packet(512);
    for (std::size_t i = 0; i < packet.size(); ++i) {
        // The values wrap round after 255, so the packet holds the run 0 to 255 twice.
        packet[i] = static_cast<uint8_t>(i);
    }
    bus->queueIn(1, 4, packet);
    bus->queueIn(1, 4, {9});
    // A full packet followed by a short one gives two events: their data is not joined.
    ASSERT_TRUE(spinUntil([&] { return data.size() == 2; }));
    EXPECT_EQ(data[0].data, packet);
    EXPECT_EQ(data[1].data, std::vector<uint8_t>{9});

    // The size follows the packet size but never falls below 64: 0 and 8 are raised to 64, while
    // 64 and 1024 are kept.
    EXPECT_EQ(LibusbBulkUtil::receiveBufferSizeFor(0), 64);
    EXPECT_EQ(LibusbBulkUtil::receiveBufferSizeFor(8), 64);
    EXPECT_EQ(LibusbBulkUtil::receiveBufferSizeFor(64), 64);
    EXPECT_EQ(LibusbBulkUtil::receiveBufferSizeFor(1024), 1024);
}

TEST_F(BulkUtilTest, UnpluggingGivesOneDisconnection) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    ASSERT_TRUE(await(usb().initialize()));
    ASSERT_TRUE(await(usb().connect(scanFor(4))));
    ASSERT_TRUE(await(usb().startDataReceiving()));
    bus->unplug(1, 4);  // both the receive loop and the hot-plug watch notice it
    ASSERT_TRUE(spinUntil([&] { return states.size() == 2; }));
    spinFor(400ms);  // a window for the second watcher's wrong extra disconnection to show
    EXPECT_EQ(states.size(), 2u);
    EXPECT_EQ(states[1].state, UsbConnectionState::disconnected);
    // The event still names the device, although the connection it belonged to is over.
    EXPECT_EQ(states[1].device.deviceAddress, 4);
    EXPECT_FALSE(usb().isConnected());
    await(usb().disconnect());  // nothing left to disconnect: no event
    spinFor(30ms);              // a short window for a wrong event to show
    EXPECT_EQ(states.size(), 2u);
}

TEST(UsbEventTextTest, MalformedUtf8AndPercentages) {
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte. The text form then
    // says that it cannot be decoded instead of showing damaged characters, and the hex form works
    // regardless.
    UsbDataReceivedEvent e{{0xC3, 0x28}, 0x82};
    EXPECT_TRUE(e.toText().startsWith(QStringLiteral("[无法解码为文本: ")));
    EXPECT_EQ(e.toHex(), QStringLiteral("c3 28"));
    // With a total of 0 the percentage is given as 0.0 rather than worked out by a division by
    // zero.
    UsbSendProgressEvent p{UsbSendStatus::sending, 0, 0, 2, std::nullopt};
    EXPECT_TRUE(p.toString().contains(QStringLiteral("progress: 0.0%")));
    p.total = 3;
    // 1 of 3 is 33.33 percent, printed with one decimal.
    p.transferred = 1;
    EXPECT_TRUE(p.toString().contains(QStringLiteral("progress: 33.3%")));
}
