// The user's cloud templates and label sizes on the server.
#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

#include "quillet_pro_pc/core/canvas_info_enter_type.h"
#include "quillet_pro_pc/core/database/font_name_item_data.h"
#include "quillet_pro_pc/core/network/network_service.h"
#include "quillet_pro_pc/services/apis/api_models.h"

namespace qp {

class PatternInfoService {
  public:
    // Stores a renamed template row locally; the current user's template table unless replaced.
    using LocalStore = std::function<QCoro::Task<void>(PatternData)>;

    explicit PatternInfoService(NetworkService& client = NetworkService::instance(), LocalStore localStore = {});

    QCoro::Task<ApiResponse<std::vector<PatternTabModel>>> getClassList();
    // GET "/printer/template/getTempInfo": "typeId", "search" (only when given), "pageNum", "pageSize".
    QCoro::Task<ApiResponse<ResponsePageDataModel<PatternData>>> getCloudPatternDataList(
        std::int64_t typeId, PageSizeModel page, std::optional<QString> search = std::nullopt);
    // Every page of 50; any failing page fails the whole call with that page's code, msg and version.
    QCoro::Task<ApiResponse<std::vector<PatternData>>> getAllCloudPatternDataList(std::int64_t typeId);
    QCoro::Task<ApiResponse<PatternData>> putToCloudPattern(MultipartForm fields);
    // Uploads {"name", "id"}; a successful answer with a row is stored locally before it is returned.
    QCoro::Task<ApiResponse<PatternData>> resetCouldName(QString cloudId, QString name);
    // POST without body, query "ids" = the ids joined by ",".
    QCoro::Task<ApiResponse<Json>> deletePatterns(std::vector<QString> cloudIds);
    // The catalogue font of a font address; success with none when the answer has no data.
    QCoro::Task<ApiResponse<FontNameItemData>> getFontInfoByUrl(QString url);

  private:
    NetworkService& client_;
    LocalStore localStore_;
};

class CanvasInfoService {
  public:
    explicit CanvasInfoService(NetworkService& client = NetworkService::instance()) : client_(client) {}

    QCoro::Task<ApiResponse<CanvasInfoData>> addUserCanvas(CanvasInfoData size);
    QCoro::Task<ApiResponse<CanvasInfoData>> updateUserCanvas(CanvasInfoData size);
    QCoro::Task<ApiResponse<Json>> deleteCloudMyDrawSize(CanvasInfoData size);
    QCoro::Task<ApiResponse<std::vector<CanvasInfoData>>> getCanvasInfoList(CanvasInfoEnterType entryType,
                                                                            CanvasShape shape,
                                                                            std::optional<QString> searchKeyword);
    // Never empty: the built-in categories when the server gives none or fails.
    QCoro::Task<ApiResponse<std::vector<SizeChooseTypeModel>>> getTypeList();
    // "Mine" (none), "Rectangle" (rectangle), "Circle" (circle), translated.
    static std::vector<SizeChooseTypeModel> builtInTypeList();

  private:
    NetworkService& client_;
};

// A reader of a JSON list whose elements are read by `element`; absent data gives an empty list.
template <typename T>
JsonConverter<std::vector<T>> listOf(std::function<T(const Json&)> element) {
    return [element](const Json& data) {
        if (!data.is_array()) {
            throw JsonTypeError(std::string("type '") + data.type_name() + "' is not a list");
        }
        std::vector<T> out;
        for (const Json& item : data) {
            out.push_back(element(item));
        }
        return out;
    };
}

}  // namespace qp
