// The argument of a copy operation for a field that may legitimately become absent.
//
// A copy operation takes `KWFieldUpdate<T> field = {}` for such a field. The three states:
//   keep   - no argument (default constructed): the field keeps its value;
//   set    - `KWSetValue<T>{value}` or `SetField(value)`: the field takes the value;
//   clear  - `KWSetValue<T>{}` (holding absent) or `ClearField{}`: the field becomes absent.
#pragma once

#include <optional>
#include <utility>

namespace qp {

// Sets a field to the value it holds, absent included.
template <typename T>
struct KWSetValue {
    std::optional<T> value;

    friend bool operator==(const KWSetValue&, const KWSetValue&) = default;
};

template <typename T>
KWSetValue(T) -> KWSetValue<T>;
template <typename T>
KWSetValue(std::optional<T>) -> KWSetValue<T>;

// Marker that clears a field; converts to the update of any field type.
struct ClearField {};

template <typename T>
KWSetValue<std::decay_t<T>> SetField(T&& value) {
    return KWSetValue<std::decay_t<T>>{std::optional<std::decay_t<T>>(std::forward<T>(value))};
}

template <typename T>
class KWFieldUpdate {
  public:
    // Keep the current value.
    KWFieldUpdate() = default;
    KWFieldUpdate(KWSetValue<T> set) : m_set(std::move(set)) {}  // NOLINT: implicit on purpose
    KWFieldUpdate(ClearField) : m_set(KWSetValue<T>{}) {}        // NOLINT: implicit on purpose

    bool keeps() const { return !m_set.has_value(); }

    // The field's value after the copy.
    std::optional<T> applyTo(const std::optional<T>& current) const { return m_set ? m_set->value : current; }

    friend bool operator==(const KWFieldUpdate&, const KWFieldUpdate&) = default;

  private:
    std::optional<KWSetValue<T>> m_set;
};

}  // namespace qp
