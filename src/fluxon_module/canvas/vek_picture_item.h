// The payload of a picture item: the image-edit record (picture, edited picture, dithered preview
// and the dithering algorithm).
#pragma once

#include <QString>
#include <optional>

#include "fluxon_component/values/json_read.h"
#include "norvo_picture/models/image_edit_module/edit_and_filter_model.h"

namespace qp {

struct VEKPictureItem {
    EditAndFilterModel imageModel;

    // "imageModel" must be an object, read by the image-edit record's reader (whose failures fail
    // the read of the item).
    static VEKPictureItem fromJson(const ojson& map);
    ojson toJson() const;
    QString toString() const;

    // Null keeps the record.
    VEKPictureItem copyWith(std::optional<EditAndFilterModel> imageModel = std::nullopt) const;

    bool operator==(const VEKPictureItem&) const = default;
};

}  // namespace qp
