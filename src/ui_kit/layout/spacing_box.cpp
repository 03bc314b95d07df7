/*
 * Builds empty widgets of a fixed size that serve as gaps, with helpers for boxes that have only a
 * width or only a height.
 */
#include "ui_kit/layout/spacing_box.h"

#include <cmath>

namespace qp {

namespace {
// Negative, infinite and NaN lengths become 0, since lround has no usable result for the last two;
// 2.5 rounds to 3 and 0.4 to 0.
int pixels(qreal length) { return std::isfinite(length) && length > 0 ? static_cast<int>(std::lround(length)) : 0; }
}  // namespace

SpacingBox::SpacingBox(qreal width, qreal height, QWidget* parent) : QWidget(parent), size_(width, height) {
    setFixedSize(pixels(width), pixels(height));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize SpacingBox::sizeHint() const { return {pixels(size_.width()), pixels(size_.height())}; }

namespace KWNum {
SpacingBox* kwWidthBox(qreal width, QWidget* parent) { return new SpacingBox(width, 0, parent); }
SpacingBox* kwHeightBox(qreal height, QWidget* parent) { return new SpacingBox(0, height, parent); }
}  // namespace KWNum

namespace NumToWidgetExt {
SpacingBox* heightBox(int height, QWidget* parent) { return new SpacingBox(0, height, parent); }
}  // namespace NumToWidgetExt

}  // namespace qp
