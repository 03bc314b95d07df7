// The track and thumb drawing of the application's sliders, and a slider that uses them.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QSlider>

#include "ui_kit/palette/palette.h"

namespace qp {

struct SliderTheme {
    qreal trackHeight = 4;
    QColor activeTrackColor = QColor::fromRgba(Palette::kPrimary);
    QColor inactiveTrackColor = QColor::fromRgba(Palette::kTrack);
};

struct CommonSliderTrackShape {
    // The full width of the slider box, vertically centred: the ends leave no room for the thumb.
    static QRectF preferredRect(const QRectF& box, const SliderTheme& theme = {});
    // Rounded track: active part up to `thumbCentreX`, inactive after it.
    static void paint(QPainter& painter, const QRectF& box, qreal thumbCentreX, const SliderTheme& theme = {});
};

struct CommonSliderThumbShape {
    static QSizeF preferredSize() { return {40, 40}; }
    // A green ring 1.8 wide around a white disc with a green dot.
    static void paint(QPainter& painter, const QPointF& centre);
};

// A horizontal slider drawn with the common shapes; the thumb at the minimum is centred on the
// track's start.
class CommonSlider : public QSlider {
    Q_OBJECT
  public:
    explicit CommonSlider(QWidget* parent = nullptr, SliderTheme theme = {});
    QPointF thumbCentre() const;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void setValueFromX(qreal x);
    SliderTheme theme_;
    bool dragging_ = false;
};

}  // namespace qp
