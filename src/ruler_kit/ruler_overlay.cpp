/*
 * Keeps a set of ruler widgets and square corner widgets in step with the overlay's fields and its
 * size. The constructor, setFields and resizeEvent all end in rebuild, which either removes the
 * child widgets or builds the rulers first and the corners after them. Building reuses a widget
 * that is already there, so each pass only creates what is new and deletes what is no longer
 * wanted. Two maps find the widgets by side or by pair of sides, and the overlay is their Qt
 * parent, so a widget deleted here must also leave its map.
 */
#include "ruler_kit/ruler_overlay.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qp {

const std::optional<RulerStyleConfig>& RulerOverlaySideStyles::of(RulerOverlaySide side) const {
    switch (side) {
        case RulerOverlaySide::startX:
            return startX;
        case RulerOverlaySide::endX:
            return endX;
        case RulerOverlaySide::startY:
            return startY;
        case RulerOverlaySide::endY:
            break;
    }
    return endY;
}

RulerOverlayConfig RulerOverlayConfig::canvas() {
    RulerOverlayConfig config;
    config.sides = {RulerOverlaySide::startX, RulerOverlaySide::startY};
    return config;
}

// The reference points into this config, at the side's own style or the common one, so it must not
// be used after the config is replaced.
const RulerStyleConfig& RulerOverlayConfig::styleOf(RulerOverlaySide side) const {
    const std::optional<RulerStyleConfig>& own = sideStyles.of(side);
    return own ? *own : style;
}

RulerCorner::RulerCorner(Look look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {}

// Each rebuild hands every remaining corner its look again, so an equal look returns early and
// costs no repaint.
void RulerCorner::setLook(Look look) {
    if (look == look_) {
        return;
    }
    look_ = std::move(look);
    update();
}

void RulerCorner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF box(QPointF(0, 0), QSizeF(size()));
    painter.fillRect(box, look_.fill);
    // Each line lies inside the square along its edge, like the border of a box.
    if (look_.bottom && look_.bottom->width > 0) {
        painter.fillRect(QRectF(0, box.height() - look_.bottom->width, box.width(), look_.bottom->width),
                         look_.bottom->color);
    }
    if (look_.right && look_.right->width > 0) {
        painter.fillRect(QRectF(box.width() - look_.right->width, 0, look_.right->width, box.height()),
                         look_.right->color);
    }
}

RulerOverlay::RulerOverlay(RulerOverlayFields fields, QWidget* parent) : QWidget(parent), fields_(std::move(fields)) {
    // Qt applies this attribute to the children too, so the rulers and corners need no setting of
    // their own.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    rebuild();
}

void RulerOverlay::setFields(RulerOverlayFields fields) {
    fields_ = std::move(fields);
    rebuild();
}

RulerWidget* RulerOverlay::rulerOf(RulerOverlaySide side) const {
    const auto it = rulers_.find(side);
    return it == rulers_.end() ? nullptr : it->second;
}

RulerCorner* RulerOverlay::cornerOf(RulerOverlaySide xSide, RulerOverlaySide ySide) const {
    const auto it = corners_.find({xSide, ySide});
    return it == corners_.end() ? nullptr : it->second;
}

QList<QWidget*> RulerOverlay::stackedChildren() const {
    QList<QWidget*> stacked;
    // Qt moves a raised widget to the end of its parent's child list, so list order is stacking
    // order.
    for (QObject* child : children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            stacked.append(widget);
        }
    }
    return stacked;
}

// Ruler lengths, and the places of rulers and corners at the right and bottom edges, follow from
// the overlay's size.
void RulerOverlay::resizeEvent(QResizeEvent*) { rebuild(); }

void RulerOverlay::clearChildren() {
    for (auto& [side, ruler] : rulers_) {
        delete ruler;
    }
    // The pointers are dangling after the deletes; clearing the map makes rulerOf return null
    // instead.
    rulers_.clear();
    for (auto& [key, corner] : corners_) {
        delete corner;
    }
    corners_.clear();
}

void RulerOverlay::rebuild() {
    const QSizeF paper = fields_.paperSize;
    // Writing the paper tests as !(x > 0) also turns away NaN, which x <= 0 would let through.
    if (width() <= 0 || height() <= 0 || !fields_.config.hasRuler() || !(paper.width() > 0) || !(paper.height() > 0)) {
        clearChildren();
        return;
    }
    // Both steps raise the widgets they touch, so the corners must come second to end up above the
    // rulers.
    buildRulers();
    buildCorners();
}

void RulerOverlay::buildRulers() {
    for (auto it = rulers_.begin(); it != rulers_.end();) {
        if (!fields_.config.hasSide(it->first)) {
            delete it->second;
            // Erasing invalidates the iterator, so the loop goes on from the one that erase
            // returns.
            it = rulers_.erase(it);
        } else {
            ++it;
        }
    }
    // Each ruler is raised as it is built, so this order is also the stacking order: horizontal
    // rulers lie over vertical ones where they cross.
    for (const RulerOverlaySide side :
         {RulerOverlaySide::startX, RulerOverlaySide::endX, RulerOverlaySide::startY, RulerOverlaySide::endY}) {
        if (fields_.config.hasSide(side)) {
            buildRuler(side);
        }
    }
}

// mainInset moves the ruler's start along its side and shortens it by as much. The paper origin
// shifts back by the same amount, so ticks stay aligned: with an inset of 20 and the paper at 50,
// the origin is 30 in the ruler and still 50 in the overlay.
void RulerOverlay::buildRuler(RulerOverlaySide side, double mainInset) {
    const RulerOverlayConfig& config = fields_.config;
    const bool vertical = side == RulerOverlaySide::startX || side == RulerOverlaySide::endX;
    const bool atStart = side == RulerOverlaySide::startX || side == RulerOverlaySide::startY;
    const double m = mainInset;
    const double extent = vertical ? height() : width();
    // Never negative, as std::clamp below needs an upper bound that is not under its lower one.
    const double length = std::max(extent - m, 0.0);
    const int thickness = int(std::lround(config.thickness));

    RulerPaintFields paint;
    paint.axis = vertical ? Qt::Vertical : Qt::Horizontal;
    paint.config = RulerConfig{fields_.unit,         config.mode,
                               config.thickness,     atStart ? RulerTickAnchor::end : RulerTickAnchor::start,
                               config.styleOf(side), config.tickScale};
    paint.origin = (vertical ? fields_.paperOrigin.y() : fields_.paperOrigin.x()) - m;
    paint.scale = fields_.scale;
    paint.paperLength = vertical ? fields_.paperSize.height() : fields_.paperSize.width();
    if (fields_.selection) {
        const QRectF& s = *fields_.selection;
        paint.highlight = vertical ? RulerRange{s.top(), s.bottom()} : RulerRange{s.left(), s.right()};
    }
    // The overlay's own extent in the ruler's coordinates; with no inset and an extent of 800 it
    // is 0 to 800.
    const RulerRange visible{std::clamp(-m, 0.0, length), std::clamp(extent - m, 0.0, length)};
    if (visible.start < visible.end) {
        paint.visibleRange = visible;
    }

    QRect geometry;
    const int l = int(std::lround(length));
    const int inset = int(std::lround(m));
    if (vertical) {
        geometry = QRect(atStart ? 0 : width() - thickness, inset, thickness, l);
    } else {
        geometry = QRect(inset, atStart ? 0 : height() - thickness, l, thickness);
    }

    // A side without a ruler gets a null entry here, and assigning through the reference stores
    // the new widget in the map.
    RulerWidget*& ruler = rulers_[side];
    if (!ruler) {
        ruler = new RulerWidget(std::move(paint), this);
        // Qt leaves a child hidden when it is added to a parent that is already visible, until it
        // is shown explicitly.
        ruler->show();
    } else {
        ruler->setFields(std::move(paint));
    }
    ruler->setGeometry(geometry);
    ruler->raise();
}

std::optional<RulerBorderStyle> RulerOverlay::borderSideOf(RulerOverlaySide side) const {
    const std::optional<RulerBorderStyle>& border = fields_.config.styleOf(side).border;
    if (!border) {
        return std::nullopt;
    }
    // Only the colour comes from the side's style; the corner line is 1 pixel wide whatever width
    // the border has.
    return RulerBorderStyle{border->color, 1.0};
}

void RulerOverlay::buildCorners() {
    const RulerOverlayConfig& config = fields_.config;
    // Rounded as in buildRuler, so the squares are exactly as wide as the rulers they cover.
    const int t = int(std::lround(config.thickness));
    struct Place {
        RulerOverlaySide x;
        RulerOverlaySide y;
        QPoint topLeft;
    };
    const Place places[] = {
        {RulerOverlaySide::startX, RulerOverlaySide::startY, QPoint(0, 0)},
        {RulerOverlaySide::endX, RulerOverlaySide::startY, QPoint(width() - t, 0)},
        {RulerOverlaySide::startX, RulerOverlaySide::endY, QPoint(0, height() - t)},
        {RulerOverlaySide::endX, RulerOverlaySide::endY, QPoint(width() - t, height() - t)},
    };
    for (const Place& place : places) {
        const auto key = std::make_pair(place.x, place.y);
        RulerCorner*& corner = corners_[key];
        if (!config.hasSide(place.x) || !config.hasSide(place.y)) {
            // The lookup above may just have inserted a null entry; deleting null does nothing,
            // and the erase removes the entry either way. The reference is dead after that, hence
            // the continue.
            delete corner;
            corners_.erase(key);
            continue;
        }
        RulerCorner::Look look{config.style.backgroundColor, std::nullopt, std::nullopt};
        // Rulers draw their border at the bottom or right edge, so a top ruler's line continues
        // along the corner's bottom and a left ruler's along its right. The bottom right corner
        // gets neither.
        if (place.y == RulerOverlaySide::startY) {
            look.bottom = borderSideOf(place.y);
        }
        if (place.x == RulerOverlaySide::startX) {
            look.right = borderSideOf(place.x);
        }
        if (!corner) {
            corner = new RulerCorner(std::move(look), this);
            corner->show();
        } else {
            corner->setLook(std::move(look));
        }
        corner->setGeometry(QRect(place.topLeft, QSize(t, t)));
        corner->raise();
    }
}

}  // namespace qp
