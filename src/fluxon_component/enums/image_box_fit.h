// How an image is fitted into its paper area.
#pragma once

#include <QSizeF>
#include <QString>

#include "fluxon_component/enums/enum_table.h"

namespace qp {

enum class ImageBoxFit {
    fill,            // stretch the image to the whole area
    containCenter,   // keep the aspect ratio, centred
    containTopLeft,  // keep the aspect ratio, at the top-left corner
};

inline constexpr EnumTable<ImageBoxFit, 3> kImageBoxFitTable{"ImageBoxFit",
                                                             {{
                                                                 {ImageBoxFit::fill, "fill", 0},
                                                                 {ImageBoxFit::containCenter, "containCenter", 1},
                                                                 {ImageBoxFit::containTopLeft, "containTopLeft", 2},
                                                             }}};

constexpr bool isContain(ImageBoxFit fit) {
    return fit == ImageBoxFit::containCenter || fit == ImageBoxFit::containTopLeft;
}

// The size the image takes in the area: the area itself for `fill`; otherwise the image scaled,
// aspect ratio kept, until it touches the area. Where to place it is the caller's business.
QSizeF resolveTargetSize(ImageBoxFit fit, const QSizeF& imageSize, const QSizeF& areaSize);

QString toString(ImageBoxFit fit);

}  // namespace qp
