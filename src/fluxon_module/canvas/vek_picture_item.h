// The payload of a picture item: the image-edit record (picture, edited picture, dithered preview
// and the dithering algorithm).
#pragma once

#include "fluxon_component/values/json_read.h"

#include <QString>

#include <optional>

namespace qp {

struct VEKPictureItem {
    // The image-edit record in its stored form, kept whole until the image-edit record type is in.
    ojson imageModel = ojson::object();

    // "imageModel" must be an object.
    static VEKPictureItem fromJson(const ojson& map);
    ojson toJson() const;
    QString toString() const;

    VEKPictureItem copyWith(std::optional<ojson> imageModel = std::nullopt) const;

    bool operator==(const VEKPictureItem&) const = default;
};

}  // namespace qp
