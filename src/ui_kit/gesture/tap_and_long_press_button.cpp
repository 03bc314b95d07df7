/*
 * Turns mouse, keyboard and assistive input on a wrapped widget into tap and long-press actions. A
 * press starts the hold timer; if the button is still down when it fires, the action runs at once
 * and then at the repeat interval. Release, or being disabled, ends the gesture. All input ends in
 * fire(), which checks that the button is enabled.
 */
#include "ui_kit/gesture/tap_and_long_press_button.h"

#include <QAccessibleActionInterface>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QVBoxLayout>

#include "ui_kit/accessibility/accessible_descriptor.h"
#include "ui_kit/accessibility/keyboard_focus.h"

namespace qp {

TapAndLongPressButton::TapAndLongPressButton(QWidget* child, Action onAction, int repeatIntervalMs, QWidget* parent)
    : QWidget(parent), child_(child), onAction_(std::move(onAction)), repeatIntervalMs_(repeatIntervalMs) {
    // A button for assistive technology, with a tap and, while enabled, a long-press action.
    AccessibleDescriptor::of(this)
        .role(QAccessible::Button)
        .action(QAccessibleActionInterface::pressAction(), [this] { fire(TapAndLongPressType::tap); })
        .action(
            QStringLiteral("longPress"), [this] { fire(TapAndLongPressType::longPress); },
            [this] { return isEnabled(); });
    // The wrapper is the control: it takes the focus by Tab and a tap by Space or Return.
    setFocusPolicy(Qt::TabFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_) {
        // Mouse events go past the child to this wrapper, and the child takes no focus, so it is
        // not a second Tab stop.
        child_->setAttribute(Qt::WA_TransparentForMouseEvents);
        child_->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(child_);
    }
    // Created up front because presses and cancelGesture() use it without a null check.
    longPressTimer_ = TimerSource::current().createTimer();
    connect(longPressTimer_.get(), &KitTimer::timeout, this, &TapAndLongPressButton::onLongPress);
    updateCursor();
}

TapAndLongPressButton::~TapAndLongPressButton() { stopRepeat(); }

bool TapAndLongPressButton::isRepeating() const { return repeatTimer_ && repeatTimer_->isActive(); }

void TapAndLongPressButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    pressed_ = true;
    // A new press must not inherit the mark of an earlier long press, or its release would give no
    // tap.
    longPressed_ = false;
    longPressTimer_->start(QGuiApplication::styleHints()->mousePressAndHoldInterval(), true);
}

void TapAndLongPressButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Read before cancelGesture() clears it. A release that ends a long press gives no tap as
    // well.
    const bool wasLong = longPressed_;
    cancelGesture();
    if (!wasLong && rect().contains(event->position().toPoint())) {
        fire(TapAndLongPressType::tap);
    }
}

void TapAndLongPressButton::keyPressEvent(QKeyEvent* event) {
    if (isActivationKey(event)) {
        event->accept();
        fire(TapAndLongPressType::tap);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TapAndLongPressButton::paintEvent(QPaintEvent*) {
    if (showsFocusRing(this)) {
        QPainter p(this);
        paintFocusRing(p, QRectF(rect()), 4);
    }
}

void TapAndLongPressButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            // Being disabled in mid-press stops the repeats, and the later release finds pressed_
            // false and gives no tap.
            cancelGesture();
        }
        updateCursor();
    }
    QWidget::changeEvent(event);
}

void TapAndLongPressButton::onLongPress() {
    if (!pressed_ || !isEnabled()) {
        return;
    }
    longPressed_ = true;
    stopRepeat();
    // Made before the first action runs: if that action disables the button, cancelGesture() drops
    // this timer and the check below sees it gone.
    repeatTimer_ = TimerSource::current().createTimer();
    connect(repeatTimer_.get(), &KitTimer::timeout, this, [this] { fire(TapAndLongPressType::longPress); });
    QPointer<TapAndLongPressButton> self(this);
    fire(TapAndLongPressType::longPress);
    // The action may have deleted the button, so self is tested before any member is read. With a
    // hold interval of 800 ms and a repeat interval of 100 ms, the action runs at about 800, 900
    // and 1000 ms.
    if (self && repeatTimer_ && pressed_ && isEnabled()) {
        repeatTimer_->start(repeatIntervalMs_, false);
    }
}

void TapAndLongPressButton::stopRepeat() {
    if (repeatTimer_) {
        repeatTimer_->stop();
        // The timer may be the sender of the running tick: drop it once control is back in the loop.
        repeatTimer_.release()->deleteLater();
    }
}

void TapAndLongPressButton::cancelGesture() {
    pressed_ = false;
    longPressed_ = false;
    longPressTimer_->stop();
    stopRepeat();
}

// The assistive press action has no enabled check of its own, so the one here covers it. Calling a
// copy keeps the function alive if the action deletes the button.
void TapAndLongPressButton::fire(TapAndLongPressType type) {
    if (isEnabled() && onAction_) {
        auto action = onAction_;
        action(type);
    }
}

void TapAndLongPressButton::updateCursor() {
    if (isEnabled()) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

}  // namespace qp
