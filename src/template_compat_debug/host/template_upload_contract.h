// What an upload of the lab sends: the template bytes unchanged, a fixed thumbnail and form fields
// whose versions and features come from the caller while the paper shape and writer app are read
// from the bytes. Also the in-memory log of this run's uploads.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <any>
#include <optional>
#include <utility>

#include "fluxon_component/async/observable.h"
#include "template_compat_debug/catalog/template_compat_fixtures.h"
#include "template_compat_debug/host/template_compat_debug.h"

namespace qp {

// One opaque white pixel (1 × 1, 8-bit grey with alpha) as a 68-byte PNG, shared by every upload.
const QByteArray& compatDebugThumbnail();

struct TemplateUploadValues {
    QString appVersion;
    QByteArray bytes;
    QString deviceId;
    QString minReader;
    QString name;
    QStringList features;
    double height = 0;
    double width = 0;
    QString version;
};

TemplateUploadRequest buildUploadRequest(const TemplateUploadValues& values);
// The upload of a fixture record under its title, with the installed configuration's app version and
// device id.
TemplateUploadRequest fixtureUploadRequest(const TemplateCompatFixture& fixture);

// "shapeType" and "writerApp" as read from template bytes: "2" and "unknown" for bytes that are no
// JSON object or whose "canvasInfo" is neither an object nor null.
std::pair<QString, QString> uploadShapeAndWriter(const QByteArray& templateBytes);

struct TemplateUploadFile {
    QString field;
    QString filename;
    QByteArray bytes;
};

struct TemplateUploadMap {
    QList<std::pair<QString, QString>> fields;
    QList<TemplateUploadFile> files;
};

// The text form fields in the order they are sent.
QList<std::pair<QString, QString>> templateFormFields(const TemplateUploadRequest& request);
// The fields, then "thumbnail" ("canvasThumbnail.png") and "templateFile" ("templateFile.qx").
TemplateUploadMap buildUploadMap(const TemplateUploadRequest& request);
// A real number as the form sends it: "50.0", "50.5".
QString uploadRealText(double value);

// One uploaded (or failed) template of this run.
struct TemplateCompatDebugLog {
    QString name;
    QString id;  // empty on failure
    bool ok = false;
    QString layer;
    QString group;
    std::optional<QString> message;
    std::any record;     // the host's created template row
    quint64 serial = 0;  // set by the store, unique in the run
};

// The log entry of an upload's result.
TemplateCompatDebugLog uploadLogEntry(const QString& name, const TemplateUploadResult& result, const QString& layer,
                                      const QString& group);

namespace TemplateCompatDebugStore {
// Newest first; lives for the run only.
Observable<QList<TemplateCompatDebugLog>>& logs();
void add(TemplateCompatDebugLog log);
void clear();
// The cloud ids of the entries that were uploaded (ok, with a cloud id), newest first.
QStringList cleanableIds(const QList<TemplateCompatDebugLog>& logs);
// Deletes this run's uploads with the configuration's delete function. On success the entries the
// log held when the clean-up started (failed ones included) are removed; entries added while the
// delete was under way stay. False, with the log unchanged, when the delete failed. Needs at least
// one cleanable entry (true at once otherwise).
QCoro::Task<bool> cleanUp();
}  // namespace TemplateCompatDebugStore

}  // namespace qp
