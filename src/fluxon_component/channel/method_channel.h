// The in-process channel registry between the runner and the application library: named binary
// channels (`BinaryMessenger`) and method channels on top of them with the standard method codec.
//
// The application library owns the one messenger and hands it to the runner at start, which
// registers its handlers (plug-ins, the security-bookmark channel) on it. Handlers run on the UI
// thread and answer through their reply exactly once.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "fluxon_component/channel/standard_codec.h"

namespace qp {

// An empty reply means "no handler / not implemented".
using BinaryReply = std::function<void(const QByteArray& reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray& message, const BinaryReply& reply)>;

class BinaryMessenger {
  public:
    // Installs (or, with an empty handler, removes) the handler of a channel.
    void setMessageHandler(const QString& channel, BinaryMessageHandler handler);
    bool hasHandler(const QString& channel) const { return handlers_.contains(channel); }
    // Delivers the message to the channel's handler; without one the reply is empty at once.
    void send(const QString& channel, const QByteArray& message, const BinaryReply& reply) const;

  private:
    QHash<QString, BinaryMessageHandler> handlers_;
};

// The answer of a method-call handler; only the first of the three calls counts.
class MethodResult {
  public:
    explicit MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}
    void success(const QVariant& result = {});
    void error(const QString& code, const std::optional<QString>& message = std::nullopt, const QVariant& details = {});
    void notImplemented();
    bool answered() const { return answered_; }

  private:
    BinaryReply reply_;
    bool answered_ = false;
};

using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult& result)>;

// An error reply of the other side.
class PlatformException : public std::runtime_error {
  public:
    PlatformException(QString code, std::optional<QString> message, QVariant details)
        : std::runtime_error(("PlatformException(" + code + ", " + message.value_or(QString()) + ")").toStdString()),
          code(std::move(code)),
          message(std::move(message)),
          details(std::move(details)) {}
    QString code;
    std::optional<QString> message;
    QVariant details;
};

// The other side has no handler for the channel or does not implement the method.
class MissingPluginException : public std::runtime_error {
  public:
    explicit MissingPluginException(const QString& what) : std::runtime_error(what.toStdString()) {}
};

class MethodChannel {
  public:
    MethodChannel(BinaryMessenger* messenger, QString name) : messenger_(messenger), name_(std::move(name)) {}

    const QString& name() const { return name_; }
    void setMethodCallHandler(MethodCallHandler handler);
    // Sends the call and gives the success value; raises PlatformException for an error reply and
    // MissingPluginException for an empty one.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;
    // The same, with the reply handed to a callback (used where no coroutine is wanted).
    void invokeMethod(const QString& method, const QVariant& arguments,
                      const std::function<void(const QByteArray& reply)>& onReply) const;

  private:
    BinaryMessenger* messenger_;
    QString name_;
};

}  // namespace qp
