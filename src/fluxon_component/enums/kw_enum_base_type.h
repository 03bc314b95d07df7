// Base of enumeration classes that carry an integer value (for example the print direction).
#pragma once

#include <QHashFunctions>
#include <QString>
#include <cstddef>
#include <functional>
#include <typeinfo>

namespace qp {

class KWEnumBaseType {
  public:
    virtual ~KWEnumBaseType() = default;

    int value() const { return m_value; }

    // Equal only to an object of the very same class with the same value.
    bool operator==(const KWEnumBaseType& other) const {
        return typeid(*this) == typeid(other) && m_value == other.m_value;
    }

    std::size_t hashCode() const { return std::hash<int>{}(m_value); }

    // "value:" followed by the decimal value.
    QString toString() const { return QStringLiteral("value:") + QString::number(m_value); }

  protected:
    explicit constexpr KWEnumBaseType(int value) : m_value(value) {}
    KWEnumBaseType(const KWEnumBaseType&) = default;
    KWEnumBaseType& operator=(const KWEnumBaseType&) = default;

  private:
    int m_value;
};

inline size_t qHash(const KWEnumBaseType& key, size_t seed = 0) noexcept { return ::qHash(key.value(), seed); }

}  // namespace qp

template <typename T>
requires std::is_base_of_v<qp::KWEnumBaseType, T>
struct std::hash<T> {
    std::size_t operator()(const T& value) const noexcept { return value.hashCode(); }
};
