/*
 * Turns a ShapePainter's fields and a paint size into a stroked outline. paint() asks the shared
 * DashPathCache for the finished path; on a miss the cache calls back into outlineFor() for the
 * solid outline and passes it through dashStylePath() before storing it. The cache pairs a list in
 * order of use with a hash index of iterators into that list, so the two have to change together.
 */
#include "shape_painter/shape_painter.h"

#include <QHash>
#include <QPen>
#include <algorithm>

#include "shape_painter/dash_path.h"

namespace qp {

// Covers the same fields that the defaulted operator== compares. A field added to ShapePainter
// joins the comparison by itself but has to be added here by hand to count in the hash.
size_t qHash(const ShapePainter& p, size_t seed) noexcept {
    return qHashMulti(seed, int(p.shape), quint64(p.color.rgba64()), p.strokeWidth, p.cornerRadius, int(p.axis),
                      qHashRange(p.dashPattern.begin(), p.dashPattern.end()));
}

QPainterPath ShapePainter::outlineFor(const QSizeF& size) const {
    const double w = size.width();
    const double h = size.height();
    QPainterPath path;
    switch (shape) {
        case GuideShape::line:
            if (axis == Qt::Horizontal) {
                path.moveTo(0, h / 2);
                path.lineTo(w, h / 2);
            } else {
                path.moveTo(w / 2, 0);
                path.lineTo(w / 2, h);
            }
            break;
        case GuideShape::roundedRectangle: {
            // The outer max keeps the upper bound at or above 0, which std::clamp needs. A 100 by
            // 40 area with radius 30 gives min(100, 40) / 2 = 20, so r is 20.
            const double r = std::clamp(cornerRadius, 0.0, std::max(0.0, std::min(w, h) / 2));
            if (r > 0) {
                path.addRoundedRect(QRectF(0, 0, w, h), r, r);
            } else {
                path.addRect(QRectF(0, 0, w, h));
            }
            break;
        }
        case GuideShape::ellipse:
            path.addEllipse(QRectF(0, 0, w, h));
            break;
        case GuideShape::triangle: {
            // Inset by half the stroke so the whole stroke stays inside the area; the apex is
            // centred between the base corners.
            const double s = std::max(strokeWidth, 0.0) / 2;
            path.moveTo(w / 2, s);
            path.lineTo(s, h - s);
            path.lineTo(w - s, h - s);
            path.closeSubpath();
            break;
        }
    }
    return path;
}

void ShapePainter::paint(QPainter& painter, const QSizeF& size) const {
    const QPainterPath path = DashPathCache::instance().pathFor(*this, size);
    QPen pen(color, std::max(strokeWidth, 0.0));
    // Flat caps end a dash at its measured length; QPen's default square cap would add half the
    // stroke width at both ends and narrow the gaps.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

DashPathCache& DashPathCache::instance() {
    static DashPathCache cache;
    return cache;
}

std::size_t DashPathCache::KeyHash::operator()(const Key& key) const noexcept {
    return qHashMulti(0, qHash(key.painter), key.width, key.height);
}

QPainterPath DashPathCache::pathFor(const ShapePainter& painter, const QSizeF& size) {
    Key key{painter, size.width(), size.height()};
    if (const auto hit = index_.find(key); hit != index_.end()) {
        // splice relinks the node without copying it, so the iterator held in index_ stays valid.
        order_.splice(order_.end(), order_, hit->second);
        return hit->second->path;
    }
    QPainterPath path = DashPath::dashStylePath(painter.outlineFor(size), painter.dashPattern);
    if (order_.size() >= kCapacity) {
        // The index entry goes first, because its key is read from the list node that pop_front
        // destroys.
        index_.erase(order_.front().key);
        order_.pop_front();
    }
    order_.push_back(Entry{key, path});
    index_.emplace(std::move(key), std::prev(order_.end()));
    return path;
}

bool DashPathCache::contains(const ShapePainter& painter, const QSizeF& size) const {
    return index_.count(Key{painter, size.width(), size.height()}) > 0;
}

void DashPathCache::clear() {
    index_.clear();
    order_.clear();
}

}  // namespace qp
