// Font files downloaded from the server: kept under "fonts" in the font download folder, named
// after the last segment of their address.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <optional>

#include "fluxon_component/async/container_hook.h"
#include "quillet_pro_pc/core/database/font_name_item_data.h"
#include "quillet_pro_pc/core/network/request_types.h"

namespace qp {

// The most bytes a font download may bring (64 MiB); a download announcing or receiving more is
// stopped and fails. Tests lower it.
struct FontDownloadLimitHook : ContainerHook<qint64()> {
    static Function makeDefault() {
        return [] { return qint64(64) * 1024 * 1024; };
    }
};

namespace FontFileManagerString {
// The folder below which "fonts" holds downloaded fonts (the application-data folder unless set).
QString fontDownloadFolderPath();
void setFontDownloadFolderPath(const QString& path);
// Whether the file named after the address exists in the font folder; false for an address whose
// name is not a safe file name.
QCoro::Task<bool> checkFontToFile(QString url);
// The address's bytes, downloaded without login headers; none when nothing arrives, the download
// fails or is cancelled, or it passes the size limit.
QCoro::Task<std::optional<QByteArray>> downloadFontBytes(QString url, QPointer<CancelToken> cancelToken = nullptr,
                                                         ProgressCallback onReceiveProgress = {});
// Downloads the address without login headers, writes it into the font folder, reads it back and
// loads it into the text engine; false when nothing arrives, the download passes the size limit,
// the file cannot be written or read back, or the font does not load.
QCoro::Task<bool> saveAndReadBytesAndLoadFont(QString url, QPointer<CancelToken> cancelToken = nullptr,
                                              ProgressCallback onReceiveProgress = {});
// Reads the font's file from the font folder and registers it with the text engine; false when the
// file cannot be read or registered.
QCoro::Task<bool> readBytesToLoadFont(QString path);
}  // namespace FontFileManagerString

namespace FontNameItemExt {
// Whether the catalogue font's file is already in the font folder.
QCoro::Task<bool> hasDownloaded(FontNameItemData item);
// True at once when downloaded; otherwise downloads and loads it, reporting progress.
QCoro::Task<bool> downloadFont(FontNameItemData item, ProgressCallback onReceiveProgress = {});
}  // namespace FontNameItemExt

}  // namespace qp
