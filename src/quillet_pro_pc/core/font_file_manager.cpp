/*
 * Downloads font files, keeps them on disk and loads them into the text engine. A font's address
 * is reduced to a file name, and an address that gives none is refused before any network or disk
 * work. The bytes are then fetched under a size limit, written, read back and registered. Ordinary
 * failures come back as false or as no value, so callers have to check the result.
 */
#include "quillet_pro_pc/core/font_file_manager.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

#include "fluxon_component/file/kw_file.h"
#include "fluxon_module/canvas/font_path_extension.h"
#include "quillet_pro_pc/core/network/network_service.h"

namespace qp {

namespace FontFileManagerString {

namespace {
QString& folderSlot() {
    static QString folder;
    return folder;
}
}  // namespace

QString fontDownloadFolderPath() {
    // An empty slot means "not set", so setting an empty path brings back the default folder.
    if (folderSlot().isEmpty()) {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    return folderSlot();
}

void setFontDownloadFolderPath(const QString& path) { folderSlot() = path; }

QCoro::Task<bool> checkFontToFile(QString url) {
    const auto name = KWSafeFileName::fromUrl(url);
    if (!name) {
        co_return false;
    }
    co_return QFileInfo(QDir(fontDownloadFolderPath()).filePath(QStringLiteral("fonts/") + *name)).isFile();
}

QCoro::Task<std::optional<QByteArray>> downloadFontBytes(QString url, QPointer<CancelToken> cancelToken,
                                                         ProgressCallback onReceiveProgress) {
    // A token of its own, so that passing the size limit stops this download only; the caller's
    // token still cancels it.
    auto token = std::make_shared<CancelToken>();
    if (cancelToken) {
        // A token cancelled before this call will not announce it again through the connection
        // below, so its state is carried over by hand.
        if (cancelToken->isCancelled()) {
            token->cancel();
        }
        // The own token is the receiver, so the connection ends by itself when that token is
        // destroyed.
        QObject::connect(cancelToken, &CancelToken::cancelled, token.get(), &CancelToken::cancel);
    }
    const qint64 limit = containerHook<FontDownloadLimitHook>() ? containerHook<FontDownloadLimitHook>()()
                                                                : FontDownloadLimitHook::makeDefault()();
    bool tooLarge = false;
    // tooLarge is captured by reference, which holds because this coroutine's frame stays alive
    // while it awaits the download.
    ProgressCallback watch = [&tooLarge, token, limit, onReceiveProgress](qint64 received, qint64 total) {
        // Checking the announced total stops an oversized file early: with a limit of 64 MiB, a
        // total of 70 MiB ends the download at the first progress report. The flag keeps the
        // cancel from being queued twice.
        if (!tooLarge && (received > limit || total > limit)) {
            tooLarge = true;
            // Stopped once the transfer's own signal handling has returned.
            QTimer::singleShot(0, token.get(), [token] { token->cancel(); });
        }
        if (onReceiveProgress) {
            onReceiveProgress(received, total);
        }
    };
    QByteArray bytes;
    bool fetched = true;
    try {
        auto request = NetworkService::instance().downloadFileWithoutSave(url, token.get(), watch);
        bytes = co_await std::move(request);
    } catch (const NetworkException&) {
        fetched = false;
    }
    // The size is checked again because the transfer may finish before the queued cancel runs, or
    // without having reported its progress.
    if (!fetched || tooLarge || bytes.size() > limit || bytes.isEmpty()) {
        co_return std::nullopt;
    }
    co_return bytes;
}

QCoro::Task<bool> saveAndReadBytesAndLoadFont(QString url, QPointer<CancelToken> cancelToken,
                                              ProgressCallback onReceiveProgress) {
    const auto name = KWSafeFileName::fromUrl(url);
    if (!name) {
        co_return false;
    }
    auto downloading = downloadFontBytes(url, cancelToken, std::move(onReceiveProgress));
    const std::optional<QByteArray> fetched = co_await std::move(downloading);
    if (!fetched) {
        co_return false;
    }
    const QByteArray& bytes = *fetched;
    const QString folder = fontDownloadFolderPath();
    if (!co_await StringSubPath::kwWriteAsByteToDirectoryPath(*name, folder, bytes)) {
        co_return false;
    }
    // Reads the same "fonts/" path that checkFontToFile tests and loads those bytes rather than
    // the downloaded ones, so success also shows that the stored file can be read.
    const auto readBack = co_await StringSubPath::kwReadAsBytesDirectoryPath(QStringLiteral("fonts/") + *name, folder);
    if (!readBack || readBack->isEmpty()) {
        co_return false;
    }
    // Registered under the file's family, the name text styles use for it.
    auto load = FontPathExtension::loadFont(url, *readBack);
    co_return co_await std::move(load);
}

QCoro::Task<bool> readBytesToLoadFont(QString path) {
    auto load = FontPathExtension::readBytesAndLoadFont(path, fontDownloadFolderPath());
    co_return co_await std::move(load);
}

}  // namespace FontFileManagerString

namespace FontNameItemExt {

QCoro::Task<bool> hasDownloaded(FontNameItemData item) {
    const bool present = co_await FontFileManagerString::checkFontToFile(item.fontPath);
    co_return present;
}

QCoro::Task<bool> downloadFont(FontNameItemData item, ProgressCallback onReceiveProgress) {
    const bool present = co_await hasDownloaded(item);
    // A file already present is reported as true without being loaded into the text engine here;
    // readBytesToLoadFont does that.
    if (present) {
        co_return true;
    }
    // A null pointer skips the token link in downloadFontBytes, so a caller cannot cancel this
    // download; the size limit still applies.
    const QPointer<CancelToken> noCancel;
    const bool loaded = co_await FontFileManagerString::saveAndReadBytesAndLoadFont(item.fontPath, noCancel,
                                                                                    std::move(onReceiveProgress));
    co_return loaded;
}

}  // namespace FontNameItemExt

}  // namespace qp
