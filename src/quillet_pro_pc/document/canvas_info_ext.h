// Label sizes: helpers on one label-size row (geometry and background for the canvas, preparation
// for the database, synchronisation with the server's row, search) and on lists of rows (merge of
// the local and server lists, sorting, duplicate removal, display order), and the canvas data an
// editor tab holds.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

#include "fluxon_component/enums/enum_table.h"
#include "fluxon_component/models/canvas_geometry.h"
#include "fluxon_component/values/json_read.h"
#include "quillet_pro_pc/core/database/canvas_info_data.h"
#include "quillet_pro_pc/core/unit/supported_unit.h"

namespace qp {

struct PatternCanvasInfoModel;

// How a local label-size row compares with the server's row of the same size.
enum class DataSynchronizationState {
    localUpdateCouldNoUpdate,  // only the local row changed
    localNoUpdateCouldUpdate,  // only the server row changed
    localAndCouldNoUpdate,     // neither changed
    localAndCouldUpdate,       // both changed
};
inline constexpr EnumTable<DataSynchronizationState, 4> kDataSynchronizationStateTable{
    "DataSynchronizationState",
    {{{DataSynchronizationState::localUpdateCouldNoUpdate, "localUpdateCouldNoUpdate", 0},
      {DataSynchronizationState::localNoUpdateCouldUpdate, "localNoUpdateCouldUpdate", 1},
      {DataSynchronizationState::localAndCouldNoUpdate, "localAndCouldNoUpdate", 2},
      {DataSynchronizationState::localAndCouldUpdate, "localAndCouldUpdate", 3}}}};

// The canvas data of an editor tab: its label size (the NFC model of other clients is always none).
struct CanvasDataItem {
    CanvasInfoData canvasInfoModel;

    CanvasDataItem copyWith(const CanvasInfoData& row) const { return CanvasDataItem{row}; }
    // {"canvasInfoModel": the row's server JSON, "nfcModel": null}
    ojson toJson() const;
    bool operator==(const CanvasDataItem&) const = default;
};

namespace CanvasInfoExtInit {
// A new used label size: random UUID local id, empty cloud id, use and local timestamps now, no
// cloud timestamps, this device, empty nameInch, type edit, use count 1.
CanvasInfoData def(const std::optional<QByteArray>& bytes, const QString& name, CanvasShape shapeType, QSizeF size);
}  // namespace CanvasInfoExtInit

namespace CanvasInfoExt {
// Millimetres as inch text: divided by 25.4, two decimals, trailing zeros and point removed.
QString inchText(double millimetres);
QString widthNumStrInInch(const CanvasInfoData& row);
QString heightNumStrInInch(const CanvasInfoData& row);
// Width and height as shortest decimals with at least one fractional digit ("50.0").
QString widthNumStr(const CanvasInfoData& row);
QString heightNumStr(const CanvasInfoData& row);
}  // namespace CanvasInfoExt

namespace CanvasInfoDataExt {
// Width, height, shape, quarter turns top and the background.
CanvasGeometry geometry(const CanvasInfoData& row);
// None without background item and bytes; the bytes alone as a bytes background; otherwise the
// item's type, colour and picture with the row's bytes.
std::optional<CanvasBackground> background(const CanvasInfoData& row);
}  // namespace CanvasInfoDataExt

namespace CanvasInfoModelArg {
// The row's size, shape and background bytes, not printed, no background item.
PatternCanvasInfoModel canvasInfoBaseModel(const CanvasInfoData& row);
bool isCould(const CanvasInfoData& row);
// Same shape and exactly equal width and height.
bool isSame(const CanvasInfoData& row, const CanvasInfoData& other);
CanvasInfoData removeBgImageBytes(const CanvasInfoData& row);
// A size being used: local id and local timestamps kept (else new / now), use time now, this device.
CanvasInfoData useToDbModel(const CanvasInfoData& row);
// A server row new to this device: new local id, local and use timestamps now, this device,
// nameInch kept (else the name).
CanvasInfoData toDbModel(const CanvasInfoData& row);
// The local row brought in step with the server row: local id and local timestamps kept (else new
// / now), this device, cloud id and cloud timestamps of the server, the larger use count, the
// local names.
CanvasInfoData syncToDbModel(const CanvasInfoData& local, const CanvasInfoData& server);
// syncToDbModel, and a local update time of now when the local row has none.
CanvasInfoData syncModel(const CanvasInfoData& local, const CanvasInfoData& server);
DataSynchronizationState dataState(const CanvasInfoData& local, const CanvasInfoData& server);
// Whether the row matches a search text in the given unit (case-sensitive substring search).
bool filterQuery(const CanvasInfoData& row, const QString& text, SupportedUnit unit);
// filterQuery in the unit of the settings.
bool filterQuery(const CanvasInfoData& row, const QString& text);
}  // namespace CanvasInfoModelArg

namespace CanvasInfoModelList {
QList<CanvasGeometry> canvasGeometries(const QList<CanvasInfoData>& rows);
std::optional<CanvasInfoData> findByGeometry(const QList<CanvasInfoData>& rows, const CanvasGeometry& geometry);
// `selected` first when given and no row has its geometry; otherwise a copy.
QList<CanvasInfoData> ensureSelectedFirst(const QList<CanvasInfoData>& rows,
                                          const std::optional<CanvasInfoData>& selected);
std::optional<CanvasInfoData> querySameModel(const QList<CanvasInfoData>& rows, const CanvasInfoData& row);
// The first row of each width, height and shape ("50.0_30.0_2"), in order.
QList<CanvasInfoData> duplicateRemoval(const QList<CanvasInfoData>& rows);
// In place: the most recently used row of the enter type (of all rows when none has it) first,
// then by use count (highest first), equal counts by use time (latest first) when both have one.
// A use time that is empty or not digits counts as missing.
QList<CanvasInfoData>& customSort(QList<CanvasInfoData>& rows, std::optional<CanvasInfoEnterType> type = std::nullopt);
QList<CanvasInfoData> customSortAndDuplicateRemoval(QList<CanvasInfoData> rows,
                                                    std::optional<CanvasInfoEnterType> type = std::nullopt);
// The first row stays first when it was used; rows wider than 300 mm move behind the others.
QList<CanvasInfoData> finallyUserList(const QList<CanvasInfoData>& rows);
// The local-only rows, then the server-only rows stored as new local rows, then the pairs (the
// local row, or the local row brought in step with the server's and stored).
QCoro::Task<QList<CanvasInfoData>> mergeList(QList<CanvasInfoData> local, QList<CanvasInfoData> server);
// Stores every row (through the serialised store); the stored rows, in order.
QCoro::Task<QList<CanvasInfoData>> insetToDB(QList<CanvasInfoData> rows);
}  // namespace CanvasInfoModelList

}  // namespace qp
