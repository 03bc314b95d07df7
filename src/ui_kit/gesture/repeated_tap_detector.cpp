/*
 * Counts completed left clicks and runs an action once enough have come in a row. Each click short
 * of the goal restarts a one-shot timer that sets the count back to zero, so the window limits the
 * gap between clicks, not the whole run.
 */
#include "ui_kit/gesture/repeated_tap_detector.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace qp {

RepeatedTapDetector::RepeatedTapDetector(QWidget* child, std::function<void()> onTriggered, int requiredTaps,
                                         int windowMs, QWidget* parent)
    : QWidget(parent), onTriggered_(std::move(onTriggered)), requiredTaps_(requiredTaps), windowMs_(windowMs) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) {
        layout->addWidget(child);
    }
}

RepeatedTapDetector::~RepeatedTapDetector() {
    if (resetTimer_) {
        resetTimer_->stop();
    }
}

void RepeatedTapDetector::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        event->accept();
    }
}

void RepeatedTapDetector::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        event->accept();
        // A release outside the widget ends the press without counting as a tap.
        if (rect().contains(event->position().toPoint())) {
            handleTap();
        }
    }
}

// With three taps required and a 3000 ms window, taps at 0, 2000 and 4000 ms trigger the action.
void RepeatedTapDetector::handleTap() {
    if (resetTimer_) {
        resetTimer_->stop();
    }
    ++count_;
    if (count_ < requiredTaps_) {
        if (!resetTimer_) {
            resetTimer_ = TimerSource::current().createTimer();
            connect(resetTimer_.get(), &KitTimer::timeout, this, [this] { count_ = 0; });
        }
        resetTimer_->start(windowMs_, true);
        return;
    }
    // Cleared before the action runs, so a tap made from inside it starts a new run.
    count_ = 0;
    resetTimer_.reset();
    if (onTriggered_) {
        // The local copy stays valid if the action deletes this detector; no member is touched
        // after the call.
        auto action = onTriggered_;
        action();
    }
}

}  // namespace qp
