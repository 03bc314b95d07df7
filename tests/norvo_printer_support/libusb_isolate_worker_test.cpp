// The USB worker thread: handshake, request matching and limits, request types, and the receive loop,
// with the real wrapper on the worker thread over a fake bus.
#include "norvo_printer_support/libusb_isolate_worker/libusb_isolate_worker.h"

#include <gtest/gtest.h>

#include "fluxon_component/async/async_errors.h"
#include "support/event_loop.h"
#include "usb_test_support.h"

using namespace qp;
using namespace qp::test;
using namespace std::chrono_literals;

namespace {

class WorkerTest : public UsbBusFixture {
  protected:
    void SetUp() override {
        UsbBusFixture::SetUp();
        LibusbIsolateWorker::resetInstance();
        events = worker().eventStream().listen([this](const UsbMap& e) { received.push_back(e); });
    }
    void TearDown() override {
        events.cancel();
        await(worker().stop());
        LibusbIsolateWorker::resetInstance();
        UsbBusFixture::TearDown();
    }
    LibusbIsolateWorker& worker() { return LibusbIsolateWorker::instance(); }
    LibusbIsolateResponse request(LibusbIsolateMessage type, UsbMap params = UsbMap::object()) {
        return await(worker().sendRequest(type, std::move(params)));
    }
    // Starts the worker, initialises libusb and opens and claims the printer at 1:4.
    void openPrinter() {
        ASSERT_TRUE(await(worker().start()));
        ASSERT_TRUE(request(LibusbIsolateMessage::init).success);
        ASSERT_TRUE(request(LibusbIsolateMessage::openDevice, {{"busNumber", 1}, {"deviceAddress", 4}}).success);
        ASSERT_TRUE(request(LibusbIsolateMessage::claimInterface, {{"interfaceNumber", 0}}).success);
    }
    void startReceiving(int bufferSize = 64) {
        auto r = request(LibusbIsolateMessage::startContinuousReceiving,
                         {{"endpoint", 0x81}, {"bufferSize", bufferSize}, {"timeout", 10}});
        ASSERT_TRUE(r.success);
    }
    std::vector<UsbMap> eventsOfType(const char* type) const {
        std::vector<UsbMap> out;
        for (const auto& e : received) {
            if (e.value("type", "") == type) {
                out.push_back(e);
            }
        }
        return out;
    }

    StreamSubscription events;
    std::vector<UsbMap> received;
};

}  // namespace

TEST_F(WorkerTest, StartsOnceAndAnswersRequestsWithTheirIds) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    EXPECT_THROW(request(LibusbIsolateMessage::init), StateError);  // not started
    ASSERT_TRUE(await(worker().start()));
    EXPECT_TRUE(await(worker().start()));
    EXPECT_TRUE(log.contains(QStringLiteral("Libusb 工作线程已启动")));

    const auto init = request(LibusbIsolateMessage::init);
    EXPECT_TRUE(init.success);
    EXPECT_EQ(init.data, 0);
    EXPECT_FALSE(init.error.has_value());

    // Several requests in flight are matched by id.
    auto a = worker().sendRequest(LibusbIsolateMessage::getDeviceListInfo);
    auto b = worker().sendRequest(LibusbIsolateMessage::openDevice, {{"busNumber", 1}, {"deviceAddress", 9}});
    const auto list = await(std::move(a));
    const auto open = await(std::move(b));
    EXPECT_TRUE(list.success);
    ASSERT_TRUE(list.data.is_array());
    ASSERT_EQ(list.data.size(), 1u);
    EXPECT_EQ(LibusbDeviceInfo::fromMap(list.data[0]).ieee1284DeviceId, QStringLiteral("MFG:ACME;MDL:LP1;CMD:TSPL;"));
    EXPECT_EQ(open.messageId, list.messageId + 1);
    EXPECT_FALSE(open.success);
    EXPECT_EQ(open.data, -4);
    EXPECT_EQ(open.error, QStringLiteral("No such device (it may have been disconnected)"));
    EXPECT_EQ(worker().pendingRequestCount(), 0);

    const auto event = request(LibusbIsolateMessage::deviceDisconnected);
    EXPECT_FALSE(event.success);
    EXPECT_TRUE(event.data.is_null());
    EXPECT_EQ(event.error, QStringLiteral("Invalid message type"));

    // Missing parameters fail inside the handler: an ordinary answer with the exception text.
    const auto broken = request(LibusbIsolateMessage::claimInterface);
    EXPECT_FALSE(broken.success);
    EXPECT_TRUE(broken.error->startsWith(QStringLiteral("Exception: ")));
}

TEST_F(WorkerTest, RawMessagesWithoutIdOrWithAnUnknownType) {
    ASSERT_TRUE(await(worker().start()));
    ASSERT_TRUE(worker().postRawForTesting({{"type", "noSuchType"}, {"messageId", 77}, {"params", UsbMap::object()}}));
    ASSERT_TRUE(spinUntil(
        [&] { return log.contains(QStringLiteral("找不到 completer 或已完成: messageId=77, completer=不存在")); }));
    EXPECT_EQ(bus->with([&] { return bus->inits; }), 1);  // handled as init
    ASSERT_TRUE(worker().postRawForTesting({{"type", "exit"}}));
    ASSERT_TRUE(spinUntil(
        [&] { return log.contains(QStringLiteral("找不到 completer 或已完成: messageId=0, completer=不存在")); }));
}

TEST_F(WorkerTest, HandshakeFailures) {
    // A limit no busy machine reaches, except where the worker says nothing at all.
    worker().setTimeLimits(30s, 30s);
    worker().setTestHooks({false, UsbMap{{"hello", 1}}, false});
    EXPECT_FALSE(await(worker().start()));
    EXPECT_TRUE(log.contains(QStringLiteral("启动 Libusb 工作线程失败: 收到的第一条消息不是 SendPort")));
    EXPECT_FALSE(worker().isRunning());

    worker().setTimeLimits(200ms, 30s);
    worker().setTestHooks({false, std::nullopt, true});
    EXPECT_FALSE(await(worker().start()));
    EXPECT_TRUE(log.contains(QStringLiteral("启动 Libusb 工作线程失败: 等待工作 isolate 启动超时")));

    worker().setTimeLimits(30s, 30s);
    worker().setTestHooks({});
    EXPECT_TRUE(await(worker().start()));  // a later start tries again from the beginning
    EXPECT_TRUE(request(LibusbIsolateMessage::init).success);
}

TEST_F(WorkerTest, RequestLimitAndStopFailPendingRequests) {
    worker().setTimeLimits(5s, 300ms);
    worker().setTestHooks({true, std::nullopt, false});
    ASSERT_TRUE(await(worker().start()));
    try {
        request(LibusbIsolateMessage::init);
        ADD_FAILURE() << "no time-out";
    } catch (const TimeoutError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("请求超时: init"));
    }
    EXPECT_EQ(worker().pendingRequestCount(), 0);

    worker().setTimeLimits(5s, 1s);
    std::optional<QString> failure;
    auto pending = [&]() -> QCoro::Task<void> {
        try {
            auto r = worker().sendRequest(LibusbIsolateMessage::getDeviceListInfo);
            co_await std::move(r);
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    };
    bool stopped = false;
    auto stopping = [&]() -> QCoro::Task<void> {
        auto s = worker().stop();  // its exit request is not answered either and times out
        co_await std::move(s);
        stopped = true;
    };
    auto stopTask = stopping();
    // Sent after the exit request, with a limit far beyond it: stop cuts it off.
    worker().setTimeLimits(5s, 30s);
    auto task = pending();
    ASSERT_TRUE(spinUntil([&] { return stopped; }));
    ASSERT_TRUE(spinUntil([&] { return failure.has_value(); }));
    EXPECT_EQ(*failure, QStringLiteral("工作线程已停止"));
    EXPECT_THROW(request(LibusbIsolateMessage::init), StateError);
}

TEST_F(WorkerTest, TransfersReportCountsButNoBytes) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    openPrinter();
    bus->queueIn(1, 4, {5, 6, 7});
    const auto in =
        request(LibusbIsolateMessage::bulkTransfer,
                {{"endpoint", 0x81}, {"data", bytesToMapValue(std::vector<uint8_t>(64))}, {"timeout", 100}});
    EXPECT_TRUE(in.success);
    EXPECT_EQ(in.data, (UsbMap{{"transferred", 3}, {"errorCode", 0}}));
    const auto out = request(LibusbIsolateMessage::bulkTransfer,
                             {{"endpoint", 0x02}, {"data", UsbMap::array({1, 2, 3, 4})}, {"timeout", 100}});
    EXPECT_EQ(out.data, (UsbMap{{"transferred", 4}, {"errorCode", 0}}));
    EXPECT_EQ(bus->find(1, 4)->outTransfers.back(), (std::vector<uint8_t>{1, 2, 3, 4}));
    const auto timeout =
        request(LibusbIsolateMessage::interruptTransfer,
                {{"endpoint", 0x81}, {"data", bytesToMapValue(std::vector<uint8_t>(8))}, {"timeout", 20}});
    EXPECT_FALSE(timeout.success);
    EXPECT_EQ(timeout.error, QStringLiteral("Timeout"));
    const auto control =
        request(LibusbIsolateMessage::controlTransfer, {{"requestType", 0xC0},
                                                        {"request", 1},
                                                        {"value", 0},
                                                        {"index", 0},
                                                        {"data", bytesToMapValue(std::vector<uint8_t>(8))},
                                                        {"timeout", 100}});
    EXPECT_EQ(control.data, (UsbMap{{"transferred", 3}, {"errorCode", 0}}));
    EXPECT_TRUE(request(LibusbIsolateMessage::releaseInterface, {{"interfaceNumber", 0}}).success);
    EXPECT_TRUE(request(LibusbIsolateMessage::closeDevice).success);
    EXPECT_TRUE(request(LibusbIsolateMessage::exit).success);
    EXPECT_EQ(bus->with([&] { return bus->openHandles; }), 0);
}

TEST_F(WorkerTest, ReceiveLoopForwardsDataAndEndsOnErrors) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    openPrinter();
    startReceiving();
    spinFor(60ms);  // a window of several time-outs, which must forward nothing
    EXPECT_TRUE(received.empty());
    bus->queueIn(1, 4, {});  // 0 bytes, code 0: nothing
    bus->queueIn(1, 4, {0x10, 0x20});
    ASSERT_TRUE(spinUntil([&] { return !eventsOfType("dataReceived").empty(); }));
    EXPECT_EQ(eventsOfType("dataReceived").size(), 1u);
    const UsbMap e = eventsOfType("dataReceived")[0];
    EXPECT_EQ(e["endpoint"], 0x81);
    EXPECT_EQ(bytesFromMapValue(e["data"]), (std::vector<uint8_t>{0x10, 0x20}));
    EXPECT_EQ(e["transferred"], 2);
    EXPECT_EQ(e["errorCode"], 0);

    // An error other than −7/−4/−1 is forwarded with its code and ends the loop.
    bus->queueIn(1, 4, {0x30}, LIBUSB_ERROR_PIPE);
    ASSERT_TRUE(spinUntil([&] { return eventsOfType("dataReceived").size() == 2; }));
    EXPECT_EQ(eventsOfType("dataReceived")[1]["errorCode"], LIBUSB_ERROR_PIPE);
    ASSERT_TRUE(spinUntil([&] { return log.contains(QStringLiteral("连续接收循环已结束")); }));
    bus->queueIn(1, 4, {0x40});
    spinFor(80ms);                                       // a window for a wrong read to show
    EXPECT_EQ(eventsOfType("dataReceived").size(), 2u);  // nobody reads any more

    // A new start picks the queued byte up; then unplugging ends the loop with a bare event.
    startReceiving();
    ASSERT_TRUE(spinUntil([&] { return eventsOfType("dataReceived").size() == 3; }));
    bus->unplug(1, 4);
    ASSERT_TRUE(spinUntil([&] { return !eventsOfType("deviceDisconnected").empty(); }));
    EXPECT_EQ(eventsOfType("deviceDisconnected")[0], (UsbMap{{"type", "deviceDisconnected"}}));
}

TEST_F(WorkerTest, RestartingTheLoopAnswersFirstAndSwitchesWithinAHundredMilliseconds) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    openPrinter();
    startReceiving();
    ASSERT_TRUE(spinUntil([&] { return log.contains(QStringLiteral("启动新的接收循环")); }));
    log.clear();
    startReceiving();  // the reply comes before the switch
    ASSERT_TRUE(spinUntil([&] { return log.contains(QStringLiteral("启动新的接收循环")); }, 500ms));
    EXPECT_FALSE(log.contains(QStringLiteral("强制启动新循环")));
    bus->queueIn(1, 4, {1});
    ASSERT_TRUE(spinUntil([&] { return eventsOfType("dataReceived").size() == 1; }));
    spinFor(50ms);                                       // a short window for a second loop's wrong read to show
    EXPECT_EQ(eventsOfType("dataReceived").size(), 1u);  // one loop reads, not two

    // Stopping with no loop running only sets the flag, which the next start clears.
    log.clear();
    EXPECT_TRUE(request(LibusbIsolateMessage::stopContinuousReceiving).success);
    ASSERT_TRUE(spinUntil([&] { return log.contains(QStringLiteral("连续接收循环已结束")); }));
    EXPECT_TRUE(request(LibusbIsolateMessage::stopContinuousReceiving).success);
    startReceiving();
    bus->queueIn(1, 4, {2});
    ASSERT_TRUE(spinUntil([&] { return eventsOfType("dataReceived").size() == 2; }));
}

TEST_F(WorkerTest, HotplugEventOfTheOpenDeviceReachesTheEventStream) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    openPrinter();
    ASSERT_TRUE(request(LibusbIsolateMessage::registerHotplugCallback).success);
    bus->unplug(1, 4);
    ASSERT_TRUE(spinUntil([&] { return !eventsOfType("deviceDisconnected").empty(); }));
    spinFor(250ms);  // a window for a wrong second event to show
    ASSERT_EQ(eventsOfType("deviceDisconnected").size(), 1u);
    EXPECT_EQ(eventsOfType("deviceDisconnected")[0],
              (UsbMap{{"type", "deviceDisconnected"}, {"busNumber", 1}, {"deviceAddress", 4}}));
}

TEST_F(WorkerTest, AnUnpluggedPrinterIsReportedOnceWhenTheReceiveLoopAndTheHotplugWatchBothSeeIt) {
    bus->add(FakeUsbBus::labelPrinter(1, 4));
    openPrinter();
    ASSERT_TRUE(request(LibusbIsolateMessage::registerHotplugCallback).success);
    startReceiving();
    bus->unplug(1, 4);
    ASSERT_TRUE(spinUntil([&] { return log.contains(QStringLiteral("LibusbIsolateWorker: 检测到设备断开")); }));
    ASSERT_TRUE(spinUntil([&] { return log.contains(QStringLiteral("Hotplug: 当前连接的设备已断开")); }));
    // The worker answers in order: whatever it sent before this reply has arrived with it.
    ASSERT_TRUE(request(LibusbIsolateMessage::getDeviceListInfo).success);
    EXPECT_EQ(eventsOfType("deviceDisconnected").size(), 1u);

    // A printer opened again is reported again when it goes.
    bus->add(FakeUsbBus::labelPrinter(1, 5));
    ASSERT_TRUE(request(LibusbIsolateMessage::openDevice, {{"busNumber", 1}, {"deviceAddress", 5}}).success);
    ASSERT_TRUE(request(LibusbIsolateMessage::claimInterface, {{"interfaceNumber", 0}}).success);
    bus->unplug(1, 5);
    ASSERT_TRUE(spinUntil([&] { return eventsOfType("deviceDisconnected").size() == 2; }));
    EXPECT_EQ(eventsOfType("deviceDisconnected")[1],
              (UsbMap{{"type", "deviceDisconnected"}, {"busNumber", 1}, {"deviceAddress", 5}}));
}

TEST_F(WorkerTest, StartMessageCarriesTheLogLevel) {
    LibusbLogger::setGlobalLevel(LibusbLogLevel::error);
    ASSERT_TRUE(await(worker().start()));
    // The worker's logger was created with the error filter before its first line.
    EXPECT_TRUE(log.contains(QStringLiteral("[LibusbLogger] _createFilter: level=Level.error")));
    EXPECT_FALSE(log.contains(QStringLiteral("Libusb 工作线程已启动")));  // an info line, filtered on the worker
}
