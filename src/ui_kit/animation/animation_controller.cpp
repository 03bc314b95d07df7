/*
 * Drives a value over time with a one-shot timer that each tick arms again until the run ends. A
 * run keeps its starting value and clock time, and ticks compute the value from the elapsed time,
 * so a late tick loses no progress. Listeners hear only real changes.
 */
#include "ui_kit/animation/animation_controller.h"

#include <algorithm>
#include <cmath>

namespace qp {

// A duration of at least 1 ms keeps the division in tick() valid.
AnimationController::AnimationController(int durationMs, double initialValue, QObject* parent)
    : QObject(parent), durationMs_(std::max(1, durationMs)), value_(initialValue), to_(initialValue) {}

AnimationController::~AnimationController() = default;

bool AnimationController::isAnimating() const { return ticker_ && ticker_->isActive(); }

void AnimationController::start() {
    if (!ticker_) {
        ticker_ = TimerSource::current().createTimer();
        connect(ticker_.get(), &KitTimer::timeout, this, &AnimationController::tick);
    }
    startMs_ = TimerSource::current().nowMs();
    ticker_->start(kFrameMs, true);
}

void AnimationController::animateTo(double target) {
    repeating_ = false;
    from_ = value_;
    to_ = target;
    // Already at the target: a run in progress ends and no signal is sent.
    if (value_ == target) {
        stop();
        return;
    }
    start();
}

void AnimationController::repeat() {
    repeating_ = true;
    from_ = value_ - std::floor(value_);
    start();
}

void AnimationController::stop() {
    if (ticker_) {
        ticker_->stop();
    }
    repeating_ = false;
    to_ = value_;
}

void AnimationController::setValue(double value) {
    stop();
    // Set before the signal, so a listener reading target() sees the new value.
    to_ = value;
    setCurrent(value);
}

void AnimationController::setCurrent(double value) {
    if (value_ == value) {
        return;
    }
    value_ = value;
    emit valueChanged(value_);
}

void AnimationController::tick() {
    const std::int64_t elapsedMs = std::max<std::int64_t>(0, TimerSource::current().nowMs() - startMs_);
    const double elapsed = double(elapsedMs) / durationMs_;
    if (repeating_) {
        const double turns = from_ + elapsed;
        // Armed before the signal, so a listener that calls stop() has the last word. With from_
        // at 0.25, 1.5 durations give 1.75 turns and the value 0.75.
        ticker_->start(kFrameMs, true);
        setCurrent(turns - std::floor(turns));
        return;
    }
    if (elapsedMs >= durationMs_) {
        setCurrent(to_);
        return;
    }
    // The last frame falls exactly on the end.
    const auto remaining = static_cast<int>(durationMs_ - elapsedMs);
    // With 90 of 100 ms gone, the next tick comes after 10 ms, not 16.
    ticker_->start(std::min(remaining, kFrameMs), true);
    setCurrent(from_ + (to_ - from_) * elapsed);
}

}  // namespace qp
