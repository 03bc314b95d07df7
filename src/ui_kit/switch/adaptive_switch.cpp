/*
 * Paints an on/off switch in one of three styles and asks its owner to change it. A click or an
 * activation key ends in requestToggle(), which only calls onChanged_ with the opposite value; the
 * switch moves once setValue() is called. That sets value_ at once and animates position_ between
 * 0 (off) and 1 (on), which the painting follows. Geometry is worked out in the style's natural
 * size, then shrunk and placed in the widget by scale() and switchRect().
 */
#include "ui_kit/switch/adaptive_switch.h"

#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/keyboard_focus.h"

namespace qp {

namespace {

// Adding 0.5 before the cut to int rounds to the nearest step. Alpha is blended along with the
// colour.
QColor mix(const QColor& a, const QColor& b, qreal t) {
    auto lerp = [t](int x, int y) { return static_cast<int>(x + (y - x) * t + 0.5); };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                  lerp(a.alpha(), b.alpha()));
}

// Natural sizes of the platform-style switches.
constexpr qreal kCupertinoWidth = 51;
constexpr qreal kCupertinoHeight = 31;
constexpr qreal kMaterialWidth = 59;
constexpr qreal kMaterialHeight = 48;
constexpr qreal kCustomWidth = 44;

}  // namespace

AdaptiveSwitch::AdaptiveSwitch(bool value, std::function<void(bool)> onChanged, qreal size, AdaptiveSwitchStyle style,
                               QWidget* parent)
    : QWidget(parent),
      value_(value),
      onChanged_(std::move(onChanged)),
      size_(size),
      style_(style),
      position_(value ? 1.0 : 0.0) {
    // A toggle for assistive technology; Space or Return flips it from the keyboard.
    AccessibleDescriptor::of(this)
        .role(QAccessible::CheckBox)
        .state([this](QAccessible::State& s) {
            s.checkable = true;
            s.checked = value_;
        })
        .action(QAccessibleActionInterface::toggleAction(), [this] { requestToggle(); });
    setFocusPolicy(Qt::TabFocus);
    animation_.setDuration(kAnimationMs);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        position_ = v.toReal();
        update();
    });
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AdaptiveSwitch::setValue(bool value) {
    // Setting the current value again does nothing, so no state change is announced and a running
    // animation goes on.
    if (value == value_) {
        return;
    }
    value_ = value;
    QAccessible::State changed;
    // The flags name what changed, not the new value, so checked is set when switching off too.
    changed.checked = true;
    AccessibleDescriptor::notifyStateChanged(this, changed);
    animation_.stop();
    // Starting from the drawn position keeps the thumb from jumping when the value flips back
    // during an animation.
    animation_.setStartValue(position_);
    animation_.setEndValue(value ? 1.0 : 0.0);
    animation_.start();
}

QSizeF AdaptiveSwitch::naturalSize() const {
    switch (style_) {
        case AdaptiveSwitchStyle::cupertino:
            return {kCupertinoWidth, kCupertinoHeight};
        case AdaptiveSwitchStyle::material:
            return {kMaterialWidth, kMaterialHeight};
        case AdaptiveSwitchStyle::custom:
            return {kCustomWidth, size_};
    }
    return {};
}

// Shrinks but never enlarges: at size 24 the 31 high style is drawn at 24/31, about 0.77, and at
// size 40 it stays 31 high. The custom style takes size_ as its height, so it is not scaled.
qreal AdaptiveSwitch::scale() const {
    const QSizeF natural = naturalSize();
    if (natural.height() <= 0) {
        return 1.0;
    }
    return std::min<qreal>(1.0, size_ / natural.height());
}

// Sits at the right edge of the widget, centred vertically. In a wider layout the free space on
// the left does not react to clicks, because the mouse handlers test against this rectangle.
QRectF AdaptiveSwitch::switchRect() const {
    const QSizeF drawn = naturalSize() * scale();
    const qreal boxTop = (height() - size_) / 2.0;
    return QRectF(width() - drawn.width(), boxTop + (size_ - drawn.height()) / 2.0, drawn.width(), drawn.height());
}

QRectF AdaptiveSwitch::thumbRectAt(qreal t) const {
    const QSizeF natural = naturalSize();
    switch (style_) {
        case AdaptiveSwitchStyle::cupertino: {
            const qreal d = 27;
            // The inset is (31 - 27) / 2 = 2, so x runs from 2 to 22 and the thumb stops 2 before
            // the right edge.
            const qreal inset = (natural.height() - d) / 2.0;
            const qreal x = inset + (natural.width() - d - 2 * inset) * t;
            return {x, inset, d, d};
        }
        case AdaptiveSwitchStyle::material: {
            const qreal d = 20;
            const qreal trackLeft = (natural.width() - 33) / 2.0;
            // The track starts at (59 - 33) / 2 = 13, so the centre moves from 20 to 39, the
            // middles of the track's round ends.
            const qreal cx = trackLeft + 7 + (33 - 14) * t;
            return {cx - d / 2, (natural.height() - d) / 2.0, d, d};
        }
        case AdaptiveSwitchStyle::custom: {
            // The floor of 4 keeps the thumb's height from going negative.
            const qreal h = std::max<qreal>(size_, 4);
            const qreal w = (kCustomWidth - 4) / 2.0;
            const qreal x = 2 + (kCustomWidth - 4 - w) * t;
            return {x, 2, w, h - 4};
        }
    }
    return {};
}

// Maps the thumb into widget coordinates. paintEvent() uses thumbRectAt() directly because its
// painter is already moved and scaled.
QRectF AdaptiveSwitch::thumbRect() const {
    const QRectF frame = switchRect();
    const qreal s = scale();
    const QRectF r = thumbRectAt(position_);
    return {frame.left() + r.left() * s, frame.top() + r.top() * s, r.width() * s, r.height() * s};
}

QColor AdaptiveSwitch::trackColorAt(qreal t) const {
    return mix(QColor::fromRgba(kInactiveColor), QColor::fromRgba(kActiveColor), t);
}

QSize AdaptiveSwitch::sizeHint() const {
    const QSizeF drawn = naturalSize() * scale();
    return QSize(qCeil(drawn.width()), qCeil(size_));
}

void AdaptiveSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = switchRect();
    p.translate(frame.topLeft());
    p.scale(scale(), scale());
    const QSizeF natural = naturalSize();
    const QRectF thumb = thumbRectAt(position_);
    p.setPen(Qt::NoPen);
    switch (style_) {
        case AdaptiveSwitchStyle::cupertino: {
            p.setBrush(trackColorAt(position_));
            p.drawRoundedRect(QRectF(QPointF(0, 0), natural), natural.height() / 2, natural.height() / 2);
            p.setBrush(QColor(0, 0, 0, 30));
            p.drawEllipse(thumb.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5));
            p.setBrush(Qt::white);
            p.drawEllipse(thumb);
            break;
        }
        case AdaptiveSwitchStyle::material: {
            const QRectF track((natural.width() - 33) / 2.0, (natural.height() - 14) / 2.0, 33, 14);
            QColor active = QColor::fromRgba(kActiveColor);
            QColor activeTrack = active;
            activeTrack.setAlphaF(0.5);
            p.setBrush(mix(QColor::fromRgba(kInactiveColor), activeTrack, position_));
            p.drawRoundedRect(track, 7, 7);
            p.setBrush(QColor(0, 0, 0, 40));
            p.drawEllipse(thumb.translated(0, 1));
            p.setBrush(mix(QColor(0xFA, 0xFA, 0xFA), active, position_));
            p.drawEllipse(thumb);
            break;
        }
        case AdaptiveSwitchStyle::custom: {
            const qreal h = std::max<qreal>(size_, 4);
            p.setBrush(trackColorAt(position_));
            p.drawRoundedRect(QRectF(QPointF(0, 0), natural), h / 2, h / 2);
            p.setBrush(Qt::white);
            // At size 24 the thumb is 20 x 20 and r is 10; at size 16 it is 20 x 12 and r is 6.
            const qreal r = std::min({h / 2, thumb.width() / 2, thumb.height() / 2});
            p.drawRoundedRect(thumb, r, r);
            break;
        }
    }
    if (showsFocusRing(this)) {
        // The frame is in widget coordinates, so the painter's shift and scale must go before the
        // ring is drawn around it.
        p.resetTransform();
        const QRectF ring = frame.adjusted(-3, -3, 3, 3);
        paintFocusRing(p, ring, ring.height() / 2);
    }
}

void AdaptiveSwitch::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        event->accept();
        requestToggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AdaptiveSwitch::requestToggle() {
    if (onChanged_) {
        // Calling a copy keeps the function object alive even if the owner replaces the callback
        // or deletes the switch from inside it. No member may be touched after the call.
        auto callback = onChanged_;
        callback(!value_);
    }
}

void AdaptiveSwitch::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && switchRect().contains(event->position())) {
        pressed_ = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void AdaptiveSwitch::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        event->accept();
        // Letting go outside the switch cancels the click; Qt still sends the release to the
        // widget that was pressed.
        if (switchRect().contains(event->position())) {
            requestToggle();
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

}  // namespace qp
