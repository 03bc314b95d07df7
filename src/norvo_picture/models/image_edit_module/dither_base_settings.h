// The settings that decide whether a cached dither result can be reused: algorithm, resolution and
// label geometry.
#pragma once

#include <QSizeF>
#include <memory>

#include "fluxon_component/models/canvas_geometry.h"
#include "norvo_picture/dithers/dither_alg.h"

namespace qp {

struct DitherBaseSettings {
    std::shared_ptr<const DitherAlg> ditherAlg;  // required
    int dotsPerMM = 12;
    CanvasBaseGeometry geometry;

    // Label size in millimetres.
    QSizeF size() const { return QSizeF(geometry.width, geometry.height); }

    // Whether an item dithered with `other` can be reused: the algorithms compare the same through
    // their parameters, the resolutions are equal and the geometries have equal size and shape.
    bool isSameAs(const DitherBaseSettings& other) const;

    // Field-wise over the algorithm's full stored form, the resolution and the geometry.
    bool operator==(const DitherBaseSettings& other) const;
};

}  // namespace qp
