/*
 * Routes binary messages by channel name and layers method calls with replies on top.
 * `invokeMethod` encodes a call and passes it to `send`, which runs the channel's handler
 * directly; the wrapper installed by `setMethodCallHandler` decodes the call and lets the handler
 * answer through a `MethodResult`. For such handlers the whole trip runs on the caller's stack, so
 * the reply has arrived when `send` returns.
 */
#include "fluxon_component/channel/method_channel.h"

#include <QDebug>

namespace qp {

void BinaryMessenger::setMessageHandler(const QString& channel, BinaryMessageHandler handler) {
    if (handler) {
        handlers_.insert(channel, std::move(handler));
    } else {
        handlers_.remove(channel);
    }
}

void BinaryMessenger::send(const QString& channel, const QByteArray& message, const BinaryReply& reply) const {
    const auto it = handlers_.constFind(channel);
    if (it == handlers_.cend()) {
        if (reply) {
            reply({});
        }
        return;
    }
    // A copy: the handler may replace itself while it runs.
    const BinaryMessageHandler handler = it.value();
    // The handler gets a callable reply even if the caller passed none, since calling an empty
    // `std::function` throws.
    handler(message, reply ? reply : BinaryReply([](const QByteArray&) {}));
}

void MethodResult::success(const QVariant& result) {
    if (answered_) {
        return;
    }
    // Set before the reply runs, so a second answer attempted from inside the reply callback is
    // already ignored.
    answered_ = true;
    reply_(StandardMethodCodec::encodeSuccessEnvelope(result));
}

void MethodResult::error(const QString& code, const std::optional<QString>& message, const QVariant& details) {
    if (answered_) {
        return;
    }
    answered_ = true;
    reply_(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() {
    if (answered_) {
        return;
    }
    answered_ = true;
    // Empty bytes can't be mistaken for a result: even a null success takes two bytes, 00 for the
    // envelope and 00 for the null.
    reply_({});
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
    if (!handler) {
        messenger_->setMessageHandler(name_, {});
        return;
    }
    // Copied so that the stored lambda doesn't depend on this channel object staying alive.
    const QString name = name_;
    messenger_->setMessageHandler(
        name_, [handler = std::move(handler), name](const QByteArray& message, const BinaryReply& reply) {
            MethodResult result(reply);
            MethodCall call;
            try {
                call = StandardMethodCodec::decodeMethodCall(message);
            } catch (const FormatException& e) {
                qWarning().noquote() << "[MethodChannel]" << name << "undecodable call:" << e.what();
                result.error(QStringLiteral("error"), QString::fromUtf8(e.what()));
                return;
            }
            handler(call, result);
            // `result` lives in this call's frame, so a handler has to answer before it returns;
            // otherwise the caller gets the empty reply.
            if (!result.answered()) {
                qWarning().noquote() << "[MethodChannel]" << name << call.method << "left unanswered";
                result.notImplemented();
            }
        });
}

void MethodChannel::invokeMethod(const QString& method, const QVariant& arguments,
                                 const std::function<void(const QByteArray&)>& onReply) const {
    messenger_->send(name_, StandardMethodCodec::encodeMethodCall({method, arguments}), onReply);
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const {
    QByteArray reply;
    bool replied = false;
    // The callback writes to locals of this coroutine by reference, so it must not be called once
    // the coroutine has ended.
    invokeMethod(method, arguments, [&](const QByteArray& bytes) {
        reply = bytes;
        replied = true;
    });
    // Handlers in this process answer before `send` returns.
    if (!replied || reply.isEmpty()) {
        throw MissingPluginException(
            QStringLiteral("No implementation found for method %1 on channel %2").arg(method, name_));
    }
    MethodEnvelope envelope = StandardMethodCodec::decodeEnvelope(reply);
    if (!envelope.success) {
        throw PlatformException(envelope.code, envelope.message, envelope.details);
    }
    co_return envelope.result;
}

}  // namespace qp
