// A value that tells its listeners when it changes (for views that follow a stored setting).
#pragma once

#include <functional>
#include <map>
#include <utility>

namespace qp {

template <typename T>
class StorageValueNotifier {
  public:
    explicit StorageValueNotifier(T initial) : value_(std::move(initial)) {}

    const T& value() const { return value_; }
    void setValue(T value) {
        if (value == value_) {
            return;
        }
        value_ = std::move(value);
        const auto listeners = listeners_;
        for (const auto& [id, listener] : listeners) {
            listener(value_);
        }
    }
    int addListener(std::function<void(const T&)> listener) {
        listeners_.emplace(nextId_, std::move(listener));
        return nextId_++;
    }
    void removeListener(int id) { listeners_.erase(id); }

  private:
    T value_;
    std::map<int, std::function<void(const T&)>> listeners_;
    int nextId_ = 1;
};

}  // namespace qp
