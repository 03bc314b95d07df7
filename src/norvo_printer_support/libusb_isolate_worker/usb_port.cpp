/*
 * Carries messages to a port's receiving thread as queued calls on a QObject that lives there.
 * Send handles and queued calls share one PortCore through shared_ptr, so a send after the receive
 * port is gone still finds a valid core and returns false. The mutex guards the state used by both
 * sides. Messages delivered before a handler is set wait in the backlog until listen replays them.
 */
#include "norvo_printer_support/libusb_isolate_worker/usb_port.h"

#include <QMetaObject>
#include <QObject>
#include <deque>

namespace qp {

namespace usb_port_detail {

struct PortCore : std::enable_shared_from_this<PortCore> {
    std::mutex mutex;
    bool closed = false;
    QObject* receiver = nullptr;  // lives on the receiving thread, owned by the receive port
    std::function<void(const UsbPortMessage&)> handler;
    std::deque<UsbPortMessage> backlog;

    bool post(UsbPortMessage message) {
        std::lock_guard lock(mutex);
        if (closed || receiver == nullptr) {
            return false;
        }
        // The lock is still held here, so the destructor cannot clear and delete receiver between
        // the check above and this call. The captured shared_ptr keeps the core alive until the
        // queued call has run or is discarded.
        QMetaObject::invokeMethod(
            receiver, [self = shared_from_this(), message = std::move(message)] { self->deliver(message); },
            Qt::QueuedConnection);
        return true;
    }

    void deliver(const UsbPortMessage& message) {
        std::function<void(const UsbPortMessage&)> current;
        {
            std::lock_guard lock(mutex);
            if (closed) {
                return;
            }
            if (!handler) {
                backlog.push_back(message);
                return;
            }
            // Copied so that the handler runs without the lock: the mutex is not recursive, and a
            // handler that sends to or closes this port would otherwise deadlock.
            current = handler;
        }
        current(message);
    }
};

}  // namespace usb_port_detail

UsbSendPort UsbPortMessage::asSendPort() const { return UsbSendPort(sendHandle); }

UsbPortMessage UsbPortMessage::ofSendPort(const UsbSendPort& port) { return UsbPortMessage{port.core(), nullptr}; }

QString UsbPortMessage::typeName() const {
    if (isSendHandle()) {
        return QStringLiteral("SendPort");
    }
    switch (map.type()) {
        case UsbMap::value_t::object:
            return QStringLiteral("Map");
        case UsbMap::value_t::array:
            return QStringLiteral("List");
        case UsbMap::value_t::string:
            return QStringLiteral("String");
        case UsbMap::value_t::boolean:
            return QStringLiteral("bool");
        case UsbMap::value_t::null:
            return QStringLiteral("Null");
        case UsbMap::value_t::binary:
            return QStringLiteral("Uint8List");
        case UsbMap::value_t::number_float:
            return QStringLiteral("double");
        default:
            // Signed and unsigned integers both end here.
            return QStringLiteral("int");
    }
}

bool UsbSendPort::send(UsbPortMessage message) const {
    if (!core_) {
        return false;
    }
    return core_->post(std::move(message));
}

UsbReceivePort::UsbReceivePort() : core_(std::make_shared<usb_port_detail::PortCore>()) {
    core_->receiver = new QObject();
}

UsbReceivePort::~UsbReceivePort() {
    close();
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(core_->mutex);
        receiver = core_->receiver;
        // Cleared under the lock before the delete, so a concurrent post has either queued its
        // call already or returns false.
        core_->receiver = nullptr;
    }
    delete receiver;  // drops messages still queued for it
}

void UsbReceivePort::listen(std::function<void(const UsbPortMessage&)> handler) {
    std::deque<UsbPortMessage> waiting;
    {
        std::lock_guard lock(core_->mutex);
        core_->handler = std::move(handler);
        waiting.swap(core_->backlog);
    }
    for (auto& message : waiting) {
        // deliver checks closed for each message, so a handler that closes the port also ends the
        // replay.
        core_->deliver(message);
    }
}

void UsbReceivePort::close() {
    std::lock_guard lock(core_->mutex);
    core_->closed = true;
    core_->handler = {};
    core_->backlog.clear();
}

}  // namespace qp
