/*
 * Repeats a tick on the Qt event loop through a QTimer that is allocated on each effective start
 * and dropped on restart, dispose or destruction.
 */
#include "fluxon_component/async/custom_timer.h"

#include <QCoreApplication>
#include <QTimer>

namespace qp {

CustomTimer::CustomTimer(std::chrono::milliseconds duration, std::function<void()> callback)
    : duration(duration), callback(std::move(callback)) {}

CustomTimer::~CustomTimer() { dropTimer(); }

void CustomTimer::start(std::function<void()> tick) {
    if (isActive()) {
        return;
    }
    // stop() keeps its QTimer, so a restart can find an idle one here; dropping it avoids a leak
    // and cuts the connection to the old tick.
    dropTimer();
    timer_ = new QTimer();
    QObject::connect(timer_, &QTimer::timeout, timer_, [tick = std::move(tick)] {
        if (tick) {
            tick();
        }
    });
    timer_->start(duration);
}

void CustomTimer::onlyStart() {
    start([this] {
        // Runs a copy, so a callback that replaces or clears `callback` does not destroy the
        // function being executed.
        if (auto action = callback) {
            action();
        }
    });
}

void CustomTimer::stop() {
    if (timer_ != nullptr) {
        timer_->stop();
    }
}

void CustomTimer::dispose() {
    stop();
    dropTimer();
}

bool CustomTimer::isActive() const { return timer_ != nullptr && timer_->isActive(); }

void CustomTimer::dropTimer() {
    if (timer_ != nullptr) {
        // Deferred: the timer may be the one whose tick is running right now.
        timer_->stop();
        timer_->disconnect();
        // deleteLater needs an event loop to carry it out; with no application object the timer is
        // deleted directly.
        if (QCoreApplication::instance() != nullptr) {
            timer_->deleteLater();
        } else {
            delete timer_;
        }
        timer_ = nullptr;
    }
}

}  // namespace qp
