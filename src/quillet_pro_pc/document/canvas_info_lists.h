// Label sizes for the editor: the values the canvas derives from a label-size row (shown size,
// initial zoom and its limits, initial offset, safe inner size), new rows, and the user's own size
// list kept in the local database and mirrored to the account's cloud list.
#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMarginsF>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>

#include "quillet_pro_pc/core/database/canvas_info_data.h"

namespace qp {

namespace CanvasInfoGetters {
QSizeF size(const CanvasInfoData& row);
}  // namespace CanvasInfoGetters

// The canvas values of a row (extends the row helpers of the label-size store).
namespace CanvasInfoExt {
// Around the area in which the label is fitted: left 70, top 70, right 50, bottom 50.
QMarginsF edgeInset();
// Window width - 120 - 412.
double maxWidth();
// Available window height - 40 - 120 - 112.
double maxHeight();
QSizeF maxSize();
// The label size fitted into `bounds` (maxSize when none), small labels enlarged.
QSizeF showSize(const CanvasInfoData& row, std::optional<QSizeF> bounds = std::nullopt);
double showWidth(const CanvasInfoData& row, std::optional<QSizeF> bounds = std::nullopt);
// Screen pixels per millimetre at which the label fits.
double initScale(const CanvasInfoData& row, std::optional<QSizeF> bounds = std::nullopt);
double minScale(const CanvasInfoData& row, std::optional<QSizeF> bounds = std::nullopt);
double maxScale(const CanvasInfoData& row, std::optional<QSizeF> bounds = std::nullopt);
// ((maxWidth - w) / 2 + 70, (h x initScale - h) / 2 + 70): the offset of the unscaled label box.
QPointF initPosition(const CanvasInfoData& row, std::optional<QSizeF> bounds = std::nullopt);
// The label size less 0.5 mm on every side.
QSizeF safeSize(const CanvasInfoData& row);
// Same shape; circles by width, others by width and height (exact comparisons).
bool isSizeAndShapeEqual(const CanvasInfoData& a, const CanvasInfoData& b);
}  // namespace CanvasInfoExt

namespace CanvasInfoExtInit {
// A blank row for the size dialog: 100 x 150 rectangle named by today's date (yyyyMMdd).
CanvasInfoData init();
}  // namespace CanvasInfoExtInit

namespace CanvasInfoInit {
inline constexpr double kMaxWidth = 300;
QString localId();
}  // namespace CanvasInfoInit

class CanvasInfoSaveUtil {
  public:
    // Records the size as used locally (one row per shape and size, no background bytes) and adds
    // it to the cloud list; the synchronised row, the local row when the server did not answer, or
    // none when the local write failed. Server errors are logged, never thrown.
    static QCoro::Task<std::optional<CanvasInfoData>> addCanvasInfoModel(CanvasInfoData row);
    // The local rows at once (merging with the cloud in the background), or, with none stored, the
    // merged list. Errors of a merge that is awaited are thrown.
    static QCoro::Task<QList<CanvasInfoData>> getCachedOrFetchCanvasInfoList();
    // The local list merged with the cloud list; errors are thrown.
    static QCoro::Task<QList<CanvasInfoData>> fetchAndMergeCanvasInfoList();

  private:
    static QCoro::Task<std::optional<CanvasInfoData>> addUserCanvas(CanvasInfoData row);
};

struct CanvasListInfoItem {
    QList<CanvasInfoData> list;
};

class DrawSizeApis {
  public:
    static QCoro::Task<QList<CanvasInfoData>> useCanvasInfoList(CanvasShape shape, CanvasInfoEnterType enterType,
                                                                std::optional<QString> searchString = std::nullopt);
    static QCoro::Task<CanvasListInfoItem> getFirstCanvasList(CanvasInfoEnterType enterType);
    // The renamed row, or none when the server refused (the local row is then unchanged).
    static QCoro::Task<std::optional<CanvasInfoData>> renameMyDrawSize(QString newName, CanvasInfoData row);
    // True when deleted; the local row stays when the server refused.
    static QCoro::Task<bool> deleteMyDrawSize(CanvasInfoData row);

  private:
    static QCoro::Task<QList<CanvasInfoData>> getCanvasInfoModelList(
        CanvasInfoEnterType enterType, CanvasShape shapeType = CanvasShape::none,
        std::optional<QString> searchString = std::nullopt);
    static QCoro::Task<QList<CanvasInfoData>> mergeList(QList<CanvasInfoData> local, QList<CanvasInfoData> cloud,
                                                        CanvasInfoEnterType enterType);
};

}  // namespace qp
