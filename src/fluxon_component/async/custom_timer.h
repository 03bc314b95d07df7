// CustomTimer: a restartable periodic timer on the UI event loop.
//
//     qp::CustomTimer clock(std::chrono::seconds(1));
//     clock.callback = [this] { notifyListeners(); };
//     clock.onlyStart();      // ticks call `callback` as it is at tick time
//     clock.dispose();        // stops and forgets the timer; `start` works again afterwards
#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace qp {

class CustomTimer {
  public:
    explicit CustomTimer(std::chrono::milliseconds duration, std::function<void()> callback = {});
    ~CustomTimer();
    CustomTimer(const CustomTimer&) = delete;
    CustomTimer& operator=(const CustomTimer&) = delete;

    // The period.
    std::chrono::milliseconds duration;
    // What a tick of `onlyStart` calls; may be empty.
    std::function<void()> callback;

    // When not active, starts a periodic timer whose every tick calls `tick`.
    void start(std::function<void()> tick);
    // When not active, starts the timer with ticks that call `callback` when it is set.
    void onlyStart();
    // Stops the timer if there is one; it is kept.
    void stop();
    // Stops, then forgets the timer.
    void dispose();
    // True when a timer exists and runs.
    bool isActive() const;

  private:
    void dropTimer();

    QTimer* timer_ = nullptr;
};

}  // namespace qp
