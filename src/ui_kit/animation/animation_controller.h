// A value that moves between 0 and 1 over a fixed time, ticking on the current timer source so
// that tests can drive it by hand.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>

#include "fluxon_component/timing/timer_source.h"

namespace qp {

class AnimationController : public QObject {
    Q_OBJECT
  public:
    static constexpr int kFrameMs = 16;

    explicit AnimationController(int durationMs, double initialValue = 0, QObject* parent = nullptr);
    ~AnimationController() override;

    double value() const { return value_; }
    int durationMs() const { return durationMs_; }
    bool isAnimating() const;
    bool isRepeating() const { return repeating_; }
    // The value the running animation ends at (the value itself when none runs).
    double target() const { return repeating_ ? value_ : to_; }

    // Moves from the current value to `target` over the whole duration, linearly.
    void animateTo(double target);
    // Runs from the current value up to 1, then from 0 again, over and over (one run per duration).
    void repeat();
    // Stops where the value is now.
    void stop();
    // Stops and jumps to `value`.
    void setValue(double value);

  signals:
    void valueChanged(double value);

  private:
    void start();
    void tick();
    void setCurrent(double value);

    int durationMs_;
    double value_;
    double from_ = 0;
    double to_ = 0;
    bool repeating_ = false;
    std::int64_t startMs_ = 0;
    std::unique_ptr<KitTimer> ticker_;
};

}  // namespace qp
