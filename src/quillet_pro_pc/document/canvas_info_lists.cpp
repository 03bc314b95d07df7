/*
 * Fits a label size onto the editor canvas, and keeps the user's list of sizes in the local
 * database in step with the account's cloud list. The canvas values form a chain: the fitted size
 * gives the initial scale, from which the zoom limits and the offset follow. A size being used is
 * written locally, sent to the server, then written locally again with the server's answer. Lists
 * without a given shape come from local rows, and from the server when none are stored; a given
 * shape is queried on the server directly. Renames and deletions of cloud rows go to the server
 * first.
 */
#include "quillet_pro_pc/document/canvas_info_lists.h"

#include <QDate>
#include <QUuid>
#include <exception>

#include "fluxon_component/extensions/kw_geometry.h"
#include "fluxon_component/extensions/kw_screen.h"
#include "quillet_pro_pc/core/database/canvas_info_dao.h"
#include "quillet_pro_pc/core/database/user_database_service.h"
#include "quillet_pro_pc/document/canvas_info_ext.h"
#include "quillet_pro_pc/document/canvas_info_model_provider.h"
#include "quillet_pro_pc/services/apis/template_services.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"

namespace qp {

namespace {

// The database and the service deliver std::vector while the list helpers take QList, so the rows
// are copied across here.
QList<CanvasInfoData> toList(const std::vector<CanvasInfoData>& rows) {
    return QList<CanvasInfoData>(rows.begin(), rows.end());
}

// The server's list for the query; an unsuccessful answer is thrown, a missing list is empty.
QCoro::Task<QList<CanvasInfoData>> serverList(CanvasInfoEnterType type, CanvasShape shape,
                                              std::optional<QString> search) {
    // The service is a local of the coroutine frame, so it stays alive while its request is
    // awaited.
    CanvasInfoService service;
    auto request = service.getCanvasInfoList(type, shape, search.value_or(QString()));
    const ApiResponse<std::vector<CanvasInfoData>> answer = co_await std::move(request);
    if (!answer.success) {
        throw NetworkException(answer.code, answer.msg.value_or(QString()));
    }
    co_return answer.data ? toList(*answer.data) : QList<CanvasInfoData>();
}

}  // namespace

QSizeF CanvasInfoGetters::size(const CanvasInfoData& row) { return {row.width, row.height}; }

namespace CanvasInfoExt {

QMarginsF edgeInset() { return {70, 70, 50, 50}; }

// The 70 + 50 repeats the left and right margins of edgeInset, so the two must change together. A
// 1920 wide window leaves 1920 - 120 - 412 = 1388.
double maxWidth() { return KWScreenUtil::screenWidth() - (70 + 50) - 412; }

// Here 70 + 50 are the top and bottom margins of edgeInset. An available height of 1000 leaves
// 1000 - 40 - 120 - 112 = 728.
double maxHeight() { return KWScreenUtil::screenAvailableHeight() - 40 - (70 + 50) - 112; }

QSizeF maxSize() { return {maxWidth(), maxHeight()}; }

// The last argument lets a label smaller than the bounds grow, so the resulting scale can be above
// 1.
QSizeF showSize(const CanvasInfoData& row, std::optional<QSizeF> bounds) {
    return KWSize::kwContainIn(CanvasInfoGetters::size(row), bounds ? *bounds : maxSize(), true);
}

double showWidth(const CanvasInfoData& row, std::optional<QSizeF> bounds) { return showSize(row, bounds).width(); }

// The width is the divisor, so the row must have a non-zero width. A 50 mm label shown 500 wide
// has scale 10.
double initScale(const CanvasInfoData& row, std::optional<QSizeF> bounds) { return showWidth(row, bounds) / row.width; }

// Both zoom limits are relative to the fitted scale, 5 % and 300 % of it: a fitted scale of 10
// allows 0.5 to 30.
double minScale(const CanvasInfoData& row, std::optional<QSizeF> bounds) { return initScale(row, bounds) * 5 / 100; }

double maxScale(const CanvasInfoData& row, std::optional<QSizeF> bounds) { return initScale(row, bounds) * 300 / 100; }

// Places the unscaled box so that scaling it about its centre puts the label inside the margins.
// For a 50 x 30 label at scale 10 in an area 500 wide, x is (500 - 50) / 2 + 70 = 295 and y is
// (300 - 30) / 2 + 70 = 205. The centre is then (320, 220), and the 500 x 300 scaled box starts at
// (70, 70).
QPointF initPosition(const CanvasInfoData& row, std::optional<QSizeF> bounds) {
    const double areaWidth = bounds ? bounds->width() : maxWidth();
    const double w = row.width;
    const double h = row.height;
    return {(areaWidth - w) / 2 + 70, (h * initScale(row, bounds) - h) / 2 + 70};
}

// A 50 x 30 label gives 49 x 29; a side shorter than 1 mm would come out negative.
QSizeF safeSize(const CanvasInfoData& row) { return {row.width - 1, row.height - 1}; }

bool isSizeAndShapeEqual(const CanvasInfoData& a, const CanvasInfoData& b) {
    if (a.shapeType != b.shapeType) {
        return false;
    }
    // A circle is defined by its width alone, so differing heights do not make two circles
    // different.
    if (a.shapeType == CanvasShape::circle) {
        return a.width == b.width;
    }
    return a.width == b.width && a.height == b.height;
}

}  // namespace CanvasInfoExt

// The use count starts at 0 because the size has only been proposed, not used yet.
CanvasInfoData CanvasInfoExtInit::init() {
    CanvasInfoData row;
    row.width = 100;
    row.height = 150;
    row.shapeType = CanvasShape::rectangle;
    row.type = CanvasInfoEnterType::edit;
    row.useNum = 0;
    row.name = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    return row;
}

// Without braces the text is the 36-character form, hyphens included.
QString CanvasInfoInit::localId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// ---- the user's list -------------------------------------------------------------------------

QCoro::Task<std::optional<CanvasInfoData>> CanvasInfoSaveUtil::addCanvasInfoModel(CanvasInfoData row) {
    const CanvasInfoData prepared = CanvasInfoModelArg::removeBgImageBytes(CanvasInfoModelArg::useToDbModel(row));
    // The true marks a use: if the size is already stored, its count goes up by one instead of
    // being replaced by the row's own.
    auto insert = CanvasInfoModelProvider::insertOrUpdateModel(prepared, true);
    const std::optional<CanvasInfoData> saved = co_await std::move(insert);
    if (!saved) {
        co_return std::nullopt;
    }
    auto upload = addUserCanvas(*saved);
    const std::optional<CanvasInfoData> server = co_await std::move(upload);
    // The size is already stored at this point, so a server failure costs only the cloud data.
    if (!server) {
        co_return saved;
    }
    // The second write adds the server's cloud id and cloud timestamps to the local row. If it
    // fails, the result of the first write is returned.
    auto sync = CanvasInfoModelProvider::insertOrUpdateModel(CanvasInfoModelArg::syncToDbModel(*saved, *server));
    const std::optional<CanvasInfoData> synced = co_await std::move(sync);
    co_return synced ? synced : saved;
}

QCoro::Task<std::optional<CanvasInfoData>> CanvasInfoSaveUtil::addUserCanvas(CanvasInfoData row) {
    try {
        CanvasInfoService service;
        auto request = service.addUserCanvas(row);
        const ApiResponse<CanvasInfoData> answer = co_await std::move(request);
        // A refusal and a thrown error both end as none, so the caller needs no handling of its
        // own to fall back to the local row.
        co_return answer.success ? answer.data : std::nullopt;
    } catch (const std::exception& error) {
        AppLogger::error(QStringLiteral("添加用户画布数据失败: ") + QString::fromUtf8(error.what()) + QLatin1Char(' '));
    }
    co_return std::nullopt;
}

QCoro::Task<QList<CanvasInfoData>> CanvasInfoSaveUtil::getCachedOrFetchCanvasInfoList() {
    // The DAO outlives the read it starts.
    CanvasInfoDao dao = DatabaseService::instance().canvasInfoDao();
    auto read = dao.getAllCanvasInfo();
    const QList<CanvasInfoData> local = toList(co_await std::move(read));
    if (!local.isEmpty()) {
        // The merge runs on; its failure leaves the local rows standing.
        [](QCoro::Task<QList<CanvasInfoData>> merge) -> QCoro::Task<void> {
            // The merge task is a parameter and so lives in this coroutine's frame, and the lambda
            // captures nothing. The merge can therefore go on after the outer function has
            // returned.
            try {
                co_await std::move(merge);
            } catch (const std::exception& error) {
                AppLogger::warning(QStringLiteral("Label size list merge failed: ") + QString::fromUtf8(error.what()));
            }
        }(fetchAndMergeCanvasInfoList());
        // These are the rows as read before the merge; what the merge stores shows up at a later
        // read.
        co_return local;
    }
    auto merge = fetchAndMergeCanvasInfoList();
    co_return co_await std::move(merge);
}

// The server is asked first and the local rows are read afterwards, so sizes stored during the
// wait for the network take part in the merge. If the request throws, nothing has been merged or
// stored.
QCoro::Task<QList<CanvasInfoData>> CanvasInfoSaveUtil::fetchAndMergeCanvasInfoList() {
    auto fetch = serverList(CanvasInfoEnterType::def, CanvasShape::none, QString());
    const QList<CanvasInfoData> server = co_await std::move(fetch);
    // The DAO outlives the read it starts.
    CanvasInfoDao dao = DatabaseService::instance().canvasInfoDao();
    auto read = dao.getAllCanvasInfo();
    const QList<CanvasInfoData> local = toList(co_await std::move(read));
    auto merge = CanvasInfoModelList::mergeList(local, server);
    co_return co_await std::move(merge);
}

QCoro::Task<QList<CanvasInfoData>> DrawSizeApis::useCanvasInfoList(CanvasShape shape, CanvasInfoEnterType enterType,
                                                                   std::optional<QString> searchString) {
    // Without a shape the user's own list is wanted, and the search text plays no part in it.
    if (shape == CanvasShape::none) {
        auto first = getFirstCanvasList(enterType);
        co_return (co_await std::move(first)).list;
    }
    auto query = getCanvasInfoModelList(enterType, shape, std::move(searchString));
    co_return co_await std::move(query);
}

QCoro::Task<QList<CanvasInfoData>> DrawSizeApis::getCanvasInfoModelList(CanvasInfoEnterType enterType,
                                                                        CanvasShape shapeType,
                                                                        std::optional<QString> searchString) {
    auto fetch = serverList(enterType, shapeType, searchString.value_or(QString()));
    // The server's order is kept; of rows with equal width, height and shape the first one stays.
    co_return CanvasInfoModelList::duplicateRemoval(co_await std::move(fetch));
}

QCoro::Task<CanvasListInfoItem> DrawSizeApis::getFirstCanvasList(CanvasInfoEnterType enterType) {
    auto query = CanvasInfoModelProvider::queryCanvasInfoModelListToType(enterType);
    const QList<CanvasInfoData> local = co_await std::move(query);
    // The query has already sorted the rows and removed duplicates, so only the final ordering is
    // left and no request is made.
    if (!local.isEmpty()) {
        co_return CanvasListInfoItem{CanvasInfoModelList::finallyUserList(local)};
    }
    auto cloudQuery = getCanvasInfoModelList(enterType);
    const QList<CanvasInfoData> cloud = co_await std::move(cloudQuery);
    // The local list is empty here, so the merge stores the cloud rows as new local rows, and the
    // next call finds them without the server.
    auto merge = mergeList(local, cloud, enterType);
    co_return CanvasListInfoItem{co_await std::move(merge)};
}

QCoro::Task<QList<CanvasInfoData>> DrawSizeApis::mergeList(QList<CanvasInfoData> local, QList<CanvasInfoData> cloud,
                                                           CanvasInfoEnterType enterType) {
    auto merge = CanvasInfoModelList::mergeList(std::move(local), std::move(cloud));
    QList<CanvasInfoData> merged = co_await std::move(merge);
    // Sorting has to come first, because finallyUserList gives the first row special treatment.
    co_return CanvasInfoModelList::finallyUserList(
        CanvasInfoModelList::customSortAndDuplicateRemoval(std::move(merged), enterType));
}

QCoro::Task<std::optional<CanvasInfoData>> DrawSizeApis::renameMyDrawSize(QString newName, CanvasInfoData row) {
    CanvasInfoData renamed = row;
    renamed.name = newName;
    renamed.nameInch = newName;
    // The cloud row is renamed before the local one. None can also mean that the local write
    // failed after the server had accepted the new name.
    if (CanvasInfoModelArg::isCould(row)) {
        CanvasInfoService service;
        auto request = service.updateUserCanvas(renamed);
        const ApiResponse<CanvasInfoData> answer = co_await std::move(request);
        if (!answer.data) {
            co_return std::nullopt;
        }
    }
    auto rename = CanvasInfoModelProvider::renameToCanvasInfoModel(renamed);
    if (co_await std::move(rename)) {
        co_return renamed;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> DrawSizeApis::deleteMyDrawSize(CanvasInfoData row) {
    // The cloud row has to go first: if only the local row were deleted, the next merge would see
    // a server-only row and store it again.
    if (CanvasInfoModelArg::isCould(row)) {
        CanvasInfoService service;
        auto request = service.deleteCloudMyDrawSize(row);
        const ApiResponse<Json> answer = co_await std::move(request);
        if (!answer.success) {
            co_return false;
        }
    }
    auto removal = CanvasInfoModelProvider::deleteToCanvasInfoModel(row);
    co_return co_await std::move(removal);
}

}  // namespace qp
