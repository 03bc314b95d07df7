#include "quillet_pro_pc/services/platform/macos_security_bookmark.h"

#include "quillet_pro_pc/app_entry.h"

#include <QDebug>

namespace qp {

namespace {

BinaryMessenger*& messengerSlot() {
    static BinaryMessenger* messenger = nullptr;
    return messenger;
}

MethodChannel channel() {
    return MethodChannel(messengerSlot() ? messengerSlot() : &appMessenger(),
                         QString::fromLatin1(MacosSecurityBookmark::kChannelName));
}

QString describe(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

void MacosSecurityBookmark::setMessenger(BinaryMessenger* messenger) { messengerSlot() = messenger; }

QCoro::Task<std::optional<QString>> MacosSecurityBookmark::createBookmark(QString path) {
    try {
        const QVariant result = co_await channel().invokeMethod(QStringLiteral("createBookmark"),
                                                                QVariantMap{{QStringLiteral("path"), path}});
        if (result.typeId() == QMetaType::QString) {
            co_return result.toString();
        }
        co_return std::nullopt;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[MacosSecurityBookmark] createBookmark failed for " + path + ": " + describe(e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::pair<QString, bool>>> MacosSecurityBookmark::resolveBookmark(QString bookmarkData) {
    try {
        const QVariant result = co_await channel().invokeMethod(
            QStringLiteral("resolveBookmark"), QVariantMap{{QStringLiteral("bookmarkData"), bookmarkData}});
        if (result.typeId() != QMetaType::QVariantMap) {
            co_return std::nullopt;
        }
        const QVariantMap map = result.toMap();
        const QVariant path = map.value(QStringLiteral("path"));
        if (path.typeId() != QMetaType::QString) {
            co_return std::nullopt;
        }
        co_return std::make_pair(path.toString(), map.value(QStringLiteral("isStale")).toBool());
    } catch (const std::exception& e) {
        qWarning().noquote() << "[MacosSecurityBookmark] resolveBookmark failed: " + describe(e);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> MacosSecurityBookmark::startAccessing(QString path) {
    try {
        const QVariant result = co_await channel().invokeMethod(QStringLiteral("startAccessing"),
                                                                QVariantMap{{QStringLiteral("path"), path}});
        co_return result.typeId() == QMetaType::Bool && result.toBool();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[MacosSecurityBookmark] startAccessing failed for " + path + ": " + describe(e);
    }
    co_return false;
}

QCoro::Task<void> MacosSecurityBookmark::stopAccessing(QString path) {
    try {
        co_await channel().invokeMethod(QStringLiteral("stopAccessing"), QVariantMap{{QStringLiteral("path"), path}});
    } catch (const std::exception& e) {
        qWarning().noquote() << "[MacosSecurityBookmark] stopAccessing failed for " + path + ": " + describe(e);
    }
}

}  // namespace qp
