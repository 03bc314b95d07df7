/*
 * Supplies timers and a clock through a replaceable source. Callers ask TimerSource::current(),
 * which is the system source unless setCurrent() or a ScopedTimerSource has put another in
 * g_current. System timers wrap QTimer and need an event loop, whereas manual timers fire only
 * inside ManualTimerSource::advance(), on the caller's stack.
 */
#include "fluxon_component/timing/timer_source.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <limits>

namespace qp {

namespace {

class SystemTimer : public KitTimer {
  public:
    SystemTimer() {
        timer_.setTimerType(Qt::PreciseTimer);
        // Forwards signal to signal, so listeners connect only to the KitTimer and never see the
        // QTimer.
        connect(&timer_, &QTimer::timeout, this, &KitTimer::timeout);
    }
    void start(int intervalMs, bool singleShot) override {
        timer_.setSingleShot(singleShot);
        timer_.start(intervalMs);
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
};

class SystemTimerSource : public TimerSource {
  public:
    std::unique_ptr<KitTimer> createTimer() override { return std::make_unique<SystemTimer>(); }
};

// Not owned: an installed source must stay alive until it is replaced. Null stands for the system
// source.
TimerSource* g_current = nullptr;

}  // namespace

std::int64_t TimerSource::nowMs() const {
    // The clock starts at the first call, so only differences between readings carry meaning.
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

TimerSource& TimerSource::system() {
    static SystemTimerSource source;
    return source;
}

TimerSource& TimerSource::current() { return g_current ? *g_current : system(); }

void TimerSource::setCurrent(TimerSource* source) { g_current = source; }

// Timer and source point at each other without ownership. Whichever is destroyed first clears the
// other's link, so either order of destruction works.
class ManualTimerSource::ManualTimer : public KitTimer {
  public:
    explicit ManualTimer(ManualTimerSource* source) : source_(source) { source_->timers_.push_back(this); }
    ~ManualTimer() override {
        if (source_) {
            auto& list = source_->timers_;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
    }
    // Starting again replaces the earlier deadline and takes a new serial, which puts the timer
    // behind others due at the same moment.
    void start(int intervalMs, bool singleShot) override {
        interval_ = std::max(0, intervalMs);
        singleShot_ = singleShot;
        active_ = true;
        due_ = source_ ? source_->now_ + interval_ : 0;
        serial_ = source_ ? source_->nextSerial_++ : 0;
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    ManualTimerSource* source_;
    int interval_ = 0;
    bool singleShot_ = true;
    bool active_ = false;
    std::int64_t due_ = 0;
    std::uint64_t serial_ = 0;
};

ManualTimerSource::ManualTimerSource() = default;

ManualTimerSource::~ManualTimerSource() {
    for (auto* timer : timers_) {
        timer->source_ = nullptr;
        timer->active_ = false;
    }
}

std::unique_ptr<KitTimer> ManualTimerSource::createTimer() { return std::make_unique<ManualTimer>(this); }

int ManualTimerSource::activeTimers() const {
    return static_cast<int>(
        std::count_if(timers_.begin(), timers_.end(), [](const ManualTimer* t) { return t->active_; }));
}

// Fires one timer per round, with the clock set to its due time. A periodic timer of 10 ms
// advanced by 25 from 0 fires at 10 and 20, and the clock ends at 25.
void ManualTimerSource::advance(std::int64_t ms) {
    const std::int64_t target = now_ + std::max<std::int64_t>(0, ms);
    for (;;) {
        ManualTimer* next = nullptr;
        // Searched anew each round, because a handler may start, stop or destroy timers.
        for (auto* timer : timers_) {
            if (!timer->active_ || timer->due_ > target) {
                continue;
            }
            // Equal due times are settled by serial: the timer started or re-armed first fires
            // first.
            if (!next || timer->due_ < next->due_ || (timer->due_ == next->due_ && timer->serial_ < next->serial_)) {
                next = timer;
            }
        }
        if (!next) {
            break;
        }
        now_ = std::max(now_, next->due_);
        // State is updated before the signal, so a handler sees a finished one-shot as inactive,
        // and its own start() or stop() isn't overwritten.
        if (next->singleShot_) {
            next->active_ = false;
        } else {
            // A zero period would never let the clock move on.
            next->due_ = now_ + std::max(1, next->interval_);
            next->serial_ = nextSerial_++;
        }
        QPointer<KitTimer> guard(next);
        emit next->timeout();
        Q_UNUSED(guard);
    }
    now_ = target;
}

// Scopes nest if they end in reverse order, each putting back the source it found.
ScopedTimerSource::ScopedTimerSource(TimerSource& source) : previous_(g_current) { g_current = &source; }

ScopedTimerSource::~ScopedTimerSource() { g_current = previous_; }

}  // namespace qp
