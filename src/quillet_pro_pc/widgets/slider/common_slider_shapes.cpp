/*
 * Draws a horizontal slider as a rounded two-colour track with a round thumb, and turns
 * left-button presses and drags into values. Painting goes from value to position through
 * thumbCentre and the mouse goes back through setValueFromX; both measure against preferredRect,
 * so the thumb follows the pointer to the nearest whole value.
 */
#include "quillet_pro_pc/widgets/slider/common_slider_shapes.h"

#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "ui_kit/palette/palette.h"

namespace qp {

// A box from 0 to 40 with a track of 4 puts the top at (40 - 4) / 2 = 18.
QRectF CommonSliderTrackShape::preferredRect(const QRectF& box, const SliderTheme& theme) {
    const qreal top = box.top() + (box.height() - theme.trackHeight) / 2;
    return {box.left(), top, box.width(), theme.trackHeight};
}

void CommonSliderTrackShape::paint(QPainter& p, const QRectF& box, qreal thumbCentreX, const SliderTheme& theme) {
    const QRectF track = preferredRect(box, theme);
    const qreal r = track.height() / 2;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.inactiveTrackColor);
    p.drawRoundedRect(track, r, r);
    // Held to the track, so the active part can't get a negative width or run past the end.
    const qreal split = std::clamp(thumbCentreX, track.left(), track.right());
    p.setBrush(theme.activeTrackColor);
    p.drawRoundedRect(QRectF(track.left(), track.top(), split - track.left(), track.height()), r, r);
    p.restore();
}

// Painted from the outside in: each disc covers the middle of the one before, so the order
// matters.
void CommonSliderThumbShape::paint(QPainter& p, const QPointF& centre) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(Palette::kPrimary));
    p.drawEllipse(centre, 9.8, 9.8);
    p.setBrush(Qt::white);
    p.drawEllipse(centre, 8, 8);
    p.setBrush(QColor::fromRgba(Palette::kPrimary));
    p.drawEllipse(centre, 3.5, 3.5);
    p.restore();
}

CommonSlider::CommonSlider(QWidget* parent, SliderTheme theme) : QSlider(Qt::Horizontal, parent), theme_(theme) {
    setCursor(Qt::PointingHandCursor);
}

QSize CommonSlider::sizeHint() const {
    return {200, static_cast<int>(CommonSliderThumbShape::preferredSize().height())};
}

QPointF CommonSlider::thumbCentre() const {
    const QRectF track = CommonSliderTrackShape::preferredRect(QRectF(rect()), theme_);
    const int span = maximum() - minimum();
    // An empty range would divide by zero; the thumb then sits at the start.
    const qreal t = span > 0 ? qreal(value() - minimum()) / span : 0.0;
    return {track.left() + t * track.width(), track.center().y()};
}

void CommonSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPointF centre = thumbCentre();
    CommonSliderTrackShape::paint(p, QRectF(rect()), centre.x(), theme_);
    CommonSliderThumbShape::paint(p, centre);
}

void CommonSlider::setValueFromX(qreal x) {
    const QRectF track = CommonSliderTrackShape::preferredRect(QRectF(rect()), theme_);
    if (track.width() <= 0) {
        return;
    }
    // A pointer beyond either end gives that end's value. With a range of 0 to 10 and a width of
    // 200, x = 47 gives 0.235, then 2.35, which rounds to 2.
    const qreal t = std::clamp((x - track.left()) / track.width(), 0.0, 1.0);
    setValue(minimum() + static_cast<int>(std::lround(t * (maximum() - minimum()))));
}

void CommonSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragging_ = true;
    setSliderDown(true);
    setValueFromX(event->position().x());
    event->accept();
}

void CommonSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        setValueFromX(event->position().x());
    }
    event->accept();
}

void CommonSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_) {
        dragging_ = false;
        // Set while the slider is still down, so handlers of sliderReleased already read the final
        // value.
        setValueFromX(event->position().x());
        setSliderDown(false);
    }
    event->accept();
}

}  // namespace qp
