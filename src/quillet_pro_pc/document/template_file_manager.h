// The files of local templates under the application-data root: one folder per template,
// "template"/<local id>/ with "pattern_data.json" (the document as compact UTF-8 JSON) and
// "pattern_pic.png" (the thumbnail), and the cached copies of cloud documents in "template"/"could".
//
// Paths stored in template rows are relative to the root. They are used only when they lead, once
// made canonical, into the "template" folder; local ids become folder names only in the forms this
// application makes (a UUID version 4 or decimal digits). Helpers never throw: failures give none
// and are logged.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace qp {

class PatternModel;

namespace TemplateFilePaths {
inline const QString kTemplateFolder = QStringLiteral("template");
inline const QString kCouldFolder = QStringLiteral("could");
inline const QString kDocumentFileName = QStringLiteral("pattern_data.json");
inline const QString kThumbnailFileName = QStringLiteral("pattern_pic.png");

// The application-data root and its "template" folder.
QString rootPath();
QString templateFolderPath();
// Whether a local id is one this application makes: a UUID version 4 or decimal digits.
bool isLocalIdFolderName(const QString& localId);
// "template"/<id>/"pattern_data.json" and "template"/<id>/"pattern_pic.png" (relative to the root).
QString documentRelativePath(const QString& localId);
QString thumbnailRelativePath(const QString& localId);
// The absolute path of a stored relative path when it lies inside the "template" folder; none
// otherwise (absolute paths, ".." that leaves it, links pointing out of it).
std::optional<QString> templateFilePath(const QString& relativePath);
// The cache file name of a cloud document: the SHA-256 of its URL in hexadecimal.
QString couldCacheFileName(const QString& url);
}  // namespace TemplateFilePaths

namespace TemplateFileManagerUint8List {
// Ensures <root>/<folder> exists and writes <root>/<folder>/<fileName> in one step (an existing
// file is replaced only by a complete new one). The written path, or none.
QCoro::Task<std::optional<QString>> writeToFile(QByteArray bytes, QString folder, QString fileName);
// writeToFile into "template"/"could" under the URL's cache file name.
QCoro::Task<std::optional<QString>> writeToFileFromCouldTemplatePath(QByteArray bytes, QString url);
}  // namespace TemplateFileManagerUint8List

namespace TemplateFileManagerString {
// The bytes of <root>/<relativePath>, or none (unreadable, or outside the "template" folder).
QCoro::Task<std::optional<QByteArray>> readAsBytesFromPath(QString relativePath);
QCoro::Task<std::optional<QByteArray>> readAsBytesFromLocalTemplatePath(QString relativePath);
// The cached copy of a cloud document, or none.
QCoro::Task<std::optional<QByteArray>> readAsBytesFromCouldTemplatePath(QString url);
// Writes the document and the thumbnail of a local template at the same time; the two relative
// paths [document, thumbnail] when both were written, else none (a file written stays).
QCoro::Task<std::optional<QStringList>> writeTemplateDataFromFinderName(QString localId, QByteArray pngBytes,
                                                                        const PatternModel& document);
}  // namespace TemplateFileManagerString

namespace TemplateFileManagerFinderNames {
// Deletes the folder of each local id with everything in it (absent folders and ids that are not
// folder names of this application are skipped); always true.
bool deletePathLocalTemplateFiles(const QStringList& localIds);
}  // namespace TemplateFileManagerFinderNames

}  // namespace qp
