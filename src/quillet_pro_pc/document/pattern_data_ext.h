// Helpers on template rows: their document and thumbnail (local files, or the cloud copy cached on
// disk), the label size they describe, new rows for saving, and the upload form.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

#include "quillet_pro_pc/core/database/canvas_info_data.h"
#include "quillet_pro_pc/core/database/pattern_data.h"
#include "quillet_pro_pc/core/network/request_types.h"

namespace qp {

class PatternModel;

namespace PatternDataModelArg {
QSizeF size(const PatternData& row);
bool isCircle(const PatternData& row);
// The row's local id, or a new random UUID version 4 when it has none.
QString saveLocalId(const PatternData& row);
// The label size of the row (a used size named after the row).
CanvasInfoData canvasInfoModel(const PatternData& row);
// A copy whose background bytes are the document's (none clears them).
PatternData updateBgImage(const PatternData& row, const PatternModel& document);
// Whether the row has a local document: both local paths set. Such a row never falls back to its
// cloud copy, even when its file is missing.
bool hasLocalPaths(const PatternData& row);
bool hasCloudPaths(const PatternData& row);
// The row's document: the local file when both local paths are set (none when unreadable), else
// the cloud document (from the cache, else downloaded once and cached when it reads), else none.
// A document that does not read, or a failed download, throws.
QCoro::Task<std::optional<PatternModel>> patternModelToData(PatternData row);
// The thumbnail: the local file when both local paths are set (none when unreadable), else the
// downloaded cloud thumbnail (a failed download throws), else none.
QCoro::Task<std::optional<QByteArray>> thumbnailUint8list(PatternData row);
// The upload form of the row: "width", "height", "name", "shapeType", "appVersion", "version",
// "minReaderVersion", one "requiredFeatures" per feature, "writerApp", the thumbnail file
// "canvasThumbnail.png", the document file "templateFile.qx", "deviceId", "commonTemplateId". Empty
// when the document or the thumbnail cannot be had; reading errors are raised.
QCoro::Task<MultipartForm> putJson(PatternData row);
}  // namespace PatternDataModelArg

namespace PatternDataModelExt {
// A copy with the label size's name, shape and size, and no background bytes.
PatternData upToCanvasInfoModel(const PatternData& row, const CanvasInfoData& labelSize);
}  // namespace PatternDataModelExt

namespace PatternDataModelListExt {
QStringList localIdList(const QList<PatternData>& rows);
QStringList cloudIdList(const QList<PatternData>& rows);
}  // namespace PatternDataModelListExt

namespace PatternDataInitExt {
struct SaveArgs {
    std::optional<QString> cloudId = std::nullopt;
    std::optional<QString> commonTemplateId = std::nullopt;
    std::optional<QString> createTimestamp = std::nullopt;
    std::optional<QString> lCreateTimestamp = std::nullopt;
    std::optional<QString> lImagePath = std::nullopt;
    std::optional<QString> lTemplatePath = std::nullopt;
    std::optional<QString> localId = std::nullopt;
};
// A new row of type mine for a label size (not stored): both cloud timestamps the given creation
// time, local creation time given or now, local update time now (microseconds), this device.
PatternData save(const CanvasInfoData& labelSize, const SaveArgs& args = {});
}  // namespace PatternDataInitExt

}  // namespace qp
