// Typed reads from label JSON maps.
//
// Label records fail the read of the whole item when a bool, number, text or object field holds a
// value of another JSON type; fields with their own fallbacks never fail. These helpers give the
// shared behaviour: a missing key or null takes the default, a wrong type throws JsonTypeError.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

namespace qp {

using ojson = nlohmann::ordered_json;

// A JSON value of the wrong type where it is read. The label records name the key and the type
// found; other readers give their own message.
class JsonTypeError : public std::runtime_error {
  public:
    explicit JsonTypeError(const std::string& message) : std::runtime_error(message) {}
    explicit JsonTypeError(const char* message) : std::runtime_error(message) {}
    JsonTypeError(const std::string& key, const std::string& expected, const ojson& found)
        : std::runtime_error("type '" + std::string(found.type_name()) + "' is not a subtype of type '" + expected +
                             "' (key \"" + key + "\")") {}
};

namespace LabelJson {

// The value under key, or nullptr when the map is not an object or lacks the key.
inline const ojson* find(const ojson& map, const char* key) {
    if (!map.is_object()) {
        return nullptr;
    }
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

inline bool isAbsent(const ojson* v) { return v == nullptr || v->is_null(); }

inline bool readBool(const ojson& map, const char* key, bool fallback) {
    const ojson* v = find(map, key);
    if (isAbsent(v)) {
        return fallback;
    }
    if (!v->is_boolean()) {
        throw JsonTypeError(key, "bool", *v);
    }
    return v->get<bool>();
}

// A number (integer or real) as a double.
inline std::optional<double> readNumOpt(const ojson& map, const char* key) {
    const ojson* v = find(map, key);
    if (isAbsent(v)) {
        return std::nullopt;
    }
    if (!v->is_number()) {
        throw JsonTypeError(key, "num", *v);
    }
    return v->get<double>();
}

inline double readNum(const ojson& map, const char* key, double fallback) {
    return readNumOpt(map, key).value_or(fallback);
}

// A number truncated toward zero to an integer; out-of-range reals clamp to the 64-bit range.
inline qint64 truncateToInt(const ojson& v) {
    if (v.is_number_integer()) {
        return v.is_number_unsigned() ? qint64(std::min<quint64>(v.get<quint64>(), quint64(INT64_MAX)))
                                      : v.get<qint64>();
    }
    const double d = v.get<double>();
    if (d != d) {
        return 0;
    }
    if (d >= 9.2e18) {
        return INT64_MAX;
    }
    if (d <= -9.2e18) {
        return INT64_MIN;
    }
    return qint64(d);
}

inline std::optional<qint64> readIntOpt(const ojson& map, const char* key) {
    const ojson* v = find(map, key);
    if (isAbsent(v)) {
        return std::nullopt;
    }
    if (!v->is_number()) {
        throw JsonTypeError(key, "num", *v);
    }
    return truncateToInt(*v);
}

inline qint64 readInt(const ojson& map, const char* key, qint64 fallback) {
    return readIntOpt(map, key).value_or(fallback);
}

inline std::optional<QString> readStringOpt(const ojson& map, const char* key) {
    const ojson* v = find(map, key);
    if (isAbsent(v)) {
        return std::nullopt;
    }
    if (!v->is_string()) {
        throw JsonTypeError(key, "String", *v);
    }
    return QString::fromStdString(v->get<std::string>());
}

inline QString readString(const ojson& map, const char* key, const QString& fallback) {
    return readStringOpt(map, key).value_or(fallback);
}

// A required text: missing and null fail too.
inline QString requireString(const ojson& map, const char* key) {
    const ojson* v = find(map, key);
    if (v == nullptr || !v->is_string()) {
        throw JsonTypeError(key, "String", v ? *v : ojson());
    }
    return QString::fromStdString(v->get<std::string>());
}

// A nested object, or nullptr when missing or null; any other type fails.
inline const ojson* readObjectOpt(const ojson& map, const char* key) {
    const ojson* v = find(map, key);
    if (isAbsent(v)) {
        return nullptr;
    }
    if (!v->is_object()) {
        throw JsonTypeError(key, "Map<String, dynamic>", *v);
    }
    return v;
}

inline const ojson& requireObject(const ojson& map, const char* key) {
    const ojson* v = find(map, key);
    if (v == nullptr || !v->is_object()) {
        throw JsonTypeError(key, "Map<String, dynamic>", v ? *v : ojson());
    }
    return *v;
}

// Reals are written with a fraction (30.0): nlohmann keeps a double a double.
inline ojson real(double v) { return ojson(v); }

inline ojson text(const QString& s) { return ojson(s.toStdString()); }

}  // namespace LabelJson
}  // namespace qp
