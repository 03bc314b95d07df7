// One side of a box border: colour, width, whether it is drawn, and where its stroke lies relative
// to the box's edge.
#pragma once

#include <QColor>
#include <QString>
#include <cstddef>

namespace qp {

enum class BorderStyle { none, solid };

struct BorderSide {
    // Stroke alignment: the stroke lies wholly inside the box, centred on its edge, or outside it.
    static constexpr double kStrokeAlignInside = -1.0;
    static constexpr double kStrokeAlignCenter = 0.0;
    static constexpr double kStrokeAlignOutside = 1.0;

    QColor color = QColor::fromRgba(0xFF000000);
    double width = 1.0;
    BorderStyle style = BorderStyle::solid;
    double strokeAlign = kStrokeAlignInside;

    // A side that is not drawn and takes no room.
    static BorderSide none() { return {QColor::fromRgba(0xFF000000), 0.0, BorderStyle::none, kStrokeAlignInside}; }

    // Width times t (never below 0); a factor of 0 or less turns the side off.
    BorderSide scale(double t) const;
    // The room the side takes inside the box: all of its width when aligned inside, half when
    // centred, none when outside; 0 when the side is not drawn.
    double strokeInset() const;

    // "BorderSide(color: 0xFF000000, width: 1.0, style: BorderStyle.solid, strokeAlign: -1.0)".
    QString toString() const;

    bool operator==(const BorderSide&) const = default;
};

size_t qHash(const BorderSide& side, size_t seed = 0) noexcept;

}  // namespace qp
