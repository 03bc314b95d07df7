/*
 * Sends the bookmark operations over a method channel as maps of named arguments and checks the
 * type of each reply it uses. A reply of an unexpected type quietly becomes none or false, while a
 * thrown failure also writes a warning. Nothing here remembers paths or pairs startAccessing with
 * stopAccessing, so that balance is up to the caller.
 */
#include "quillet_pro_pc/services/platform/macos_security_bookmark.h"

#include <QDebug>

#include "quillet_pro_pc/services/platform/app_messenger.h"

namespace qp {

namespace {

// Returns a reference so that setMessenger can assign through it. The pointer is not owned: a
// replacement must outlive the calls made through it.
BinaryMessenger*& messengerSlot() {
    static BinaryMessenger* messenger = nullptr;
    return messenger;
}

MethodChannel channel() {
    // The channel is built anew for each call, so a changed messenger takes effect from the next
    // call on.
    return MethodChannel(messengerSlot() ? messengerSlot() : &appMessenger(),
                         QString::fromLatin1(MacosSecurityBookmark::kChannelName));
}

QVariantMap pathArgument(const QString& path) {
    QVariantMap args;
    args.insert(QStringLiteral("path"), path);
    return args;
}

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

// Passing null brings back the application's own messenger.
void MacosSecurityBookmark::setMessenger(BinaryMessenger* messenger) { messengerSlot() = messenger; }

QCoro::Task<std::optional<QString>> MacosSecurityBookmark::createBookmark(QString path) {
    try {
        const QString method = QStringLiteral("createBookmark");
        const QVariantMap args = pathArgument(path);
        // The temporary channel lives until the whole co_await expression ends, so it stays valid
        // while the reply is pending.
        const QVariant result = co_await channel().invokeMethod(method, args);
        if (result.typeId() == QMetaType::QString) {
            co_return result.toString();
        }
        co_return std::nullopt;
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[MacosSecurityBookmark] createBookmark failed for ") + path +
                                    QStringLiteral(": ") + describe(e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::pair<QString, bool>>> MacosSecurityBookmark::resolveBookmark(QString bookmarkData) {
    try {
        const QString method = QStringLiteral("resolveBookmark");
        QVariantMap args;
        args.insert(QStringLiteral("bookmarkData"), bookmarkData);
        const QVariant result = co_await channel().invokeMethod(method, args);
        if (result.typeId() != QMetaType::QVariantMap) {
            co_return std::nullopt;
        }
        const QVariantMap map = result.toMap();
        const QString pathKey = QStringLiteral("path");
        const QString staleKey = QStringLiteral("isStale");
        const QVariant path = map.value(pathKey);
        // The path is required: without a string here the whole result is none.
        if (path.typeId() != QMetaType::QString) {
            co_return std::nullopt;
        }
        // A missing isStale reads as false, because an empty QVariant converts to false; a map
        // holding only path "/a" gives ("/a", false).
        co_return std::make_pair(path.toString(), map.value(staleKey).toBool());
    } catch (const std::exception& e) {
        // This warning leaves out the bookmark data, unlike the other operations, which log their
        // path.
        qWarning().noquote() << QStringLiteral("[MacosSecurityBookmark] resolveBookmark failed: ") + describe(e);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> MacosSecurityBookmark::startAccessing(QString path) {
    try {
        const QString method = QStringLiteral("startAccessing");
        const QVariantMap args = pathArgument(path);
        const QVariant result = co_await channel().invokeMethod(method, args);
        // The type is tested first because toBool would also accept a number such as 1 or a
        // non-empty text as true.
        co_return result.typeId() == QMetaType::Bool&& result.toBool();
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[MacosSecurityBookmark] startAccessing failed for ") + path +
                                    QStringLiteral(": ") + describe(e);
    }
    co_return false;
}

QCoro::Task<void> MacosSecurityBookmark::stopAccessing(QString path) {
    try {
        const QString method = QStringLiteral("stopAccessing");
        const QVariantMap args = pathArgument(path);
        // The reply is dropped, so a failure shows only in the warning and the caller carries on
        // as after a success.
        co_await channel().invokeMethod(method, args);
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[MacosSecurityBookmark] stopAccessing failed for ") + path +
                                    QStringLiteral(": ") + describe(e);
    }
}

}  // namespace qp
