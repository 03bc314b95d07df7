// Message ports between the UI thread and the USB worker thread.
//
// A `UsbReceivePort` belongs to the thread that created it and runs its handler on that thread's event
// loop. Its `UsbSendPort` handles may be copied to any thread; `send` copies the message and queues it
// for the receiving thread. After `close` (or the receive port's destruction) sends are dropped.
// Messages are maps (`UsbMap`) or, for the start-up handshake, a send handle.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "norvo_printer_support/libusb_models/libusb_models.h"

class QObject;

namespace qp {

namespace usb_port_detail {
struct PortCore;
}

class UsbSendPort;

struct UsbPortMessage {
    std::shared_ptr<usb_port_detail::PortCore> sendHandle;  // set when the message is a send handle
    UsbMap map;

    bool isSendHandle() const { return sendHandle != nullptr; }
    UsbSendPort asSendPort() const;
    static UsbPortMessage ofMap(UsbMap map) { return UsbPortMessage{nullptr, std::move(map)}; }
    static UsbPortMessage ofSendPort(const UsbSendPort& port);
    // The kind of message for logs: "SendPort", "Map", "List", ...
    QString typeName() const;
};

class UsbSendPort {
  public:
    UsbSendPort() = default;
    explicit UsbSendPort(std::shared_ptr<usb_port_detail::PortCore> core) : core_(std::move(core)) {}

    // Queues a copy of the message; false when the port is unset or closed.
    bool send(UsbPortMessage message) const;
    bool send(UsbMap map) const { return send(UsbPortMessage::ofMap(std::move(map))); }
    bool isValid() const { return core_ != nullptr; }
    const std::shared_ptr<usb_port_detail::PortCore>& core() const { return core_; }

  private:
    std::shared_ptr<usb_port_detail::PortCore> core_;
};

class UsbReceivePort {
  public:
    UsbReceivePort();
    ~UsbReceivePort();
    UsbReceivePort(const UsbReceivePort&) = delete;
    UsbReceivePort& operator=(const UsbReceivePort&) = delete;

    // One handler; messages queued before it is set wait for it.
    void listen(std::function<void(const UsbPortMessage&)> handler);
    UsbSendPort sendPort() const { return UsbSendPort(core_); }
    // Stops delivery at once, also of messages already queued.
    void close();

  private:
    std::shared_ptr<usb_port_detail::PortCore> core_;
};

}  // namespace qp
