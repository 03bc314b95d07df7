// One imported PDF file of the PDF workspace, and the two stored preferences of the PDF page.
//
//     PdfFile file = PdfFile::fromPath(path, bookmark);   // name, size and times from the file
//     file.addedAtFormatted();                             // "2026-12-17 09:05:03"
#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "fluxon_component/enums/rotate_options.h"

namespace qp {

struct PdfFile {
    QString id;  // new for every record; keys the file's password prompt
    QString name;
    QString path;
    qint64 size = 0;
    std::optional<QDateTime> createdAt;
    QDateTime addedAt;
    QString displayName;
    std::optional<QString> bookmarkData;

    // A record of the file at `path`: a new id, the name after the last "/", the size and
    // modification time read from the file system, added now.
    static PdfFile fromPath(const QString& path, std::optional<QString> bookmark = std::nullopt);

    // Local time as YYYY-MM-DD HH:MM:SS.
    QString addedAtFormatted() const;
    // The folder that holds the file.
    QString directoryPath() const;
    // Without the bookmark.
    nlohmann::ordered_json toJson() const;

    bool operator==(const PdfFile&) const = default;
};

// The PDF page's preferences in the settings store.
namespace PdfStorage {
inline constexpr const char* kRotateOptionsKey = "pdf_rotate_options";
inline constexpr const char* kAiBorderKey = "pdf_ai_border";
// None for 0, for any number other than the six stored ones, and when nothing is stored.
std::optional<RotateOptions> rotateOptions();
void setRotateOptions(std::optional<RotateOptions> option);
std::optional<bool> aiBorder();
void setAiBorder(bool value);
}  // namespace PdfStorage

}  // namespace qp
