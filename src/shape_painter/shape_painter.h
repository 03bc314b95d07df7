// Strokes one guide shape (a line, a rounded rectangle, an ellipse or a triangle) over its whole
// paint area, solid or along a dash pattern. Dashed outlines are kept in one small cache shared by
// every shape painter, so an outline is dashed once per painter and size.
#pragma once

#include <QColor>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QSizeF>
#include <cstddef>
#include <list>
#include <unordered_map>

#include "shape_painter/guide_shape.h"

namespace qp {

struct ShapePainter {
    GuideShape shape = GuideShape::line;
    QColor color = QColor::fromRgba(0xFF000000);
    double strokeWidth = 1;                 // a negative width paints as 0
    double cornerRadius = 0;                // read by roundedRectangle only
    Qt::Orientation axis = Qt::Horizontal;  // read by line only
    QList<double> dashPattern;              // pixels along the outline, alternately drawn and skipped; empty is solid

    void paint(QPainter& painter, const QSizeF& size) const;
    bool shouldRepaint(const ShapePainter& old) const { return !(*this == old); }

    // The undashed outline for a paint area of this size.
    QPainterPath outlineFor(const QSizeF& size) const;

    bool operator==(const ShapePainter&) const = default;
};
size_t qHash(const ShapePainter& painter, size_t seed = 0) noexcept;

// Finished outlines by (painter, paint size), compared by value, least recently used first; at most
// 64 entries. Painting runs on the user-interface thread, and only painting touches it.
class DashPathCache {
  public:
    static constexpr std::size_t kCapacity = 64;

    static DashPathCache& instance();

    // The finished outline of `painter` at `size`: from the cache (which makes it the most recent
    // entry) or dashed now and stored, evicting the least recently used entry when full.
    QPainterPath pathFor(const ShapePainter& painter, const QSizeF& size);

    bool contains(const ShapePainter& painter, const QSizeF& size) const;
    std::size_t size() const { return order_.size(); }
    void clear();

  private:
    struct Key {
        ShapePainter painter;
        double width;
        double height;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    struct Entry {
        Key key;
        QPainterPath path;
    };

    std::list<Entry> order_;  // least recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
};

}  // namespace qp
