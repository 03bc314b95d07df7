// The USB worker thread and its message protocol.
//
// Every libusb call runs on one dedicated worker thread so that blocking transfers never stall the
// UI thread. The two threads share nothing: they exchange copied maps through ports (usb_port.h).
// `LibusbIsolateWorker` is the UI-thread side: it starts the worker, sends requests with a message id,
// matches each reply to its request and republishes the worker's unsolicited events on `eventStream`.
// The worker side answers requests through the thread's `LibusbWrapper` and runs the continuous
// bulk-IN receive loop.
//
//     auto& worker = LibusbIsolateWorker::instance();
//     if (co_await worker.start()) {
//         LibusbIsolateResponse r = co_await worker.sendRequest(LibusbIsolateMessage::init);
//     }
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QThread>
#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "fluxon_component/async/completer.h"
#include "fluxon_component/async/stream.h"
#include "norvo_printer_support/libusb_isolate_worker/usb_port.h"
#include "norvo_printer_support/libusb_models/libusb_models.h"

namespace qp {

enum class LibusbIsolateMessage {
    init,
    exit,
    getDeviceListInfo,
    openDevice,
    closeDevice,
    claimInterface,
    releaseInterface,
    bulkTransfer,
    interruptTransfer,
    controlTransfer,
    registerHotplugCallback,
    unregisterHotplugCallback,
    startContinuousReceiving,
    stopContinuousReceiving,
    deviceDisconnected,  // an event, not a request
};

namespace LibusbIsolateMessageNames {
inline constexpr std::array<std::string_view, 15> kNames{
    "init",
    "exit",
    "getDeviceListInfo",
    "openDevice",
    "closeDevice",
    "claimInterface",
    "releaseInterface",
    "bulkTransfer",
    "interruptTransfer",
    "controlTransfer",
    "registerHotplugCallback",
    "unregisterHotplugCallback",
    "startContinuousReceiving",
    "stopContinuousReceiving",
    "deviceDisconnected",
};
}

// The member name ("bulkTransfer").
QString libusbIsolateMessageName(LibusbIsolateMessage type);
// "LibusbIsolateMessage.bulkTransfer".
QString toString(LibusbIsolateMessage type);
// The member of that name, or none.
std::optional<LibusbIsolateMessage> libusbIsolateMessageFromName(std::string_view name);

struct LibusbIsolateRequest {
    LibusbIsolateMessage type = LibusbIsolateMessage::init;
    int messageId = 0;
    UsbMap params = UsbMap::object();

    // {"type", "messageId", "params"}.
    UsbMap toMap() const;
};

struct LibusbIsolateResponse {
    int messageId = 0;
    bool success = false;
    UsbMap data = nullptr;
    std::optional<QString> error;

    // {"messageId", "success", "data", "error"}: all four keys, absent values as null.
    UsbMap toMap() const;
    // Requires "messageId" as integer and "success" as boolean; throws `FormatException` otherwise.
    static LibusbIsolateResponse fromMap(const UsbMap& map);
};

class LibusbWorkerThread;

class LibusbIsolateWorker {
  public:
    static LibusbIsolateWorker& instance();
    // Tests: drops the instance (stop it first); the next `instance()` makes a fresh one.
    static void resetInstance();

    // True when the worker runs (also when it already ran), false when starting failed.
    QCoro::Task<bool> start();
    // Ends the worker; pending requests fail with "工作线程已停止". Nothing happens when none runs.
    QCoro::Task<void> stop();
    // Fails (throws) only when the request could not be sent ("工作线程未启动"), timed out
    // ("请求超时: " + type) or was cut off by `stop`; a reply with success false is a normal answer.
    QCoro::Task<LibusbIsolateResponse> sendRequest(LibusbIsolateMessage type, UsbMap params = UsbMap::object());
    // The worker's events ("dataReceived", "deviceDisconnected"), unchanged.
    BroadcastStream<UsbMap> eventStream() const { return eventStream_; }

    bool isRunning() const { return workerPort_.isValid(); }
    int pendingRequestCount() const { return static_cast<int>(pending_.size()); }

    // Time limits of the handshake (5 s) and of each request (30 s); shortened by tests.
    void setTimeLimits(std::chrono::milliseconds start, std::chrono::milliseconds request) {
        startLimit_ = start;
        requestLimit_ = request;
    }
    // Tests: the worker thread answers nothing but the handshake (to exercise the request limit), or
    // sends `firstMessage` instead of its port.
    struct TestHooks {
        bool ignoreRequests = false;
        std::optional<UsbMap> firstMessage;
        bool silent = false;  // sends nothing at all
    };
    void setTestHooks(TestHooks hooks) { hooks_ = std::move(hooks); }
    // Tests: sends a map to the worker as it stands (no id, no pending entry).
    bool postRawForTesting(UsbMap map) { return workerPort_.send(std::move(map)); }

    LibusbIsolateWorker(const LibusbIsolateWorker&) = delete;
    LibusbIsolateWorker& operator=(const LibusbIsolateWorker&) = delete;

  private:
    LibusbIsolateWorker() = default;

    void onPortMessage(const UsbPortMessage& message);
    void handleWorkerResponse(const UsbMap& map);
    void handleWorkerEvent(const UsbMap& map);
    void killWorker();

    QPointer<QThread> worker_;
    bool hasWorker_ = false;
    std::unique_ptr<UsbReceivePort> replyPort_;
    UsbSendPort workerPort_;
    std::optional<Completer<void>> handshake_;
    std::map<int, Completer<LibusbIsolateResponse>> pending_;
    int nextMessageId_ = 0;
    BroadcastStream<UsbMap> eventStream_;
    std::chrono::milliseconds startLimit_{5000};
    std::chrono::milliseconds requestLimit_{30000};
    TestHooks hooks_;
};

}  // namespace qp
