// An optional value kept on the heap: a value type with std::optional's interface whose empty state
// costs one pointer. Suits records that carry several large alternatives of which only one or two are
// ever present (a label item's payloads): the absent ones no longer take their full size in place.
// Copies are deep, so a copy can be changed (and read on another thread) without touching the original.
#pragma once

#include <compare>
#include <concepts>
#include <memory>
#include <optional>
#include <utility>

namespace qp {

template <typename T>
class HeapOptional {
  public:
    using value_type = T;

    HeapOptional() noexcept = default;
    HeapOptional(std::nullopt_t) noexcept {}
    HeapOptional(const T& value) : value_(std::make_unique<T>(value)) {}
    HeapOptional(T&& value) : value_(std::make_unique<T>(std::move(value))) {}
    HeapOptional(const std::optional<T>& value) : value_(value ? std::make_unique<T>(*value) : nullptr) {}
    HeapOptional(std::optional<T>&& value) : value_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}

    HeapOptional(const HeapOptional& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    HeapOptional(HeapOptional&&) noexcept = default;
    HeapOptional& operator=(const HeapOptional& other) {
        if (this != &other) {
            assign(other.value_.get());
        }
        return *this;
    }
    HeapOptional& operator=(HeapOptional&&) noexcept = default;
    ~HeapOptional() = default;

    HeapOptional& operator=(std::nullopt_t) noexcept {
        value_.reset();
        return *this;
    }
    HeapOptional& operator=(const T& value) {
        assign(&value);
        return *this;
    }
    HeapOptional& operator=(T&& value) {
        if (value_) {
            *value_ = std::move(value);
        } else {
            value_ = std::make_unique<T>(std::move(value));
        }
        return *this;
    }
    HeapOptional& operator=(const std::optional<T>& value) {
        assign(value ? &*value : nullptr);
        return *this;
    }
    HeapOptional& operator=(std::optional<T>&& value) {
        if (value) {
            *this = std::move(*value);
        } else {
            value_.reset();
        }
        return *this;
    }

    bool has_value() const noexcept { return value_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }

    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }

    T& value() & {
        if (!value_) {
            throw std::bad_optional_access();
        }
        return *value_;
    }
    const T& value() const& {
        if (!value_) {
            throw std::bad_optional_access();
        }
        return *value_;
    }
    template <typename U>
    T value_or(U&& fallback) const& {
        return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }

    template <typename... Args>
    T& emplace(Args&&... args) {
        value_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *value_;
    }
    void reset() noexcept { value_.reset(); }

    // A std::optional copy, for callers that take one.
    std::optional<T> toOptional() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }
    operator std::optional<T>() const { return toOptional(); }

    friend bool operator==(const HeapOptional& a, const HeapOptional& b) {
        if (a.has_value() != b.has_value()) {
            return false;
        }
        return !a.has_value() || *a == *b;
    }
    friend bool operator==(const HeapOptional& a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const HeapOptional& a, const std::optional<T>& b) {
        if (a.has_value() != b.has_value()) {
            return false;
        }
        return !a.has_value() || *a == *b;
    }
    friend bool operator==(const HeapOptional& a, const T& b) { return a.has_value() && *a == b; }

  private:
    // Copies into the present value when there is one (no new allocation), else allocates.
    void assign(const T* from) {
        if (!from) {
            value_.reset();
        } else if (value_) {
            *value_ = *from;
        } else {
            value_ = std::make_unique<T>(*from);
        }
    }

    std::unique_ptr<T> value_;
};

}  // namespace qp
