// An in-process stand-in for the native side of a BLE-module bridge (the module SDK is not part of
// this system): it serves the host channels of one bridge API on a messenger, records every host
// call with its decoded arguments, answers as scripted, and sends callbacks the way the native
// side does (encoded with the bridge's codec, the callback envelope decoded back).
//
//     qp::BinaryMessenger messenger;
//     qp::IvtBle bridge(&messenger);
//     FakeBleModuleNative native(messenger, "ivt_ble", "IvtBleHostApi", "IvtBleCallbackApi",
//                                &qp::IvtBleCodec::instance(), qp::IvtBleCallbackApi::methods(),
//                                {"startScan", "stopScan", "connect", ...});
//     native.onCall = [&](const FakeBleModuleNative::Call& c) {
//         if (c.method == "connect") native.later([&] { native.callback("connectResult", {...}); });
//     };
#pragma once

#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "fluxon_component/async/event_loop_post.h"
#include "ivt_ble/ble_bridge_channel.h"

namespace qp::test {

class FakeBleModuleNative {
  public:
    struct Call {
        QString method;
        QVariantList arguments;
    };
    struct Reply {
        QVariant result;                   // the success value (none for methods without one)
        std::optional<QString> errorCode;  // an error reply instead
        QString errorMessage;
        bool absent = false;  // nobody serves the channel
    };

    FakeBleModuleNative(BinaryMessenger& messenger, QString package, QString hostApi, QString callbackApi,
                        const StandardCodecExtension* codec, QStringList hostMethods)
        : messenger_(messenger),
          package_(std::move(package)),
          hostApi_(std::move(hostApi)),
          callbackApi_(std::move(callbackApi)),
          codec_(codec),
          methods_(std::move(hostMethods)) {
        for (const QString& m : methods_) serve(m);
    }
    ~FakeBleModuleNative() {
        *alive_ = false;
        for (const QString& m : methods_) messenger_.setMessageHandler(hostChannel(m), {});
    }

    // Scripts the answer of a host method.
    void reply(const QString& method, Reply r) {
        replies_[method] = std::move(r);
        if (replies_[method].absent)
            messenger_.setMessageHandler(hostChannel(method), {});
        else
            serve(method);
    }

    // Called for every host call, after it was recorded and before it is answered.
    std::function<void(const Call&)> onCall;
    std::vector<Call> calls;

    int count(const QString& method) const {
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.method == method; }));
    }
    std::vector<Call> callsOf(const QString& method) const {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.method == method) out.push_back(c);
        return out;
    }

    // Sends a callback; gives the decoded reply list (empty on success).
    QVariantList callback(const QString& method, const QVariantList& arguments) {
        QVariantList answer;
        messenger_.send(
            callbackChannel(method), StandardMessageCodec::encodeMessage(arguments, codec_),
            [&](const QByteArray& bytes) { answer = StandardMessageCodec::decodeMessage(bytes, codec_).toList(); });
        return answer;
    }
    // Runs a reaction after the caller has taken the host call's reply (two turns later), as a
    // native SDK reports after the call returned.
    void later(std::function<void()> fn) {
        auto alive = alive_;
        postToEventLoop([alive, fn = std::move(fn)]() mutable {
            postToEventLoop([alive, fn = std::move(fn)] {
                if (*alive) fn();
            });
        });
    }

    QString hostChannel(const QString& method) const { return bleBridgeChannelName(package_, hostApi_, method); }
    QString callbackChannel(const QString& method) const {
        return bleBridgeChannelName(package_, callbackApi_, method);
    }

  private:
    void serve(const QString& method) {
        messenger_.setMessageHandler(hostChannel(method),
                                     [this, method](const QByteArray& message, const BinaryReply& out) {
                                         const QVariant args = StandardMessageCodec::decodeMessage(message, codec_);
                                         calls.push_back(Call{method, args.toList()});
                                         if (onCall) onCall(calls.back());
                                         const Reply r = replies_.count(method) ? replies_.at(method) : Reply{};
                                         if (r.errorCode)
                                             out(StandardMessageCodec::encodeMessage(
                                                 QVariantList{*r.errorCode, r.errorMessage, QVariant()}, codec_));
                                         else
                                             out(StandardMessageCodec::encodeMessage(QVariantList{r.result}, codec_));
                                     });
    }

    BinaryMessenger& messenger_;
    QString package_;
    QString hostApi_;
    QString callbackApi_;
    const StandardCodecExtension* codec_;
    QStringList methods_;
    std::map<QString, Reply> replies_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qp::test
