/*
 * Answers the bookmark calls that arrive over the messenger. Each call is matched by method name,
 * its one text argument is checked, and the work goes to the platform object, whose failures
 * become error replies. Bookmark bytes travel as Base64 text, encoded on creation and checked
 * strictly before resolving. Started accesses are remembered by path, so that stopAccessing and
 * stopAll end only what was really started.
 */
#include "runner/security_bookmark_channel.h"

#include <QRegularExpression>

namespace qp {

namespace {

// The text value under `key` of a map with text keys; none when the arguments are anything else.
std::optional<QString> textArgument(const QVariant& arguments, const QString& key) {
    if (arguments.typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    const QVariantMap map = arguments.toMap();
    const auto it = map.constFind(key);
    // The type is checked rather than converted, so a number under the key counts as missing. An
    // empty text passes and is left to the platform to judge.
    if (it == map.cend() || it->typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return it->toString();
}

// Strict Base64: only the alphabet, whole groups of four, padding only at the end.
std::optional<QByteArray> decodeStrictBase64(const QString& text) {
    // "QUI=" matches, while "QUI" does not, being short of a group of four. Empty text matches too
    // and decodes to no bytes, which the Linux platform then refuses as a malformed record.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$"));
    if (!pattern.match(text).hasMatch()) {
        return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

}  // namespace

SecurityBookmarkChannel& SecurityBookmarkChannel::shared() {
    static auto* instance = new SecurityBookmarkChannel();  // never released
    return *instance;
}

SecurityBookmarkChannel::SecurityBookmarkChannel(std::unique_ptr<SecurityBookmarkPlatform> platform)
    : platform_(std::move(platform)) {}

void SecurityBookmarkChannel::registerOn(BinaryMessenger* messenger) {
    MethodChannel channel(messenger, QString::fromLatin1(kChannelName));
    // The handler captures this, so the object must outlive the handler's registration; the shared
    // instance does, as it is never released.
    channel.setMethodCallHandler([this](const MethodCall& call, MethodResult& result) { handle(call, result); });
}

void SecurityBookmarkChannel::handle(const MethodCall& call, MethodResult& result) {
    const QString& method = call.method;
    if (method == QLatin1String("createBookmark")) {
        const auto path = textArgument(call.arguments, QStringLiteral("path"));
        if (!path) {
            result.error(QStringLiteral("INVALID_ARGS"), QStringLiteral("path is required"));
            return;
        }
        auto created = platform_->createBookmark(*path);
        if (auto* failure = std::get_if<BookmarkFailure>(&created)) {
            result.error(QStringLiteral("CREATE_BOOKMARK_FAILED"), failure->message, *path);
            return;
        }
        // toBase64 writes the standard alphabet with padding, which is the form decodeStrictBase64
        // accepts when the bookmark comes back.
        result.success(QString::fromLatin1(std::get<QByteArray>(created).toBase64()));
    } else if (method == QLatin1String("resolveBookmark")) {
        const auto text = textArgument(call.arguments, QStringLiteral("bookmarkData"));
        if (!text) {
            result.error(QStringLiteral("INVALID_ARGS"), QStringLiteral("bookmarkData is required"));
            return;
        }
        const auto data = decodeStrictBase64(*text);
        if (!data) {
            result.error(QStringLiteral("INVALID_DATA"), QStringLiteral("Invalid base64 bookmark data"));
            return;
        }
        auto resolved = platform_->resolveBookmark(*data);
        // A stale bookmark is not a failure: it is answered as a success with isStale set, and the
        // caller decides what to do.
        if (auto* failure = std::get_if<BookmarkFailure>(&resolved)) {
            result.error(QStringLiteral("RESOLVE_BOOKMARK_FAILED"), failure->message);
            return;
        }
        const auto& resolution = std::get<BookmarkResolution>(resolved);
        result.success(
            QVariantMap{{QStringLiteral("path"), resolution.path}, {QStringLiteral("isStale"), resolution.isStale}});
    } else if (method == QLatin1String("startAccessing")) {
        const auto path = textArgument(call.arguments, QStringLiteral("path"));
        if (!path) {
            result.error(QStringLiteral("INVALID_ARGS"), QStringLiteral("path is required"));
            return;
        }
        // Starts are not counted. Starting the same path twice asks the platform once, and a
        // single stopAccessing then ends the access.
        if (accessingURLs_.contains(*path)) {
            result.success(true);
            return;
        }
        const bool granted = platform_->startAccessing(*path);
        // A refusal is answered with false rather than an error and is not remembered, so a later
        // stop for that path does not reach the platform.
        if (granted) {
            accessingURLs_.insert(*path, *path);
        }
        result.success(granted);
    } else if (method == QLatin1String("stopAccessing")) {
        const auto path = textArgument(call.arguments, QStringLiteral("path"));
        if (!path) {
            result.error(QStringLiteral("INVALID_ARGS"), QStringLiteral("path is required"));
            return;
        }
        const auto it = accessingURLs_.find(*path);
        // Stopping a path that was never started is still a success. The platform call comes
        // before the erase, which invalidates the iterator.
        if (it != accessingURLs_.end()) {
            platform_->stopAccessing(it.value());
            accessingURLs_.erase(it);
        }
        result.success();
    } else {
        result.notImplemented();
    }
}

void SecurityBookmarkChannel::stopAll() {
    for (auto it = accessingURLs_.cbegin(); it != accessingURLs_.cend(); ++it) {
        platform_->stopAccessing(it.value());
    }
    // Emptying the map makes a second stopAll do nothing and lets a later startAccessing ask the
    // platform afresh.
    accessingURLs_.clear();
}

}  // namespace qp
