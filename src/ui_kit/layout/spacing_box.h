// Fixed-size empty boxes used as gaps in rows and columns.
#pragma once

#include <QWidget>

namespace qp {

// An empty box of a fixed width and height; it draws nothing and takes no input or focus.
class SpacingBox : public QWidget {
    Q_OBJECT
  public:
    SpacingBox(qreal width, qreal height, QWidget* parent = nullptr);
    QSizeF boxSize() const { return size_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  private:
    QSizeF size_;
};

namespace KWNum {
// An empty box this wide (and of no height).
SpacingBox* kwWidthBox(qreal width, QWidget* parent = nullptr);
// An empty box this high (and of no width).
SpacingBox* kwHeightBox(qreal height, QWidget* parent = nullptr);
}  // namespace KWNum

namespace NumToWidgetExt {
// An empty box this high (and of no width).
SpacingBox* heightBox(int height, QWidget* parent = nullptr);
}  // namespace NumToWidgetExt

}  // namespace qp
