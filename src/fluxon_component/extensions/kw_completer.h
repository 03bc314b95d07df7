// Safe completion of one-shot completion handles: completing a handle that is already completed
// does nothing and raises nothing. Works with any handle that offers isCompleted(), complete(value...)
// and completeError(error).
#pragma once

#include <concepts>
#include <utility>

namespace qp::KWCompleter {

template <typename C>
concept OneShotCompletion = requires(const C& c) {
    { c.isCompleted() } -> std::convertible_to<bool>;
};

// Completes the handle with the value (or with no value), unless it is already completed.
template <OneShotCompletion C, typename... Value>
requires requires(C& c, Value&&... v) { c.complete(std::forward<Value>(v)...); }
void kwCompleteSafe(C& self, Value&&... value) {
    if (!self.isCompleted()) {
        self.complete(std::forward<Value>(value)...);
    }
}

// Completes the handle with the error, unless it is already completed.
template <OneShotCompletion C, typename Error>
requires requires(C& c, Error&& e) { c.completeError(std::forward<Error>(e)); }
void kwCompleteErrorSafe(C& self, Error&& error) {
    if (!self.isCompleted()) {
        self.completeError(std::forward<Error>(error));
    }
}

}  // namespace qp::KWCompleter
