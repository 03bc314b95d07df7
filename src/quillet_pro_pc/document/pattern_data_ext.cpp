/*
 * Turns a stored template row into what is built from it: its document, its thumbnail, its label
 * size and a multipart upload form. A row with both local paths set is served from local files;
 * otherwise both cloud paths must be set, and the document goes through a disk cache before the
 * network while the thumbnail is downloaded on each call. putJson runs both readers and fills size
 * and shape from the parsed document, not from the row. The coroutines take the row by value, so
 * their copy stays alive across suspension.
 */
#include "quillet_pro_pc/document/pattern_data_ext.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>

#include "fluxon_component/extensions/kw_date_time.h"
#include "fluxon_component/values/number_text.h"
#include "quillet_pro_pc/core/global_params.h"
#include "quillet_pro_pc/core/network/network_service.h"
#include "quillet_pro_pc/document/canvas_info_ext.h"
#include "quillet_pro_pc/document/pattern_model.h"
#include "quillet_pro_pc/document/template_document_json.h"
#include "quillet_pro_pc/document/template_file_manager.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

namespace {

// An empty string counts as unset, like nullopt: a row with a real lTemplatePath but lImagePath ""
// is not a local row.
bool isSet(const std::optional<QString>& path) { return path && !path->isEmpty(); }

// Parse errors leave here as exceptions. patternModelToData relies on that to tell a damaged cache
// copy from a good one.
PatternModel readDocument(const QByteArray& bytes) {
    return PatternModel::fromJson(TemplateDocumentJson::decodeObject(bytes));
}

// The microseconds come from an integer division, so 1,234,567 ns is logged as 1 ms and 1234
// microseconds. The timer keeps running; a caller timing several steps restarts it in between.
void logElapsed(const QString& label, const QElapsedTimer& timer) {
    AppLogger::info(QStringLiteral("任务 %1 耗时: %2 ms Or %3 microseconds")
                        .arg(label)
                        .arg(timer.elapsed())
                        .arg(timer.nsecsElapsed() / 1000));
}

// The text of a JSON value for a form field; a missing value is an empty field.
QString fieldText(const ojson* value) {
    if (value == nullptr || value->is_null()) {
        return {};
    }
    // Strings are taken as they are, because dump() below would wrap them in JSON quotes.
    if (value->is_string()) {
        return QString::fromStdString(value->get<std::string>());
    }
    if (value->is_number_float()) {
        return NumberText::doubleText(value->get<double>());
    }
    // Integers, booleans, arrays and objects go out as JSON text, for example 3 or true.
    return QString::fromStdString(value->dump());
}

}  // namespace

QSizeF PatternDataModelArg::size(const PatternData& row) { return QSizeF(row.width, row.height); }

bool PatternDataModelArg::isCircle(const PatternData& row) { return row.shapeType == CanvasShape::circle; }

// The row is not changed, so two calls on a row without a local id give two different ids. A
// caller must keep the first result.
QString PatternDataModelArg::saveLocalId(const PatternData& row) {
    return row.localId.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : row.localId;
}

CanvasInfoData PatternDataModelArg::canvasInfoModel(const PatternData& row) {
    return CanvasInfoExtInit::def(row.bgUint8List, row.name, row.shapeType, size(row));
}

PatternData PatternDataModelArg::updateBgImage(const PatternData& row, const PatternModel& document) {
    PatternData copy = row;
    copy.bgUint8List = document.canvasInfo.bgImageBytes;
    return copy;
}

// Both readers below branch on this one test, so a row's document and thumbnail come from the same
// side.
bool PatternDataModelArg::hasLocalPaths(const PatternData& row) {
    return isSet(row.lImagePath) && isSet(row.lTemplatePath);
}

bool PatternDataModelArg::hasCloudPaths(const PatternData& row) {
    return isSet(row.imagePath) && isSet(row.templatePath);
}

QCoro::Task<std::optional<PatternModel>> PatternDataModelArg::patternModelToData(PatternData row) {
    if (hasLocalPaths(row)) {
        // hasLocalPaths has checked the optional, so the dereference is valid.
        auto reading = TemplateFileManagerString::readAsBytesFromLocalTemplatePath(*row.lTemplatePath);
        const std::optional<QByteArray> bytes = co_await std::move(reading);
        if (!bytes) {
            co_return std::nullopt;
        }
        co_return readDocument(*bytes);
    }
    if (!hasCloudPaths(row)) {
        co_return std::nullopt;
    }
    // The same string keys the cache read, the name of the file to remove and the later store, so
    // the three must keep using it unchanged.
    const QString url = *row.templatePath;
    auto cacheRead = TemplateFileManagerString::readAsBytesFromCouldTemplatePath(url);
    if (const std::optional<QByteArray> cached = co_await std::move(cacheRead)) {
        try {
            // Parsing happens inside the try, so a copy that does not read ends in the handler. A
            // cache miss skips this block and goes on to the download.
            co_return readDocument(*cached);
        } catch (const std::exception& e) {
            // A damaged copy is dropped and the document fetched again.
            AppLogger::error(QStringLiteral("云端模板缓存无法读取，重新下载: ") + url, &e);
            const QString cacheFile = QDir(TemplateFilePaths::templateFolderPath())
                                          .filePath(TemplateFilePaths::kCouldFolder + QLatin1Char('/') +
                                                    TemplateFilePaths::couldCacheFileName(url));
            // The result is not checked, since the download follows either way.
            QFile::remove(cacheFile);
        }
    }
    auto download = NetworkService::instance().downloadFileWithoutSave(url);
    const QByteArray bytes = co_await std::move(download);
    // Parsing comes before storing: downloaded bytes that do not read throw here and are not
    // written to the cache.
    PatternModel document = readDocument(bytes);
    // The cache receives the bytes as downloaded, not a rewritten document, and the caller gets
    // the model once the write has finished.
    auto store = TemplateFileManagerUint8List::writeToFileFromCouldTemplatePath(bytes, url);
    co_await std::move(store);
    co_return document;
}

// Chooses its source as patternModelToData does, but without a cache.
QCoro::Task<std::optional<QByteArray>> PatternDataModelArg::thumbnailUint8list(PatternData row) {
    if (hasLocalPaths(row)) {
        auto reading = TemplateFileManagerString::readAsBytesFromLocalTemplatePath(*row.lImagePath);
        co_return co_await std::move(reading);
    }
    if (!hasCloudPaths(row)) {
        co_return std::nullopt;
    }
    auto download = NetworkService::instance().downloadFileWithoutSave(*row.imagePath);
    co_return co_await std::move(download);
}

QCoro::Task<MultipartForm> PatternDataModelArg::putJson(PatternData row) {
    QElapsedTimer timer;
    timer.start();
    auto documentRead = patternModelToData(row);
    const std::optional<PatternModel> document = co_await std::move(documentRead);
    logElapsed(QStringLiteral("读取模板文档"), timer);
    timer.restart();
    auto thumbnailRead = thumbnailUint8list(row);
    const std::optional<QByteArray> thumbnail = co_await std::move(thumbnailRead);
    logElapsed(QStringLiteral("读取模板缩略图"), timer);
    // Both reads have finished by now, so an empty form means that at least one of them returned
    // nothing. Callers must check for it before sending.
    if (!document || !thumbnail) {
        co_return MultipartForm{};
    }
    // This one JSON object feeds the version fields and the document file, so the two agree within
    // a form.
    const ojson upload = document->putToJson();
    MultipartForm form;
    form.addField(QStringLiteral("width"), NumberText::doubleText(document->canvasInfo.size.width()));
    form.addField(QStringLiteral("height"), NumberText::doubleText(document->canvasInfo.size.height()));
    form.addField(QStringLiteral("name"), row.name);
    form.addField(QStringLiteral("shapeType"), QString::number(shapeTypeCode(document->canvasInfo.shapeType)));
    form.addField(QStringLiteral("appVersion"), document->appVersion);
    form.addField(QStringLiteral("version"), fieldText(LabelJson::find(upload, "version")));
    form.addField(QStringLiteral("minReaderVersion"), fieldText(LabelJson::find(upload, "minReaderVersion")));
    // The field name is repeated per feature: ["a","b"] gives two "requiredFeatures" fields, and a
    // missing or non-array value gives none.
    if (const ojson* features = LabelJson::find(upload, "requiredFeatures"); features && features->is_array()) {
        for (const ojson& feature : *features) {
            form.addField(QStringLiteral("requiredFeatures"), fieldText(&feature));
        }
    }
    form.addField(QStringLiteral("writerApp"), fieldText(LabelJson::find(upload, "writerApp")));
    form.addFile(QStringLiteral("thumbnail"), QStringLiteral("canvasThumbnail.png"), *thumbnail);
    const std::string text = upload.dump();
    // QByteArray copies the text, so the form does not depend on the local string after the
    // coroutine ends.
    form.addFile(QStringLiteral("templateFile"), QStringLiteral("templateFile.qx"),
                 QByteArray(text.data(), qsizetype(text.size())));
    form.addField(QStringLiteral("deviceId"), row.deviceId.value_or(QString()));
    form.addField(QStringLiteral("commonTemplateId"), row.commonTemplateId.value_or(QString()));
    co_return form;
}

// Ids, paths and timestamps stay those of the given row.
PatternData PatternDataModelExt::upToCanvasInfoModel(const PatternData& row, const CanvasInfoData& labelSize) {
    PatternData copy = row;
    copy.name = labelSize.name;
    copy.shapeType = labelSize.shapeType;
    copy.width = labelSize.width;
    copy.height = labelSize.height;
    copy.bgUint8List.reset();
    return copy;
}

// Rows without a local id are left out, so positions in the result need not match positions in
// rows.
QStringList PatternDataModelListExt::localIdList(const QList<PatternData>& rows) {
    QStringList ids;
    for (const PatternData& row : rows) {
        if (!row.localId.isEmpty()) {
            ids << row.localId;
        }
    }
    return ids;
}

// Empty cloud ids are left out: "7", "" and "9" give "7" and "9".
QStringList PatternDataModelListExt::cloudIdList(const QList<PatternData>& rows) {
    QStringList ids;
    for (const PatternData& row : rows) {
        if (!row.cloudId.isEmpty()) {
            ids << row.cloudId;
        }
    }
    return ids;
}

PatternData PatternDataInitExt::save(const CanvasInfoData& labelSize, const SaveArgs& args) {
    // Read once, so local creation and update times are equal when no creation time is given.
    const QString now = KWDateTime::kwTimestampStringMicroseconds();
    PatternData row;
    row.cloudId = args.cloudId.value_or(QString());
    row.type = PatternType::mine;
    row.createTimestamp = args.createTimestamp;
    row.updateTimestamp = args.createTimestamp;
    row.width = labelSize.width;
    row.height = labelSize.height;
    row.name = labelSize.name;
    row.shapeType = labelSize.shapeType;
    row.bgUint8List = labelSize.bgUint8List;
    // No id is generated here; without one the row keeps an empty localId, which saveLocalId can
    // replace.
    row.localId = args.localId.value_or(QString());
    row.lCreateTimestamp = args.lCreateTimestamp.value_or(now);
    row.lUpdateTimestamp = now;
    row.lTemplatePath = args.lTemplatePath;
    row.lImagePath = args.lImagePath;
    row.deviceId = GlobalParams::deviceId();
    row.commonTemplateId = args.commonTemplateId;
    return row;
}

}  // namespace qp
