// Timers the views start through one replaceable source, so that tests can drive time by hand.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <vector>

namespace qp {

// A one-shot or periodic timer. `timeout` fires on the thread that owns the timer.
class KitTimer : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    ~KitTimer() override = default;

    virtual void start(int intervalMs, bool singleShot) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

  signals:
    void timeout();
};

class TimerSource {
  public:
    virtual ~TimerSource() = default;
    virtual std::unique_ptr<KitTimer> createTimer() = 0;
    // Milliseconds on this source's monotonic clock (animations measure elapsed time with it).
    virtual std::int64_t nowMs() const;

    // The source in force: the system clock unless a test installed another one.
    static TimerSource& current();
    // Installs `source` (not owned) as the current source; nullptr returns to the system clock.
    static void setCurrent(TimerSource* source);
    static TimerSource& system();
};

// A clock that only moves when `advance` is called; due timers fire in time order.
class ManualTimerSource : public TimerSource {
  public:
    ManualTimerSource();
    ~ManualTimerSource() override;

    std::unique_ptr<KitTimer> createTimer() override;
    // Moves the clock forward by `ms`, firing every timer that falls due on the way.
    void advance(std::int64_t ms);
    std::int64_t now() const { return now_; }
    std::int64_t nowMs() const override { return now_; }
    // How many of its timers are started and neither fired (single-shot) nor stopped: a test waits for
    // the code under test to start its timer before it moves the clock.
    int activeTimers() const;

  private:
    class ManualTimer;
    friend class ManualTimer;
    std::int64_t now_ = 0;
    std::uint64_t nextSerial_ = 0;
    std::vector<ManualTimer*> timers_;
};

// Installs a source for the life of a scope and restores the previous one after.
class ScopedTimerSource {
  public:
    explicit ScopedTimerSource(TimerSource& source);
    ~ScopedTimerSource();
    ScopedTimerSource(const ScopedTimerSource&) = delete;
    ScopedTimerSource& operator=(const ScopedTimerSource&) = delete;

  private:
    TimerSource* previous_;
};

}  // namespace qp
