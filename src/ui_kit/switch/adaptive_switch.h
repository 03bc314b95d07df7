// An on/off switch in one of three looks, scaled down (never up) into a box of a given height and
// placed at the box's right-hand centre. It holds no value of its own beyond what the owner sets.
// It takes the focus by Tab and is flipped by Space or Return; assistive technology sees a toggle.
#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

#include "ui_kit/palette/palette.h"

namespace qp {

enum class AdaptiveSwitchStyle { cupertino, material, custom };

class AdaptiveSwitch : public QWidget {
    Q_OBJECT
  public:
    static constexpr QRgb kActiveColor = Palette::kPrimary;
    static constexpr QRgb kInactiveColor = Palette::kTrack;
    static constexpr int kAnimationMs = 200;

    AdaptiveSwitch(bool value, std::function<void(bool)> onChanged, qreal size = 24,
                   AdaptiveSwitchStyle style = AdaptiveSwitchStyle::cupertino, QWidget* parent = nullptr);

    bool value() const { return value_; }
    // The owner's answer to `onChanged`: shows the new value (animated when it changes).
    void setValue(bool value);
    // Asks the owner for the negated value, as a tap does.
    void requestToggle();
    qreal boxHeight() const { return size_; }
    AdaptiveSwitchStyle style() const { return style_; }

    // The switch's own size before scaling.
    QSizeF naturalSize() const;
    // The factor the switch is drawn at: at most 1.
    qreal scale() const;
    // Where the switch is drawn inside this widget.
    QRectF switchRect() const;
    // Where the thumb is drawn inside this widget (after the running animation, if any).
    QRectF thumbRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Thumb rectangle in the switch's own (unscaled) coordinates at position t (0 off, 1 on).
    QRectF thumbRectAt(qreal t) const;
    QColor trackColorAt(qreal t) const;

    bool value_;
    std::function<void(bool)> onChanged_;
    qreal size_;
    AdaptiveSwitchStyle style_;
    qreal position_;
    bool pressed_ = false;
    QVariantAnimation animation_;
};

}  // namespace qp
