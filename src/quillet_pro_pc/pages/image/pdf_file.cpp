/*
 * Builds the record of an imported PDF from its path and the file system, formats it for display
 * and JSON, and keeps two page preferences in the settings store. The preference functions check
 * first that the store is initialised: before that, reads give nothing and writes are dropped.
 * Writes are started without waiting, so the caller does not learn how they ended.
 */
#include "quillet_pro_pc/pages/image/pdf_file.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QFileInfo>

#include "fluxon_component/platform/uuid_v4.h"
#include "quillet_pro_pc/core/storage/storage_service.h"

namespace qp {

PdfFile PdfFile::fromPath(const QString& path, std::optional<QString> bookmark) {
    const QFileInfo info(path);
    PdfFile file;
    file.id = generateUuidV4();
    // Takes the text after the last slash: "/docs/a.pdf" gives "a.pdf", and a path without a slash
    // is its own name.
    file.name = path.section(QLatin1Char('/'), -1);
    file.path = path;
    file.size = info.size();
    // createdAt takes the modification time and stays empty when the file system has none to give,
    // as for a missing file.
    if (info.lastModified().isValid()) {
        file.createdAt = info.lastModified();
    }
    file.addedAt = QDateTime::currentDateTime();
    file.displayName = file.name;
    file.bookmarkData = std::move(bookmark);
    return file;
}

QString PdfFile::addedAtFormatted() const {
    return addedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString PdfFile::directoryPath() const { return QFileInfo(path).path(); }

nlohmann::ordered_json PdfFile::toJson() const {
    nlohmann::ordered_json json;
    json["id"] = id.toStdString();
    json["name"] = name.toStdString();
    json["path"] = path.toStdString();
    json["size"] = size;
    // A missing time is written as null, so the key is there either way.
    json["createdAt"] = createdAt ? nlohmann::ordered_json(createdAt->toString(Qt::ISODateWithMs).toStdString())
                                  : nlohmann::ordered_json(nullptr);
    json["addedAt"] = addedAt.toString(Qt::ISODateWithMs).toStdString();
    json["displayName"] = displayName.toStdString();
    return json;
}

namespace PdfStorage {

namespace {
// The application object is the context, so a write does not hang on a page that may close
// meanwhile; its bool result is ignored.
void store(QCoro::Task<bool> task) {
    QCoro::connect(std::move(task), QCoreApplication::instance(), [](bool) {});
}
}  // namespace

std::optional<RotateOptions> rotateOptions() {
    if (!StorageService::instance().isInitialized()) {
        return std::nullopt;
    }
    const std::optional<double> stored = StorageService::instance().getDouble(QString::fromLatin1(kRotateOptionsKey));
    return stored ? RotateOptionsExt::fromJson(*stored) : std::nullopt;
}

void setRotateOptions(std::optional<RotateOptions> option) {
    if (StorageService::instance().isInitialized()) {
        store(StorageService::instance().setDouble(QString::fromLatin1(kRotateOptionsKey),
                                                   RotateOptionsExt::toJson(option)));
    }
}

std::optional<bool> aiBorder() {
    if (!StorageService::instance().isInitialized()) {
        return std::nullopt;
    }
    return StorageService::instance().getBool(QString::fromLatin1(kAiBorderKey));
}

void setAiBorder(bool value) {
    if (StorageService::instance().isInitialized()) {
        store(StorageService::instance().setBool(QString::fromLatin1(kAiBorderKey), value));
    }
}

}  // namespace PdfStorage

}  // namespace qp
