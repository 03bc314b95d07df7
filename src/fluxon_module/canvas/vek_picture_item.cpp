#include "fluxon_module/canvas/vek_picture_item.h"

namespace qp {

VEKPictureItem VEKPictureItem::fromJson(const ojson& map) {
    return VEKPictureItem{LabelJson::requireObject(map, "imageModel")};
}

ojson VEKPictureItem::toJson() const {
    ojson j = ojson::object();
    j["imageModel"] = imageModel;
    return j;
}

QString VEKPictureItem::toString() const {
    return QStringLiteral("VEKPictureItem:\nimageModel:") + QString::fromStdString(imageModel.dump()) +
           QStringLiteral("\n");
}

VEKPictureItem VEKPictureItem::copyWith(std::optional<ojson> newModel) const {
    return VEKPictureItem{newModel ? *newModel : imageModel};
}

}  // namespace qp
