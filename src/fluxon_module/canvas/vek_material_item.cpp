/*
 * Converts the material payload to and from JSON and fetches its file bytes on demand. The JSON
 * leaves out svgOriginalBytes, so a payload just read has none until loadMaterialFileCanNull fills
 * them. That coroutine hands a payload back only when it holds bytes, so callers need no second
 * check.
 */
#include "fluxon_module/canvas/vek_material_item.h"

#include <QDebug>

#include "fluxon_component/extensions/kw_async_measure.h"
#include "fluxon_component/models/canvas_geometry.h"
#include "fluxon_component/values/number_text.h"
#include "fluxon_component/values/outside_json.h"
#include "fluxon_module/canvas/enum_json.h"

namespace qp {

VEKMaterialItem VEKMaterialItem::fromJson(const ojson& map) {
    VEKMaterialItem m;
    m.id = LabelJson::readInt(map, "id", 0);
    m.name = LabelJson::readString(map, "name", QString());
    m.imagePath = LabelJson::requireString(map, "imagePath");
    const ojson* type = LabelJson::find(map, "typeId");
    // A missing key and a value of the wrong type fail alike. The test must come before the
    // conversion below, which dereferences the pointer; a missing key is reported as JSON null.
    if (type == nullptr || !type->is_number()) {
        throw JsonTypeError("typeId", "num", type ? *type : ojson());
    }
    m.typeId = LabelJson::truncateToInt(*type);
    m.width = LabelJson::readNum(map, "width", 0);
    m.height = LabelJson::readNum(map, "height", 0);
    m.format = EnumJson::fromNumber(kVEKMaterialFormatTable, map, "format", VEKMaterialFormat::svg);
    return m;
}

ojson VEKMaterialItem::toJson() const {
    ojson j = ojson::object();
    j["id"] = id;
    j["name"] = LabelJson::text(name);
    j["imagePath"] = LabelJson::text(imagePath);
    j["typeId"] = typeId;
    j["width"] = LabelJson::real(width);
    j["height"] = LabelJson::real(height);
    j["format"] = kVEKMaterialFormatTable.codeOf(format);
    return j;
}

QString VEKMaterialItem::toJsonStr() const { return QString::fromStdString(toJson().dump()); }

VEKMaterialItem VEKMaterialItem::fromJsonStr(const QString& text) {
    const ojson j = OutsideJson::parse(text.toStdString());
    // Valid JSON with another root, such as an array, is refused here, before fromJson looks up
    // keys in it.
    if (!j.is_object()) {
        throw JsonTypeError("material", "Map<String, dynamic>", j);
    }
    return fromJson(j);
}

QString VEKMaterialItem::toString() const {
    // The bytes appear only as a count, such as "512 bytes", which keeps file content out of the
    // text.
    return QStringLiteral(
               "VEKMaterialItem:\nid:%1\nname:%2\nimagePath:%3\ntypeId:%4\nwidth:%5\nheight:%6\nformat:%7\n"
               "svgOriginalBytes:%8\n")
        .arg(QString::number(id), name, imagePath, QString::number(typeId), NumberText::doubleText(width),
             NumberText::doubleText(height), kVEKMaterialFormatTable.toString(format),
             svgOriginalBytes ? QStringLiteral("%1 bytes").arg(svgOriginalBytes->size()) : QStringLiteral("null"));
}

VEKMaterialItem VEKMaterialItem::copyWith(std::optional<QByteArray> bytes) const {
    VEKMaterialItem m = *this;
    if (bytes) {
        m.svgOriginalBytes = std::move(bytes);
    }
    return m;
}

// Both parameters are taken by value so that they live in the coroutine frame. References could
// dangle once the caller moves on while the fetch is suspended.
QCoro::Task<std::optional<VEKMaterialItem>> VEKMaterialItemArg::loadMaterialFileCanNull(VEKMaterialItem item,
                                                                                        MaterialFileFetcher fetch) {
    // Only http and https addresses are fetched; any other path is left without bytes.
    if (!item.svgOriginalBytes && fetch && isFetchableImageUrl(item.imagePath)) {
        // The block covers starting the fetch as well as awaiting it. A std::exception from either
        // is logged and control falls through to the check below; other exception types pass to
        // the awaiting caller.
        try {
            std::optional<QByteArray> bytes = co_await AsyncMeasure::kwMeasureTime(
                fetch(item.imagePath), QStringLiteral("素材：下载缩略图和原始数据"));
            if (bytes) {
                item = item.copyWith(std::move(bytes));
            }
        } catch (const std::exception& e) {
            qWarning().noquote() << "素材下载失败:" << e.what();
        }
    }
    // Shared exit for bytes that were already there, just fetched or not obtained. It tests
    // presence and not size, so an empty byte array still counts as loaded.
    if (item.svgOriginalBytes) {
        co_return item;
    }
    co_return std::nullopt;
}

}  // namespace qp
