#include "fluxon_component/enums/image_box_fit.h"

#include <algorithm>
#include <cmath>

namespace qp {

namespace {

// Fits `size` into `box` keeping its aspect ratio and scaling it up to touch the box.
// Same steps as the size extension's contain rule with scaling up on.
QSizeF containScaledUp(const QSizeF& size, const QSizeF& box) {
    const double w = size.width();
    const double h = size.height();
    if (w > box.width() || std::isnan(w) || std::isnan(h)) {
        const QSizeF byWidth(box.width(), h * box.width() / w);
        if (!(byWidth.height() > box.height())) {
            return byWidth;
        }
    } else if (!(h > box.height())) {
        const double scale = std::min(box.width() / w, box.height() / h);
        return QSizeF(w * scale, h * scale);
    }
    return QSizeF(w * box.height() / h, box.height());
}

}  // namespace

QSizeF resolveTargetSize(ImageBoxFit fit, const QSizeF& imageSize, const QSizeF& areaSize) {
    if (!isContain(fit)) {
        return areaSize;
    }
    return containScaledUp(imageSize, areaSize);
}

QString toString(ImageBoxFit fit) { return kImageBoxFitTable.toString(fit); }

}  // namespace qp
