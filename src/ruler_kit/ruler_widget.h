// A view that paints one ruler with RulerPainter. It keeps the laid-out label texts of its rulers
// across repaints and clears them only when its configuration or axis changes, and asks for a
// repaint only when an input differs.
#pragma once

#include <QWidget>
#include <memory>

#include "ruler_kit/ruler_painter.h"

namespace qp {

class RulerWidget : public QWidget {
    Q_OBJECT
  public:
    explicit RulerWidget(RulerPaintFields fields, QWidget* parent = nullptr);

    const RulerPaintFields& fields() const { return painter_.fields(); }
    // Rebuilds the view with new inputs: a changed config or axis clears the label cache, and a
    // repaint is requested only when the new painter differs from the last one.
    void setFields(RulerPaintFields fields);

    // The size the ruler paints at inside the given bounds: 0 x 0 when the extent along the ruler
    // is unbounded, not a number or not above 0, otherwise the bounds themselves.
    static QSizeF paintSizeFor(Qt::Orientation axis, const QSizeF& bounds);

    const RulerPainter& painter() const { return painter_; }
    const std::shared_ptr<RulerTextLayoutCache>& textLayoutCache() const { return cache_; }
    // How many times an input change asked for a repaint.
    int repaintRequests() const { return repaintRequests_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void applySizePolicy();

    std::shared_ptr<RulerTextLayoutCache> cache_;
    RulerPainter painter_;
    int repaintRequests_ = 0;
};

}  // namespace qp
