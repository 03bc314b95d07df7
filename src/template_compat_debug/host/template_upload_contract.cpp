/*
 * Turns template values into an upload request and the request into form fields and files, and
 * keeps the run's upload log. The shape and writer app are read from the template bytes, while
 * sizes, versions and features are taken from the caller as given. An upload's result becomes a
 * log entry, which gets its serial when added to the store. Clean-up deletes the logged cloud ids
 * and then uses those serials to decide which entries leave the log. The log state sits in the
 * dependency container and is created on first use.
 */
#include "template_compat_debug/host/template_upload_contract.h"

#include <QLocale>
#include <QSet>
#include <cmath>
#include <limits>
#include <memory>

#include "fluxon_component/async/dependency_container.h"
#include "fluxon_component/values/outside_json.h"

namespace qp {

namespace {

struct UploadLogState {
    Observable<QList<TemplateCompatDebugLog>> logs;
    // Raised before each use, so the first entry gets 1 and 0 marks an entry not yet added.
    // Clearing the log leaves it alone, so serials are not reused.
    quint64 lastSerial = 0;
};

UploadLogState& logState() {
    return *DependencyContainer::instance().putIfAbsent<UploadLogState>(
        {}, [] { return std::make_shared<UploadLogState>(); });
}

// Writes the list as JSON array text, so no features gives [] rather than an empty field.
QString featuresText(const QStringList& features) {
    TemplateJson list = TemplateJson::array();
    for (const QString& feature : features) {
        list.push_back(feature.toStdString());
    }
    return QString::fromStdString(list.dump());
}

}  // namespace

const QByteArray& compatDebugThumbnail() {
    // Decoded on the first call only; requests then take implicitly shared copies.
    static const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mP8/x8AAwMCAO+ip1sAAAAASUVORK5CYII=");
    return png;
}

std::pair<QString, QString> uploadShapeAndWriter(const QByteArray& templateBytes) {
    const std::pair<QString, QString> fallback{QStringLiteral("2"), QStringLiteral("unknown")};
    const TemplateJson root = OutsideJson::parse(templateBytes, false);
    if (!root.is_object()) {
        return fallback;
    }
    QString shapeType = fallback.first;
    if (const auto canvas = root.find("canvasInfo"); canvas != root.end()) {
        if (canvas->is_object()) {
            const auto shape = canvas->find("shapeType");
            if (shape != canvas->end() && shape->is_number_integer()) {
                shapeType = TemplateValue::numberText(*shape);
            } else if (shape != canvas->end() && shape->is_number_float()) {
                // The fraction is cut towards zero, so 2.9 becomes "2". Below 1e15 the number goes
                // through qint64, which also turns the negative zero left from -0.4 into "0";
                // larger values are formatted directly, because they might not fit the integer
                // type.
                const double value = std::trunc(shape->get<double>());
                shapeType = std::fabs(value) < 1e15 ? QString::number(static_cast<qint64>(value))
                                                    : QString::number(value, 'f', 0);
            } else if (shape != canvas->end() && shape->is_string() && !shape->get<std::string>().empty()) {
                shapeType = QString::fromStdString(shape->get<std::string>());
            }
        } else if (!canvas->is_null()) {
            // This drops the writer app as well: with "canvasInfo" an array, the result is
            // "unknown" even if the root names a writer. A null or absent "canvasInfo" only leaves
            // the shape at "2", and the writer is still read.
            return fallback;
        }
    }
    QString writerApp = fallback.second;
    // A writer that is empty or not a string counts as absent.
    if (const auto writer = root.find("writerApp");
        writer != root.end() && writer->is_string() && !writer->get<std::string>().empty()) {
        writerApp = QString::fromStdString(writer->get<std::string>());
    }
    return {shapeType, writerApp};
}

TemplateUploadRequest buildUploadRequest(const TemplateUploadValues& values) {
    const auto [shapeType, writerApp] = uploadShapeAndWriter(values.bytes);
    TemplateUploadRequest request;
    request.name = values.name;
    request.templateBytes = values.bytes;
    request.thumbnailBytes = compatDebugThumbnail();
    request.width = values.width;
    request.height = values.height;
    request.shapeType = shapeType;
    request.version = values.version;
    request.minReaderVersion = values.minReader;
    request.requiredFeatures = values.features;
    request.writerApp = writerApp;
    request.appVersion = values.appVersion;
    request.deviceId = values.deviceId;
    return request;
}

TemplateUploadRequest fixtureUploadRequest(const TemplateCompatFixture& fixture) {
    const TemplateCompatDebugConfig& config = TemplateCompatDebug::config();
    // The values are matched by position, so they must follow the field order of
    // TemplateUploadValues, where height comes before width. Most neighbours are strings, so a
    // swap there would still compile.
    return buildUploadRequest({config.appVersion, fixture.bytes, config.deviceId, fixture.minReader, fixture.title,
                               fixture.features, fixture.height, fixture.width, fixture.version});
}

QString uploadRealText(double value) {
    // Whole numbers need the ".0" added, since 'g' formatting would write 50 without it. The
    // finite and 1e15 limits keep the cast to qint64 within range; other values, such as 50.5,
    // take the shortest text that reads back as the same number.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        return QString::number(static_cast<qint64>(value)) + QStringLiteral(".0");
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QList<std::pair<QString, QString>> templateFormFields(const TemplateUploadRequest& request) {
    QStringList features = request.requiredFeatures;
    // Works on a copy, so the request keeps its empty list. Version "1.1.0" without features is
    // sent as ["pattern.rotationBaseBox"], while any other version without features is sent as [].
    if (features.isEmpty() && request.version == QStringLiteral("1.1.0")) {
        features = {QStringLiteral("pattern.rotationBaseBox")};
    }
    return {
        {QStringLiteral("width"), uploadRealText(request.width)},
        {QStringLiteral("height"), uploadRealText(request.height)},
        {QStringLiteral("name"), request.name},
        {QStringLiteral("shapeType"), request.shapeType},
        {QStringLiteral("appVersion"), request.appVersion},
        {QStringLiteral("version"), request.version},
        {QStringLiteral("minReaderVersion"), request.minReaderVersion},
        {QStringLiteral("requiredFeatures"), featuresText(features)},
        {QStringLiteral("writerApp"), request.writerApp},
        {QStringLiteral("deviceId"), request.deviceId},
        {QStringLiteral("commonTemplateId"), QString()},
    };
}

TemplateUploadMap buildUploadMap(const TemplateUploadRequest& request) {
    return {templateFormFields(request),
            {{QStringLiteral("thumbnail"), QStringLiteral("canvasThumbnail.png"), request.thumbnailBytes},
             {QStringLiteral("templateFile"), QStringLiteral("templateFile.qx"), request.templateBytes}}};
}

TemplateCompatDebugLog uploadLogEntry(const QString& name, const TemplateUploadResult& result, const QString& layer,
                                      const QString& group) {
    // The serial stays 0 here, because only the store hands out numbers.
    TemplateCompatDebugLog entry;
    entry.name = name;
    entry.id = result.id;
    entry.ok = result.ok;
    entry.layer = layer;
    entry.group = group;
    entry.message = result.message;
    entry.record = result.data;
    return entry;
}

Observable<QList<TemplateCompatDebugLog>>& TemplateCompatDebugStore::logs() { return logState().logs; }

void TemplateCompatDebugStore::add(TemplateCompatDebugLog log) {
    log.serial = ++logState().lastSerial;
    // The new list is built completely and set once, so observers see a single change: serials 2,
    // 1 become 3, 2, 1.
    QList<TemplateCompatDebugLog> next{std::move(log)};
    next += logs().value();
    logs().setValue(std::move(next));
}

// Empties the local list only. The uploaded templates stay in the cloud, and their ids are no
// longer there for a later clean-up.
void TemplateCompatDebugStore::clear() { logs().setValue({}); }

QStringList TemplateCompatDebugStore::cleanableIds(const QList<TemplateCompatDebugLog>& entries) {
    QStringList ids;
    for (const TemplateCompatDebugLog& entry : entries) {
        if (entry.ok && !entry.id.isEmpty()) {
            ids << entry.id;
        }
    }
    return ids;
}

QCoro::Task<bool> TemplateCompatDebugStore::cleanUp() {
    // A copy taken before the wait, because the log can change while the delete is running.
    const QList<TemplateCompatDebugLog> started = logs().value();
    const QStringList ids = cleanableIds(started);
    if (ids.isEmpty()) {
        co_return true;
    }
    auto deleting = TemplateCompatDebug::config().deleteCloud(ids);
    // Nothing in the log has been touched yet, so a failed delete leaves every entry available for
    // another try.
    if (!co_await std::move(deleting)) {
        co_return false;
    }
    // Entries are matched by serial because failed uploads have no cloud id to tell them apart.
    QSet<quint64> removed;
    for (const TemplateCompatDebugLog& entry : started) {
        removed.insert(entry.serial);
    }
    QList<TemplateCompatDebugLog> kept;
    // Filters the log as it is now, not the copy. If 1 to 3 were there at the start and 4 arrived
    // during the wait, only 4 stays, and entries cleared meanwhile do not come back.
    for (const TemplateCompatDebugLog& entry : logs().value()) {
        if (!removed.contains(entry.serial)) {
            kept << entry;
        }
    }
    logs().setValue(std::move(kept));
    co_return true;
}

}  // namespace qp
