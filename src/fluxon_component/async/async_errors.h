// Error types raised by the asynchronous building blocks of this folder.
#pragma once

#include <stdexcept>
#include <string>

namespace qp {

// An operation was used in a state that does not allow it (adding to a closed stream, listening
// twice to a single-subscription stream, completing a completer twice, unlocking a free lock).
class StateError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// A future did not complete within its time limit (see `withTimeout`).
class TimeoutError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The producing side of a future (a `Completer`) was destroyed before it completed; every caller still
// waiting receives this error instead of waiting forever.
class BrokenPromiseError : public std::logic_error {
  public:
    BrokenPromiseError() : std::logic_error("The completer was destroyed before it completed") {}
};

// A cancellable operation was cancelled before its value arrived (see `CancelableOperation`).
class OperationCancelledError : public std::runtime_error {
  public:
    OperationCancelledError() : std::runtime_error("The operation was cancelled") {}
};

// A value that must be present is absent (for example a registry lookup before anything was registered).
class MissingValueError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

}  // namespace qp
