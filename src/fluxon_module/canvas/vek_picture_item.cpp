/*
 * Wraps the image-edit record under the single key "imageModel" and leaves its reading, writing
 * and printing to that record's own functions.
 */
#include "fluxon_module/canvas/vek_picture_item.h"

namespace qp {

VEKPictureItem VEKPictureItem::fromJson(const ojson& map) {
    return VEKPictureItem{EditAndFilterModelJson::fromJson(LabelJson::requireObject(map, "imageModel"))};
}

ojson VEKPictureItem::toJson() const {
    ojson j = ojson::object();
    j["imageModel"] = EditAndFilterModelJson::json(imageModel);
    return j;
}

QString VEKPictureItem::toString() const {
    return QStringLiteral("VEKPictureItem:\nimageModel:") + imageModel.toString() + QStringLiteral("\n");
}

VEKPictureItem VEKPictureItem::copyWith(std::optional<EditAndFilterModel> newModel) const {
    // The parameter is a by-value copy, so its record can be moved out without touching the
    // caller's.
    return VEKPictureItem{newModel ? std::move(*newModel) : imageModel};
}

}  // namespace qp
