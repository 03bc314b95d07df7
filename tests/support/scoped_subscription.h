// A stream listener that ends with the scope that holds it.
//
// A `StreamSubscription` lives on until it is cancelled, and a stream delivers its events on a later
// turn of the event loop: a callback that refers to a test's locals (or to a fixture's members) would
// otherwise still run on an event queued when the test ended, on the next turn anyone spins (the
// tear-down's, the next test's), and write into memory that is gone. Declared after what its callback
// refers to, a scoped subscription is cancelled before those go.
//
//     std::vector<ConnectionState> states;
//     test::ScopedSubscription sub = connector.connectionStateStream().listen(
//         [&](const ConnectionState& s) { states.push_back(s); });
#pragma once

#include <utility>

#include "fluxon_component/async/stream.h"
#include "support/scoped_subscription.h"

namespace qp::test {

class ScopedSubscription {
  public:
    ScopedSubscription() = default;
    // Implicit, so that `ScopedSubscription sub = stream.listen(...)` reads as the listen it holds.
    ScopedSubscription(StreamSubscription subscription) : subscription_(std::move(subscription)) {}
    ScopedSubscription& operator=(StreamSubscription subscription) {
        subscription_.cancel();
        subscription_ = std::move(subscription);
        return *this;
    }
    ScopedSubscription(const ScopedSubscription&) = delete;
    ScopedSubscription& operator=(const ScopedSubscription&) = delete;
    ~ScopedSubscription() { subscription_.cancel(); }

    void cancel() { subscription_.cancel(); }
    bool isActive() const { return subscription_.isActive(); }

  private:
    StreamSubscription subscription_;
};

}  // namespace qp::test
