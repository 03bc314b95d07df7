// The one 1-second ticker shared by every live date item on screen. It runs exactly while at least
// one listener is registered: the first listener starts it, removing the last one stops it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace qp {

class KitTimer;

class DateTimerService {
  public:
    // A listener is identified by its object: adding the same one twice keeps one entry.
    using Listener = std::shared_ptr<const std::function<void()>>;

    static Listener makeListener(std::function<void()> callback) {
        return std::make_shared<const std::function<void()>>(std::move(callback));
    }

    static void addListener(const Listener& listener);
    static void removeListener(const Listener& listener);

    static bool isRunning();
    static int listenerCount();
    // Stops the ticker and forgets every listener (tests).
    static void reset();

    static constexpr int kIntervalMs = 1000;

  private:
    static void startTimerIfNeeded();
    static void stopTimerIfNotNeeded();
    static void notifyListeners();
};

}  // namespace qp
